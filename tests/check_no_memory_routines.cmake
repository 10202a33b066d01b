# Fails if any library given after the script imports one of the C library's memory or string
# routines (memcpy, memset, strlen, ...): the plug-in's element loops call nothing, and a compiler
# turns a loop that copies or fills memory into such a call. NM: the toolchain's nm.
#   cmake -DNM=... -P check_no_memory_routines.cmake LIBRARY...
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(libraries)
if(NOT libraries)
  message(FATAL_ERROR "usage: cmake -DNM=... -P check_no_memory_routines.cmake LIBRARY...")
endif()

set(faults)
foreach(library IN LISTS libraries)
  execute_process(COMMAND ${NM} -D --undefined-only ${library} OUTPUT_VARIABLE symbols
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REGEX MATCHALL "[ \t](mem|str|wmem|bcopy|bzero)[a-z_0-9]*(@[^\n]*)?\n" routines "${symbols}")
  if(routines)
    string(STRIP "${routines}" routines)
    list(APPEND faults "${library} imports ${routines}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "C library routines imported:\n${report}")
endif()
