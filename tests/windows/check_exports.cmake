# Fails unless the Windows library LIBRARY exports exactly the three host entry points, by their
# plain names and by nothing else (no export by ordinal only). OBJDUMP: the toolchain's objdump.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE tables RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()

if(NOT tables MATCHES "Export Address Table[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
math(EXPR addressCount "0x${CMAKE_MATCH_1}")

# The name table follows its heading, one "[index] name" line per named export.
string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table[^\n]*\n" "" nameTable "${tables}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" lines "${nameTable}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)

if(NOT names STREQUAL "CreateCHOPInstance;DestroyCHOPInstance;FillCHOPPluginInfo")
  message(FATAL_ERROR "${LIBRARY} exports by name: ${names}")
endif()
if(NOT addressCount EQUAL 3)
  message(FATAL_ERROR "${LIBRARY} exports ${addressCount} entries, three of them by name")
endif()
