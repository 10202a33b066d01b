# Runs the native test host and the MSVC-ABI one (under the emulator) in the same MODE with the
# same arguments, and fails unless both succeed and print the same bytes; in the `cook` mode also
# unless the native `stagra cook --bits` prints those bytes too: the names, then every value's
# bits. A missing native reference fails: this comparison never passes without having been made.
# Used as
#   cmake -DMODE=... -DNATIVE=BIN_DIR -DHOST=... -DLIBRARY=... -DEMULATOR=... -DWORKDIR=...
#         -P compare_with_native.cmake -- ARGS
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptArguments.cmake)
script_arguments(given)
# `|` stands for the `;` between input channels, which a CMake list cannot hold unescaped.
set(arguments)
foreach(argument IN LISTS given)
  string(REPLACE "|" "\\;" argument "${argument}")
  list(APPEND arguments "${argument}")
endforeach()

set(nativeLibrary ${NATIVE}/StagraCHOP.so)
foreach(file ${NATIVE}/native_test_host ${NATIVE}/stagra ${nativeLibrary})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the native reference ${file} is missing: build the windows-msvc preset, "
      "which builds it (target native_reference)")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(nativeArguments ${MODE})
set(windowsArguments ${MODE})
if(NOT MODE STREQUAL "layouts")
  list(APPEND nativeArguments ${nativeLibrary})
  list(APPEND windowsArguments ${LIBRARY})
endif()

execute_process(COMMAND ${NATIVE}/native_test_host ${nativeArguments} ${arguments}
  OUTPUT_FILE ${WORKDIR}/native.out ERROR_VARIABLE nativeErrors RESULT_VARIABLE nativeStatus)
execute_process(COMMAND ${EMULATOR} ${HOST} ${windowsArguments} ${arguments}
  OUTPUT_FILE ${WORKDIR}/windows.out ERROR_VARIABLE windowsErrors RESULT_VARIABLE windowsStatus)
if(NOT nativeStatus STREQUAL "0" OR NOT windowsStatus STREQUAL "0")
  message(FATAL_ERROR "both test hosts must succeed\n--- native, exit status ${nativeStatus}:\n"
    "${nativeErrors}\n--- MSVC ABI, exit status ${windowsStatus}:\n${windowsErrors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORKDIR}/native.out
  ${WORKDIR}/windows.out RESULT_VARIABLE differ)
if(differ)
  file(READ ${WORKDIR}/native.out nativeText)
  file(READ ${WORKDIR}/windows.out windowsText)
  message(FATAL_ERROR "the test hosts' outputs differ\n--- native:\n${nativeText}\n"
    "--- MSVC ABI:\n${windowsText}")
endif()

if(MODE STREQUAL "cook")
  execute_process(COMMAND ${NATIVE}/stagra cook --bits --plugin ${nativeLibrary} ${arguments}
    OUTPUT_FILE ${WORKDIR}/stagra.out ERROR_VARIABLE stagraErrors RESULT_VARIABLE stagraStatus)
  if(NOT stagraStatus STREQUAL "0")
    message(FATAL_ERROR "stagra failed, exit status ${stagraStatus}:\n${stagraErrors}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORKDIR}/stagra.out
    ${WORKDIR}/windows.out RESULT_VARIABLE differ)
  if(differ)
    file(READ ${WORKDIR}/stagra.out stagraText)
    file(READ ${WORKDIR}/windows.out windowsText)
    message(FATAL_ERROR "the MSVC test host and stagra --bits differ\n--- stagra:\n"
      "${stagraText}\n--- MSVC ABI:\n${windowsText}")
  endif()
endif()
