ostrevan_add_library(redundancy
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/redundancy.cpp ${CMAKE_CURRENT_LIST_DIR}/fingerprint.cpp
          ${CMAKE_CURRENT_LIST_DIR}/leaf_operands.cpp
  PUBLIC_DEPS ostrevan::dead_code ostrevan::unused_variables)
