ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/_operands.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/_conditions.cpp)
