# The PROCEDURE DIVISION parser calls the registry factory by name, so that a program linking it
# with the registry library keeps that library even under the linker's --as-needed.
ostrevan_add_library(procedure
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/procedure.cpp ${CMAKE_CURRENT_LIST_DIR}/procedure_parallel.cpp
  PUBLIC_DEPS ostrevan::host
  PRIVATE_DEPS ostrevan::procedure_registry)
