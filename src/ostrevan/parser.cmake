ostrevan_add_library(parser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
          ${CMAKE_CURRENT_LIST_DIR}/parsers/program.cpp
          ${CMAKE_CURRENT_LIST_DIR}/parsers/compiler_options.cpp
  PUBLIC_DEPS ostrevan::host ostrevan::procedure ostrevan::environment ostrevan::procedure_registry
  PRIVATE_DEPS fmt::fmt)
