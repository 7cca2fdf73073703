ostrevan_add_library(procedure
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/procedure.cpp
  PUBLIC_DEPS ostrevan::host)
