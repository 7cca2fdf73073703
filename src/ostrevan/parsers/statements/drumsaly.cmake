ostrevan_add_library(drumsaly SOURCES ${CMAKE_CURRENT_LIST_DIR}/drumsaly.cpp PUBLIC_DEPS ostrevan::host)
