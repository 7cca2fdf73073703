ostrevan_add_library(scanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner.cpp PUBLIC_DEPS ostrevan::edges)
