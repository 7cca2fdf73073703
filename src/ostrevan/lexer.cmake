ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/lexer.cpp ${CMAKE_CURRENT_LIST_DIR}/lexer_keywords.cpp ${CMAKE_CURRENT_LIST_DIR}/lexer_scanning.cpp ${CMAKE_CURRENT_LIST_DIR}/lexer_listing.cpp)
