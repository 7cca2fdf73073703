ostrevan_add_library(brontis SOURCES ${CMAKE_CURRENT_LIST_DIR}/brontis.cpp PUBLIC_DEPS ostrevan::host)
