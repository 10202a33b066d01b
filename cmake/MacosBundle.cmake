# stagra_macos_bundle(NAME SOURCE... X86_64 SOURCE... ARM64 SOURCE...): the loadable bundle
# NAME.plugin that a macOS host loads, in the build folder: Contents/Info.plist and
# Contents/MacOS/NAME, one universal file of an arm64 and an x86_64 slice. Each slice is the
# shared sources and its own architecture's, compiled freestanding for its Apple target and
# linked by ld64.lld against the stubs in macos/, which list all that it may import; it exports
# the three entry points alone. lld signs the arm64 slice ad hoc, as Apple silicon requires; the
# slices are joined as they are, so the signature holds for the bytes that ship.
#
# The target NAME builds it; its properties STAGRA_BUNDLE, STAGRA_EXECUTABLE and
# STAGRA_SLICE_<ARCH> give the bundle's folder, its executable and each slice as linked.
function(stagra_macos_bundle name)
  cmake_parse_arguments(PARSE_ARGV 1 BUNDLE "" "" "X86_64;ARM64")
  set(bundle ${CMAKE_BINARY_DIR}/${name}.plugin)
  set(executable ${bundle}/Contents/MacOS/${name})
  set(stubs ${PROJECT_SOURCE_DIR}/cmake/macos/libc++.tbd ${PROJECT_SOURCE_DIR}/cmake/macos/libSystem.tbd)
  set(exports ${PROJECT_SOURCE_DIR}/cmake/macos/exported_symbols.txt)

  set(slices)
  foreach(arch x86_64 arm64)
    string(TOUPPER ${arch} ARCH)
    set(objects ${name}_${arch})
    add_library(${objects} OBJECT ${BUNDLE_UNPARSED_ARGUMENTS} ${BUNDLE_${ARCH}})
    target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR}/include
      ${PROJECT_SOURCE_DIR}/src)
    # No RTTI, as in the MSVC-ABI build: otherwise each slice imports libc++abi's type tables.
    # The stack protector stays on, as Apple targets have it.
    target_compile_options(${objects} PRIVATE --target=${arch}-apple-macos${STAGRA_MACOS_MINIMUM}
      -fno-rtti)
    target_link_libraries(${objects} PRIVATE freestanding exact_float project_options)
    set_target_properties(${objects} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)

    # The linker's output name is the signature's identifier: the executable's own name.
    set(slice ${CMAKE_CURRENT_BINARY_DIR}/slices/${arch}/${name})
    add_custom_command(OUTPUT ${slice}
      COMMAND ${STAGRA_MACOS_LINKER} -arch ${arch}
        -platform_version macos ${STAGRA_MACOS_MINIMUM} ${STAGRA_MACOS_MINIMUM}
        -bundle -exported_symbols_list ${exports} -o ${slice} $<TARGET_OBJECTS:${objects}> ${stubs}
      DEPENDS $<TARGET_OBJECTS:${objects}> ${stubs} ${exports}
      COMMENT "Linking the ${arch} slice of ${name}"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND slices ${slice})
    set(slice_${ARCH} ${slice})
  endforeach()

  configure_file(${PROJECT_SOURCE_DIR}/cmake/macos/Info.plist.in ${bundle}/Contents/Info.plist
    @ONLY)
  add_custom_command(OUTPUT ${executable}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/MacOS
    COMMAND ${STAGRA_LIPO} -create ${slices} -output ${executable}
    DEPENDS ${slices}
    COMMENT "Joining the slices of ${name}.plugin"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${executable})
  set_target_properties(${name} PROPERTIES
    STAGRA_BUNDLE ${bundle}
    STAGRA_EXECUTABLE ${executable}
    STAGRA_SLICE_X86_64 ${slice_X86_64}
    STAGRA_SLICE_ARM64 ${slice_ARM64})
endfunction()
