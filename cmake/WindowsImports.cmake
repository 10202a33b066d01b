# Import libraries of the Windows system DLLs the MSVC-ABI build calls, made at build time from
# the .def files in cmake/imports/: windows_import(TARGET DEF) gives an interface target that links
# the import library made from imports/DEF.def.
function(windows_import target def)
  set(source ${PROJECT_SOURCE_DIR}/cmake/imports/${def}.def)
  set(library ${CMAKE_BINARY_DIR}/imports/${def}.lib)
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/imports
    COMMAND ${STAGRA_DLLTOOL} -m i386:x86-64 -d ${source} -l ${library}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${target}_library DEPENDS ${library})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${library})
  add_dependencies(${target} ${target}_library)
endfunction()

windows_import(windows_heap api-ms-win-crt-heap-l1-1-0)
windows_import(windows_convert api-ms-win-crt-convert-l1-1-0)
windows_import(windows_cxx_library msvcp140)
windows_import(windows_cxx_runtime vcruntime140)
windows_import(windows_kernel kernel32)
