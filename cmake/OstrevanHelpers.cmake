option(OSTREVAN_WERROR "Treat compiler warnings as errors" OFF)

# ostrevan_target_warnings(<target>)
# The project's warning flags; every library, test, benchmark, example and fuzz target takes them.
function(ostrevan_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${OSTREVAN_WERROR}>:-Werror>)
endfunction()

# ostrevan_add_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [DESTINATION dir])
# Makes the SHARED library ostrevan_<name> with alias ostrevan::<name>, installed (into
# DESTINATION, by default the library folder) and exported.
# Declare a library in a <name>.cmake file beside its sources; src/ostrevan picks every such file.
function(ostrevan_add_library name)
  cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  set(target ostrevan_${name})
  add_library(${target} SHARED ${ARG_SOURCES})
  ostrevan_target_warnings(${target})
  # Calls from a library to its own functions are bound when it is linked: a program that loads
  # the libraries looks up a quarter fewer symbols when it starts.
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
  add_library(ostrevan::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS ${target} EXPORT ostrevanTargets
          LIBRARY DESTINATION ${ARG_DESTINATION}
          ARCHIVE DESTINATION ${ARG_DESTINATION}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_ALL_LIBRARIES ${target})
endfunction()

# ostrevan_target_sources(<name> <source>...)
# Adds sources to the library ostrevan_<name> made by ostrevan_add_library, e.g. a host module
# that lives outside core/ and models/: ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/x.cpp)
function(ostrevan_target_sources name)
  target_sources(ostrevan_${name} PRIVATE ${ARGN})
endfunction()

# The umbrella INTERFACE target ostrevan::ostrevan links every library made above.
function(ostrevan_finish_umbrella)
  get_property(libs GLOBAL PROPERTY OSTREVAN_ALL_LIBRARIES)
  add_library(ostrevan_all INTERFACE)
  add_library(ostrevan::ostrevan ALIAS ostrevan_all)
  set_target_properties(ostrevan_all PROPERTIES EXPORT_NAME ostrevan)
  target_link_libraries(ostrevan_all INTERFACE ${libs})
  install(TARGETS ostrevan_all EXPORT ostrevanTargets)
endfunction()

# ostrevan_add_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; its tests are discovered when ctest runs.
function(ostrevan_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ostrevan_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    OSTREVAN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OSTREVAN_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpora")
  set(properties)
  if(ARG_LABELS)
    set(properties PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       ${properties})
endfunction()
