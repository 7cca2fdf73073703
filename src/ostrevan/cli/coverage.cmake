# The coverage command. Its library lies in <root>/ostrevan/cli/ and finds the repository scripts
# it loads in <root>/scripts/ and <root>/tools/io_coverage/: the root is build/pkg in the build
# tree and <libdir>/ostrevan once installed, a folder of the toolkit's own in both.
set(OSTREVAN_COVERAGE_ROOT ${PROJECT_BINARY_DIR}/pkg)
set(OSTREVAN_COVERAGE_INSTALL_ROOT ${CMAKE_INSTALL_LIBDIR}/ostrevan)

ostrevan_add_library(coverage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/coverage.cpp ${CMAKE_CURRENT_LIST_DIR}/coverage_scripts.cpp
  PUBLIC_DEPS ostrevan::tessabrin
  PRIVATE_DEPS ${CMAKE_DL_LIBS}
  DESTINATION ${OSTREVAN_COVERAGE_INSTALL_ROOT}/ostrevan/cli)
set_target_properties(ostrevan_coverage PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${OSTREVAN_COVERAGE_ROOT}/ostrevan/cli
  INSTALL_RPATH "$ORIGIN/../../..")

# ostrevan_add_coverage_script(<name> <folder under the root> <source>)
function(ostrevan_add_coverage_script name folder source)
  add_library(${name} MODULE ${source})
  ostrevan_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ostrevan::tessabrin)
  file(RELATIVE_PATH to_libdir /r/${OSTREVAN_COVERAGE_INSTALL_ROOT}/${folder} /r/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${OSTREVAN_COVERAGE_ROOT}/${folder}
    INSTALL_RPATH "$ORIGIN/${to_libdir}")
  install(TARGETS ${name} LIBRARY DESTINATION ${OSTREVAN_COVERAGE_INSTALL_ROOT}/${folder})
endfunction()
ostrevan_add_coverage_script(validate_io_coverage scripts
  ${CMAKE_CURRENT_LIST_DIR}/scripts/validate_io_coverage.cpp)
ostrevan_add_coverage_script(render_markdown tools/io_coverage
  ${CMAKE_CURRENT_LIST_DIR}/scripts/render_markdown.cpp)

add_executable(ostrevan_coverage_program ${CMAKE_CURRENT_LIST_DIR}/coverage_program.cpp)
ostrevan_target_warnings(ostrevan_coverage_program)
target_link_libraries(ostrevan_coverage_program PRIVATE ostrevan::coverage)
add_dependencies(ostrevan_coverage_program validate_io_coverage render_markdown)
set_target_properties(ostrevan_coverage_program PROPERTIES
  OUTPUT_NAME ostrevan-coverage
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR};$ORIGIN/../${OSTREVAN_COVERAGE_INSTALL_ROOT}/ostrevan/cli")
install(TARGETS ostrevan_coverage_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
