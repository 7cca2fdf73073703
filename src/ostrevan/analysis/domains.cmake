ostrevan_add_library(domains SOURCES ${CMAKE_CURRENT_LIST_DIR}/domains.cpp
  PUBLIC_DEPS ostrevan::host)
