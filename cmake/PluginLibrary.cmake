# stagra_plugin_library(NAME SOURCE...): a plug-in library as a host loads it, the real one and
# the test plug-ins alike: a loadable module named NAME.so or NAME.dll (no prefix), built against
# the host interface, that exports the three entry points and nothing else.
function(stagra_plugin_library name)
  add_library(${name} MODULE ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE exact_float project_options)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The version script keeps to the three names what the compiler would export besides them
    # (clang gives inline templates of namespace std default visibility).
    set(exports ${PROJECT_SOURCE_DIR}/src/exports.map)
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
      -Wl,--version-script=${exports})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
  if(STAGRA_MSVC_ABI)
    # No C++ runtime is linked in: the heap and its failure come from the Visual C++ runtime the
    # host has, and no start-up code runs when the DLL is loaded. No operator needs RTTI.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/plugin/msvc_heap.cpp)
    target_compile_options(${name} PRIVATE -fno-rtti)
    # The map names the functions at each address, which the DLL itself does not: the check
    # that keeps AVX to its body reads it.
    target_link_options(${name} PRIVATE -Wl,/noentry
      -Wl,/map:${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    target_link_libraries(${name} PRIVATE freestanding windows_heap windows_cxx_library
      windows_cxx_runtime)
  endif()
endfunction()
