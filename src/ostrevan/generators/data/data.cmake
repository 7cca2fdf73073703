# Host test-data generator pieces: field layouts, options and value rendering.
ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/values.cpp)
