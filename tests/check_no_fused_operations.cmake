# Fails if the machine code of any file given after the script holds a fused multiply-add: the
# output's bits are defined by separately rounded products and sums, and a compiler that fuses
# them changes those bits. x86-64 FMA3 and FMA4, aarch64 scalar and vector forms. OBJDUMP: an
# objdump that reads the files (GNU or LLVM).
#   cmake -DOBJDUMP=... -P check_no_fused_operations.cmake FILE...
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(files)
if(NOT files)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -P check_no_fused_operations.cmake FILE...")
endif()

set(fused "\t(vfn?m(add|sub)[a-z0-9]*|fn?m(add|sub)|fml[as])[ \t.\n]")
set(faults)
foreach(file IN LISTS files)
  execute_process(COMMAND ${OBJDUMP} -d ${file} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
  if(failed OR NOT code MATCHES "\t[a-z]")
    message(FATAL_ERROR "${OBJDUMP} -d could not read the code of ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*${fused}[^\n]*" lines "${code}")
  if(lines)
    list(LENGTH lines count)
    list(GET lines 0 first)
    list(APPEND faults "${file}: ${count} fused operations, the first: ${first}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "fused multiply-add in the built code:\n${report}")
endif()
