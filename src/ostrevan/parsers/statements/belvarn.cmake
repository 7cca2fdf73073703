ostrevan_add_library(belvarn SOURCES ${CMAKE_CURRENT_LIST_DIR}/belvarn.cpp PUBLIC_DEPS ostrevan::host)
