ostrevan_add_library(welmarn SOURCES ${CMAKE_CURRENT_LIST_DIR}/welmarn.cpp
  PUBLIC_DEPS ostrevan::host ostrevan::parser)
