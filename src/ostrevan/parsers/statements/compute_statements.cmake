ostrevan_add_library(compute_statements
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/arithmetic.cpp ${CMAKE_CURRENT_LIST_DIR}/data_setting.cpp
          ${CMAKE_CURRENT_LIST_DIR}/report_xml_json.cpp
  PUBLIC_DEPS ostrevan::host)
