# Unicode character classes shared by the inventory analyzers (ICU lives in the host).
ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/char_classes.cpp)
