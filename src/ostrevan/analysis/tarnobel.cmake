# SQL host variables of a parsed program resolved to data items and DB2 columns.
ostrevan_add_library(tarnobel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tarnobel.cpp
  PUBLIC_DEPS ostrevan::host)
