# Runs the native stagra and the Windows stagra (under the emulator) with the same arguments,
# each in a fresh folder holding a copy of the files in INPUTS, and fails unless both succeed and
# their standard outputs (and, with FILE, the files of that name they wrote) are byte for byte the
# same. Used as
#   cmake -DNATIVE=... -DWINDOWS=... -DEMULATOR=... -DWORKDIR=... -DINPUTS=... [-DFILE=name]
#         -P compare_with_native.cmake -- ARGS
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${NATIVE}")
  message("SKIPPED: no native stagra at '${NATIVE}' to compare with: build the release preset "
    "first, or point STAGRA_NATIVE_STAGRA at a native build's stagra")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptArguments.cmake)
script_arguments(arguments)

file(GLOB inputs "${INPUTS}/*")
foreach(build native windows)
  set(folder "${WORKDIR}/${build}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY ${inputs} DESTINATION "${folder}")
endforeach()

execute_process(COMMAND "${NATIVE}" ${arguments} WORKING_DIRECTORY "${WORKDIR}/native"
  RESULT_VARIABLE nativeStatus OUTPUT_FILE "${WORKDIR}/native.out" ERROR_VARIABLE nativeErrors)
execute_process(COMMAND ${EMULATOR} "${WINDOWS}" ${arguments} WORKING_DIRECTORY "${WORKDIR}/windows"
  RESULT_VARIABLE windowsStatus OUTPUT_FILE "${WORKDIR}/windows.out" ERROR_VARIABLE windowsErrors)

if(NOT nativeStatus STREQUAL "0" OR NOT windowsStatus STREQUAL "0")
  message(FATAL_ERROR "both builds must succeed\n--- native, exit status ${nativeStatus}:\n"
    "${nativeErrors}\n--- windows, exit status ${windowsStatus}:\n${windowsErrors}")
endif()

function(compare what nativeFile windowsFile)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${nativeFile}" "${windowsFile}"
    RESULT_VARIABLE differ)
  if(differ)
    file(READ "${nativeFile}" nativeText)
    file(READ "${windowsFile}" windowsText)
    message(FATAL_ERROR "${what} differs between the builds\n--- native:\n${nativeText}\n"
      "--- windows:\n${windowsText}")
  endif()
endfunction()

compare("standard output" "${WORKDIR}/native.out" "${WORKDIR}/windows.out")
if(DEFINED FILE)
  compare("${FILE}" "${WORKDIR}/native/${FILE}" "${WORKDIR}/windows/${FILE}")
endif()
