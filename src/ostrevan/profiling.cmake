ostrevan_add_library(profiling SOURCES ${CMAKE_CURRENT_LIST_DIR}/profiling.cpp
  PUBLIC_DEPS ostrevan::host)
