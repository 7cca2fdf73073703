# Host records and text helpers of the program-flow graph.
foreach(source models condition_text statement_text)
  ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
