# Host records and text helpers of the program-flow graph.
foreach(source models condition_text statement_text)
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
