ostrevan_add_library(feswick SOURCES ${CMAKE_CURRENT_LIST_DIR}/feswick.cpp PUBLIC_DEPS ostrevan::host)
