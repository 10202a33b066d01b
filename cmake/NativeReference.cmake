# stagra_native_reference(<bin-variable> TARGETS <target>...)
#
# A cross-build proves itself against this source tree built natively. This sets <bin-variable>
# to the `bin/` folder of that native build and defines the target `native_reference` (part of
# `all`), which makes sure the named targets are built there; a test that runs them may rely on
# it. StagraCHOP and stagra need a build without the tests; any other target is a test program.
#
# STAGRA_NATIVE_REFERENCE names a native build folder of this source tree that is already
# configured (CI's build/release): it is brought up to date and used, so that the native tree is
# built once for every cross-build. Left empty, the build makes its own in `native/`, so that a
# fresh clone needs nothing built before. A reference that cannot give what is asked for fails
# the build, saying why; no comparison is ever skipped for want of one.
function(stagra_native_reference binVariable)
  cmake_parse_arguments(PARSE_ARGV 1 REFERENCE "" "" "TARGETS")
  set(STAGRA_NATIVE_REFERENCE "" CACHE PATH
    "A configured native build folder of this source tree to compare with; empty: build one here")

  set(withTests OFF)
  foreach(target IN LISTS REFERENCE_TARGETS)
    if(NOT target MATCHES "^(StagraCHOP|stagra)$")
      set(withTests ON)
    endif()
  endforeach()

  if(STAGRA_NATIVE_REFERENCE STREQUAL "")
    include(ExternalProject)
    set(folder ${CMAKE_BINARY_DIR}/native)
    # The machine's own compilers: no toolchain file is passed on.
    ExternalProject_Add(native_reference
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${folder}
      CMAKE_GENERATOR ${CMAKE_GENERATOR}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DSTAGRA_BUILD_TESTS=${withTests}
        -DSTAGRA_WARNINGS_AS_ERRORS=${STAGRA_WARNINGS_AS_ERRORS}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${folder} --target ${REFERENCE_TARGETS}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
  else()
    set(folder ${STAGRA_NATIVE_REFERENCE})
    set(cache ${folder}/CMakeCache.txt)
    if(NOT EXISTS ${cache})
      message(FATAL_ERROR "STAGRA_NATIVE_REFERENCE=${folder} is not a configured build folder: "
        "configure the release preset first, or leave it empty to build one here")
    endif()
    load_cache(${folder} READ_WITH_PREFIX reference_ CMAKE_HOME_DIRECTORY CMAKE_TOOLCHAIN_FILE
      STAGRA_BUILD_TESTS)
    file(REAL_PATH "${reference_CMAKE_HOME_DIRECTORY}" referenceSource)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" ownSource)
    if(NOT referenceSource STREQUAL ownSource)
      message(FATAL_ERROR "STAGRA_NATIVE_REFERENCE=${folder} builds ${referenceSource}, not this "
        "source tree ${ownSource}: give a build of this tree, or leave it empty to build one here")
    endif()
    if(NOT "${reference_CMAKE_TOOLCHAIN_FILE}" STREQUAL "")
      message(FATAL_ERROR "STAGRA_NATIVE_REFERENCE=${folder} is a cross-build "
        "(${reference_CMAKE_TOOLCHAIN_FILE}): give a native build, such as the release preset's")
    endif()
    if(withTests AND NOT reference_STAGRA_BUILD_TESTS)
      list(JOIN REFERENCE_TARGETS " " needed)
      message(FATAL_ERROR "STAGRA_NATIVE_REFERENCE=${folder} is built without the tests, which "
        "this build needs (${needed}): give a build with them, such as the release preset's")
    endif()
    add_custom_target(native_reference ALL
      COMMAND ${CMAKE_COMMAND} --build ${folder} --target ${REFERENCE_TARGETS}
      COMMENT "Bringing the native reference in ${folder} up to date"
      VERBATIM)
  endif()
  set(${binVariable} ${folder}/bin PARENT_SCOPE)
endfunction()
