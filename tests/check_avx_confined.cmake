# Fails if any function of the module given after the script holds an instruction of AVX-512
# (a 512-bit register, an opmask register or registers 16 to 31) outside the AVX-512 kernel body
# (namespace stagra::avx512, "6avx512" in its mangled names), or one in the VEX encoding that AVX
# brought outside that body and the AVX2 body (stagra::avx2, "4avx2"): such an instruction would
# stop the plug-in on a CPU without that extension. OBJDUMP: an objdump that reads the module and
# names its functions (ELF).
#   cmake -DOBJDUMP=... -P check_avx_confined.cmake MODULE
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(module)
if(NOT module)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -P check_avx_confined.cmake MODULE")
endif()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${module} OUTPUT_VARIABLE code
  RESULT_VARIABLE failed)
if(failed OR NOT code MATCHES "\t[a-z]")
  message(FATAL_ERROR "${OBJDUMP} -d could not read the code of ${module}")
endif()
# One list item per function: objdump puts a blank line between them.
string(REPLACE ";" "," code "${code}")
string(REPLACE "\n\n" ";" functions "${code}")
set(faults)
foreach(function IN LISTS functions)
  if(NOT function MATCHES "^[0-9a-f]+ <([^>]+)>:")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "6avx512")
    continue()
  endif()
  if(function MATCHES "\n([^\n]*%(zmm[0-9]+|k[0-7]|[xy]mm(1[6-9]|2[0-9]|3[01]))[^0-9][^\n]*)")
    list(APPEND faults "${name}: ${CMAKE_MATCH_1}")
    continue()
  endif()
  if(name MATCHES "4avx2")
    continue()
  endif()
  if(function MATCHES "\n([^\n]*\tv[a-z0-9]+[ \t][^\n]*)")
    list(APPEND faults "${name}: ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "AVX instructions outside the kernel bodies built for them:\n${report}")
endif()
