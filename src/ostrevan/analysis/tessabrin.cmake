ostrevan_add_library(tessabrin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tessabrin.cpp
          ${CMAKE_CURRENT_LIST_DIR}/csv.cpp
          ${CMAKE_CURRENT_LIST_DIR}/coverage_files.cpp
  PUBLIC_DEPS ostrevan::host)
