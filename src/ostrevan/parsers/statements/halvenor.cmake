ostrevan_add_library(halvenor SOURCES ${CMAKE_CURRENT_LIST_DIR}/halvenor.cpp PUBLIC_DEPS ostrevan::host)
