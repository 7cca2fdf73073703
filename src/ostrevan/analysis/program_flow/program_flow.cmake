# Host records and text helpers of the program-flow graph.
foreach(source models)
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
