set_property(GLOBAL APPEND PROPERTY OSTREVAN_HOST_SOURCES
             ${CMAKE_CURRENT_LIST_DIR}/environment_select.cpp)
