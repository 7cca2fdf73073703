# The debt score: records and grades, the four components, the offender ranking and the analyzer.
ostrevan_add_library(orvendal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records.cpp ${CMAKE_CURRENT_LIST_DIR}/components.cpp
          ${CMAKE_CURRENT_LIST_DIR}/offenders.cpp ${CMAKE_CURRENT_LIST_DIR}/orvendal.cpp
  PUBLIC_DEPS ostrevan::redundancy ostrevan::complexity ostrevan::recursion_risk)
