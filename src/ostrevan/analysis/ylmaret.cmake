# Dynamic CALL targets from VALUE clauses and MOVEs.
ostrevan_add_library(ylmaret SOURCES ${CMAKE_CURRENT_LIST_DIR}/ylmaret.cpp
  PUBLIC_DEPS ostrevan::host)
