# The input/output operation log of a parsed program.
ostrevan_add_library(kastrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/kastrel.cpp
  PUBLIC_DEPS ostrevan::host)
