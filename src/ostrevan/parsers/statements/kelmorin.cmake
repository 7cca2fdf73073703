ostrevan_add_library(kelmorin SOURCES ${CMAKE_CURRENT_LIST_DIR}/kelmorin.cpp PUBLIC_DEPS ostrevan::host)
