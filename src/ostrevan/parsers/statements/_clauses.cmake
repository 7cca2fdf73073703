ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/_clauses.cpp)
