ostrevan_add_library(recursion_risk SOURCES ${CMAKE_CURRENT_LIST_DIR}/recursion_risk.cpp
  PUBLIC_DEPS ostrevan::program_flow)
