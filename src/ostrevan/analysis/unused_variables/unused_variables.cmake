ostrevan_add_library(unused_variables
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unused_variables.cpp ${CMAKE_CURRENT_LIST_DIR}/name_uses.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reserved_words.cpp
  PUBLIC_DEPS ostrevan::host ostrevan::parser)
