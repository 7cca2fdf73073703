ostrevan_add_library(flow_statements
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flow_compound.cpp
          ${CMAKE_CURRENT_LIST_DIR}/flow_phrases.cpp
          ${CMAKE_CURRENT_LIST_DIR}/flow_simple.cpp
  PUBLIC_DEPS ostrevan::host)
