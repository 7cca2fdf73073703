set_property(GLOBAL APPEND PROPERTY OSTREVAN_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/_operands.cpp
             ${CMAKE_CURRENT_LIST_DIR}/_conditions.cpp)
