# The cobc differential tests (tests/preprocess/expand_oracle_test.cpp) carry the ctest label
# "oracle": `ctest -L oracle` runs them alone. Their names are known only once ctest has listed
# the executable's tests, so the label is set by a script that ctest includes after that.
if(OSTREVAN_BUILD_TESTS)
  set(OSTREVAN_ORACLE_LABEL_SCRIPT ${PROJECT_BINARY_DIR}/tests/expand_oracle_label.cmake)
  file(WRITE ${OSTREVAN_ORACLE_LABEL_SCRIPT}
    "if(DEFINED preprocess_expand_oracle_test_TESTS)\n"
    "  set_tests_properties(\${preprocess_expand_oracle_test_TESTS} PROPERTIES LABELS oracle)\n"
    "endif()\n")
  # Deferred arguments are expanded when the call runs, so the paths are written out now.
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL
      set_property DIRECTORY [[${PROJECT_SOURCE_DIR}/tests]] APPEND PROPERTY TEST_INCLUDE_FILES
      [[${OSTREVAN_ORACLE_LABEL_SCRIPT}]])")
endif()
