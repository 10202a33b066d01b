# Fails unless every Windows file given after the script imports only libraries that every Windows
# x86-64 machine has: the kernel and the system's C runtime (the classic one that MinGW-w64 uses,
# or the universal one with its API sets). A MinGW runtime library among the imports means it was
# not linked in. OBJDUMP: the toolchain's objdump.
#   cmake -DOBJDUMP=... -P check_imports.cmake FILE...
cmake_minimum_required(VERSION 3.25)

set(systemLibraries kernel32.dll msvcrt.dll ucrtbase.dll)
set(systemLibraryPattern "^api-ms-win-crt-[a-z0-9-]+\\.dll$")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptArguments.cmake)
script_arguments(files)
if(NOT files)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -P check_imports.cmake FILE...")
endif()

set(faults)
foreach(file IN LISTS files)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE tables RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p failed on ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${tables}")
  if(NOT lines)
    message(FATAL_ERROR "${file} has no import table")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" library "${line}")
    string(TOLOWER "${library}" name)
    if(NOT name IN_LIST systemLibraries AND NOT name MATCHES "${systemLibraryPattern}")
      list(APPEND faults "${file} imports ${library}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "not a Windows system library:\n${report}")
endif()
