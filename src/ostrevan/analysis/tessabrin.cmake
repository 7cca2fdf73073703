ostrevan_add_library(tessabrin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tessabrin.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tessabrin_command.cpp
          ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
          ${CMAKE_CURRENT_LIST_DIR}/csv.cpp
          ${CMAKE_CURRENT_LIST_DIR}/coverage_files.cpp
  PUBLIC_DEPS ostrevan::host
  PRIVATE_DEPS CLI11::CLI11)

# The reporter's own command line.
add_executable(ostrevan_tessabrin_program ${CMAKE_CURRENT_LIST_DIR}/tessabrin_program.cpp)
ostrevan_target_warnings(ostrevan_tessabrin_program)
target_link_libraries(ostrevan_tessabrin_program PRIVATE ostrevan::tessabrin)
set_target_properties(ostrevan_tessabrin_program PROPERTIES
  OUTPUT_NAME ostrevan-tessabrin
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS ostrevan_tessabrin_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
