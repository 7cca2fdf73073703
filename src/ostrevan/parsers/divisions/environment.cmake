ostrevan_add_library(environment
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment.cpp
  PUBLIC_DEPS ostrevan::host ostrevan::mirrowen)
