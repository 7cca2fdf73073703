# Readers of embedded EXEC SQL, EXEC CICS and EXEC DLI blocks (host: both division parsers use
# them).
foreach(source sql commands exec_block)
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
endforeach()
