# Fails unless LIBRARY exports exactly the three host entry points, by their plain names and
# nothing else; and, for an ELF library given PROCESSOR (CMake's name: x86_64, aarch64), unless
# its header names that machine. NM, OBJDUMP and READELF: the toolchain's, which read the
# library's objects.
#   cmake -DLIBRARY=... [-DNM=...] [-DOBJDUMP=...] [-DREADELF=... -DPROCESSOR=...]
#         -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/exported_names.cmake)

exported_names(names LIBRARY ${LIBRARY} NM "${NM}" OBJDUMP "${OBJDUMP}")
if(NOT names STREQUAL "CreateCHOPInstance;DestroyCHOPInstance;FillCHOPPluginInfo")
  message(FATAL_ERROR "${LIBRARY} exports: ${names}")
endif()

if(NOT DEFINED PROCESSOR)
  return()
endif()
# readelf's names of the machines CMake names.
set(machine_x86_64 "Advanced Micro Devices X86-64")
set(machine_aarch64 "AArch64")
if(NOT DEFINED machine_${PROCESSOR})
  message(FATAL_ERROR "no ELF machine known for the processor '${PROCESSOR}'")
endif()
execute_process(COMMAND ${READELF} -h ${LIBRARY} OUTPUT_VARIABLE header RESULT_VARIABLE failed)
if(failed OR NOT header MATCHES "Machine:[ \t]+([^\n]+)")
  message(FATAL_ERROR "${READELF} -h could not read the header of ${LIBRARY}")
endif()
string(STRIP "${CMAKE_MATCH_1}" machine)
if(NOT machine STREQUAL machine_${PROCESSOR})
  message(FATAL_ERROR "${LIBRARY} is built for '${machine}', not '${machine_${PROCESSOR}}'")
endif()
