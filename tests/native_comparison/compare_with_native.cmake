# Runs the native stagra and a cross-build's stagra (under the emulator) with the same arguments,
# each in a fresh folder holding a copy of the files in INPUTS, and fails unless both succeed and
# their standard outputs (and, with FILE, the files of that name they wrote) are byte for byte the
# same. A missing native stagra fails the comparison: it never passes without having been made.
# Used as
#   cmake -DNATIVE=... -DCROSS=... -DEMULATOR=... -DWORKDIR=... -DINPUTS=... [-DFILE=name]
#         -P compare_with_native.cmake -- ARGS
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${NATIVE}")
  message(FATAL_ERROR "the native stagra '${NATIVE}' to compare with is missing: build the "
    "preset, which builds it (target native_reference)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptArguments.cmake)
script_arguments(arguments)

file(GLOB inputs "${INPUTS}/*")
foreach(build native cross)
  set(folder "${WORKDIR}/${build}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY ${inputs} DESTINATION "${folder}")
endforeach()

execute_process(COMMAND "${NATIVE}" ${arguments} WORKING_DIRECTORY "${WORKDIR}/native"
  RESULT_VARIABLE nativeStatus OUTPUT_FILE "${WORKDIR}/native.out" ERROR_VARIABLE nativeErrors)
execute_process(COMMAND ${EMULATOR} "${CROSS}" ${arguments} WORKING_DIRECTORY "${WORKDIR}/cross"
  RESULT_VARIABLE crossStatus OUTPUT_FILE "${WORKDIR}/cross.out" ERROR_VARIABLE crossErrors)

if(NOT nativeStatus STREQUAL "0" OR NOT crossStatus STREQUAL "0")
  message(FATAL_ERROR "both builds must succeed\n--- native, exit status ${nativeStatus}:\n"
    "${nativeErrors}\n--- cross-build, exit status ${crossStatus}:\n${crossErrors}")
endif()

function(compare what nativeFile crossFile)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${nativeFile}" "${crossFile}"
    RESULT_VARIABLE differ)
  if(differ)
    file(READ "${nativeFile}" nativeText)
    file(READ "${crossFile}" crossText)
    message(FATAL_ERROR "${what} differs between the builds\n--- native:\n${nativeText}\n"
      "--- cross-build:\n${crossText}")
  endif()
endfunction()

compare("standard output" "${WORKDIR}/native.out" "${WORKDIR}/cross.out")
if(DEFINED FILE)
  compare("${FILE}" "${WORKDIR}/native/${FILE}" "${WORKDIR}/cross/${FILE}")
endif()
