# Fails unless the MSVC-ABI DLL at LIBRARY exports exactly the three host entry points by their
# plain names, imports from nothing but the Windows kernel and the Visual C++ runtime (the
# universal C runtime, vcruntime140, msvcp140), and has no thread-local storage. OBJDUMP:
# llvm-objdump.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../exported_names.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE tables RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
set(faults)

exported_names(names LIBRARY ${LIBRARY} OBJDUMP ${OBJDUMP})
if(NOT names STREQUAL "CreateCHOPInstance;DestroyCHOPInstance;FillCHOPPluginInfo")
  list(APPEND faults "exports: ${names}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" libraries "${tables}")
if(NOT libraries)
  list(APPEND faults "no import table")
endif()
foreach(line IN LISTS libraries)
  string(REGEX REPLACE "^DLL Name: " "" library "${line}")
  string(TOLOWER "${library}" library)
  if(NOT library MATCHES "^(kernel32|ucrtbase|vcruntime140|msvcp140|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    list(APPEND faults "imports from ${library}")
  endif()
endforeach()

# The data directory lists the TLS entry in every image; an image without TLS gives it address 0.
if(NOT tables MATCHES "Entry 9 ([0-9a-fA-F]+) [0-9a-fA-F]+ Thread Storage Directory")
  list(APPEND faults "no TLS entry in the data directory to read")
elseif(NOT CMAKE_MATCH_1 MATCHES "^0+$")
  list(APPEND faults "thread-local storage at ${CMAKE_MATCH_1}")
endif()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${LIBRARY}:\n${report}")
endif()
