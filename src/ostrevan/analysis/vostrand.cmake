# IMS DL/I calls of a parsed program with their function codes and segment names.
ostrevan_add_library(vostrand SOURCES ${CMAKE_CURRENT_LIST_DIR}/vostrand.cpp
  PUBLIC_DEPS ostrevan::host)
