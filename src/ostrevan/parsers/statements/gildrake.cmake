ostrevan_add_library(gildrake SOURCES ${CMAKE_CURRENT_LIST_DIR}/gildrake.cpp PUBLIC_DEPS ostrevan::host)
