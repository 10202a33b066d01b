# Fails unless the library's dynamic symbol table defines exactly the three host entry points, and
# unless its ELF header names the machine of PROCESSOR (CMake's name: x86_64, aarch64). NM and
# READELF: the toolchain's, which read the library's objects.
#   cmake -DNM=... -DREADELF=... -DPROCESSOR=... -DLIBRARY=... -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL "CreateCHOPInstance;DestroyCHOPInstance;FillCHOPPluginInfo")
  message(FATAL_ERROR "exports are: ${names}")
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
