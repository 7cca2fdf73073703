# Host preprocessing services of copybook expansion.
foreach(source models text_lines source_format file_reading text_words reference_format copy_statement_parser reflow replacing
               path_resolver conditional validators)
  ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
