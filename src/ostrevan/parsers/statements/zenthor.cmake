ostrevan_add_library(zenthor SOURCES ${CMAKE_CURRENT_LIST_DIR}/zenthor.cpp PUBLIC_DEPS ostrevan::host)
