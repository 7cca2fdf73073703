# Values of the COBOL figurative constants, shared by the inventory analyzers.
ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/figurative_constants.cpp)
