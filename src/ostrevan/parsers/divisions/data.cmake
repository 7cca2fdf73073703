ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/data.cpp ${CMAKE_CURRENT_LIST_DIR}/data_entries.cpp)
