ostrevan_add_library(dead_code SOURCES ${CMAKE_CURRENT_LIST_DIR}/dead_code.cpp
  PUBLIC_DEPS ostrevan::program_flow)
