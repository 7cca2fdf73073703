ostrevan_add_library(procedure_registry
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/procedure_registry.cpp
  PUBLIC_DEPS ostrevan::host
              ostrevan::brontis ostrevan::belvarn ostrevan::zenthor ostrevan::kelmorin
              ostrevan::grisvane
              ostrevan::gildrake ostrevan::drumsaly ostrevan::halvenor ostrevan::feswick
              ostrevan::file_statements ostrevan::compute_statements
              ostrevan::flow_statements)
