ostrevan_add_library(complexity SOURCES ${CMAKE_CURRENT_LIST_DIR}/complexity.cpp
  PUBLIC_DEPS ostrevan::program_flow)
