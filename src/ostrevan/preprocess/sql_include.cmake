ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/sql_include.cpp)
