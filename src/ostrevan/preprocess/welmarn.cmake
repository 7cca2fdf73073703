set(OSTREVAN_WELMARN_SOURCES)
foreach(source encoding_detection decoding file_cache replace_pass source_survey expansion welmarn)
  list(APPEND OSTREVAN_WELMARN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
ostrevan_add_library(welmarn SOURCES ${OSTREVAN_WELMARN_SOURCES}
  PUBLIC_DEPS ostrevan::host ostrevan::parser)
