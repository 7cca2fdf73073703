ostrevan_add_library(mirrowen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mirrowen.cpp
  PUBLIC_DEPS ostrevan::host)
