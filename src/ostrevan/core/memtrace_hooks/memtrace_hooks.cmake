# The replacement operator new/delete that feed the memory tracer: an object library, so that its
# definitions land in the executable that links it (executables only, never a shared library).
add_library(ostrevan_memtrace_hooks OBJECT ${CMAKE_CURRENT_LIST_DIR}/memtrace_hooks.cpp)
add_library(ostrevan::memtrace_hooks ALIAS ostrevan_memtrace_hooks)
ostrevan_target_warnings(ostrevan_memtrace_hooks)
target_link_libraries(ostrevan_memtrace_hooks PUBLIC ostrevan::host)
set_target_properties(ostrevan_memtrace_hooks PROPERTIES EXPORT_NAME memtrace_hooks)
install(TARGETS ostrevan_memtrace_hooks EXPORT ostrevanTargets
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/ostrevan)
