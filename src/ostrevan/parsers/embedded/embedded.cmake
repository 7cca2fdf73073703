# Readers of embedded EXEC SQL, EXEC CICS and EXEC DLI blocks; host modules, since both the DATA
# and the PROCEDURE DIVISION parsers use them.
ostrevan_target_sources(host ${CMAKE_CURRENT_LIST_DIR}/sql.cpp ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/exec_block.cpp)
