ostrevan_add_library(grisvane SOURCES ${CMAKE_CURRENT_LIST_DIR}/grisvane.cpp PUBLIC_DEPS ostrevan::host)
