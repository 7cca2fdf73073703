ostrevan_add_library(edges SOURCES ${CMAKE_CURRENT_LIST_DIR}/edges.cpp PUBLIC_DEPS ostrevan::host)
