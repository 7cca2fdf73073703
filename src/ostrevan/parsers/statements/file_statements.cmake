ostrevan_add_library(file_statements SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
                     PUBLIC_DEPS ostrevan::host)
