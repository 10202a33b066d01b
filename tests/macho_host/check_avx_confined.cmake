# Fails if any function of the x86_64 slice of the Mach-O file FILE, outside the AVX2 kernel body
# (namespace stagra::avx2, "4avx2" in its mangled names), holds an instruction in the VEX encoding
# that AVX brought: such an instruction would stop the plug-in on an Intel Mac without AVX.
# OBJDUMP: llvm-objdump, which heads each function's code with its symbol and a colon.
#   cmake -DOBJDUMP=... -DFILE=... -P check_avx_confined.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --arch=x86_64 ${FILE}
  OUTPUT_VARIABLE code RESULT_VARIABLE failed)
if(failed OR NOT code MATCHES "\t[a-z]")
  message(FATAL_ERROR "${OBJDUMP} -d could not read the x86_64 code of ${FILE}")
endif()
# One list item per function, from each symbol's line.
string(REPLACE ";" "," code "${code}")
string(REGEX REPLACE "\n([^ \t\n][^\n]*):\n" ";\\1:\n" functions "${code}")
set(faults)
set(checked 0)
foreach(function IN LISTS functions)
  if(NOT function MATCHES "^([^\n]+):\n")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR checked "${checked} + 1")
  if(name MATCHES "4avx2")
    continue()
  endif()
  if(function MATCHES "\n([^\n]*\tv[a-z0-9]+[ \t][^\n]*)")
    list(APPEND faults "${name}: ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(checked LESS 10)
  message(FATAL_ERROR "only ${checked} functions read from ${FILE}")
endif()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "AVX instructions outside the AVX2 kernel body:\n${report}")
endif()
