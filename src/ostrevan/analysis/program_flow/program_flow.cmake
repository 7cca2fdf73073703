# Host records and text helpers of the program-flow graph.
foreach(source models condition_text statement_text)
  ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()

# The program-flow analyzer over the edge collector and the procedure scanner.
ostrevan_add_library(program_flow
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analyzer.cpp
  PUBLIC_DEPS ostrevan::scanner)
