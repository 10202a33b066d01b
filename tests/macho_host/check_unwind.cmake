# Fails unless, in the ARCH slice of the Mach-O file FILE, every call instruction lies in a
# function that the compact unwind information covers with an encoding: an exception from the
# C++ library's operator new unwinds through every frame that can be on the stack when it is
# thrown, and only a function that calls can be. A leaf without a frame needs none (the compiler
# gives it encoding 0), and lld 14 ends the covered range at the end of the first function of a
# last run of equal encodings, which is harmless only while no function after it calls.
# OBJDUMP: llvm-objdump.
#   cmake -DOBJDUMP=... -DFILE=... -DARCH=... -P check_unwind.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} --macho --unwind-info --arch=${ARCH} ${FILE}
  OUTPUT_VARIABLE unwind RESULT_VARIABLE failed)
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --arch=${ARCH} ${FILE}
  OUTPUT_VARIABLE code RESULT_VARIABLE codeFailed)
if(failed OR codeFailed OR NOT unwind MATCHES "Second level indices" OR NOT code MATCHES "\t[a-z]")
  message(FATAL_ERROR "${OBJDUMP} could not read the ${ARCH} slice of ${FILE}")
endif()

# The covered range ends at the top level's last entry, a sentinel.
string(REGEX MATCHALL "\n +\\[[0-9]+\\]: function offset=0x[0-9a-f]+, 2nd level page" top "${unwind}")
list(GET top -1 sentinel)
string(REGEX MATCH "0x[0-9a-f]+" sentinel "${sentinel}")
math(EXPR end "${sentinel}")

# The second-level entries, in address order: each covers from its offset to the next.
string(REGEX MATCHALL "function offset=0x[0-9a-f]+, encoding(\\[[0-9]+\\])?=0x[0-9a-f]+"
  entries "${unwind}")
set(starts)
set(encodings)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "offset=(0x[0-9a-f]+), encoding(\\[[0-9]+\\])?=(0x[0-9a-f]+)" _ "${entry}")
  math(EXPR start "${CMAKE_MATCH_1}")
  math(EXPR encoding "${CMAKE_MATCH_3}")
  list(APPEND starts ${start})
  list(APPEND encodings ${encoding})
endforeach()
list(LENGTH starts count)
if(count EQUAL 0)
  message(FATAL_ERROR "no unwind entries in the ${ARCH} slice of ${FILE}")
endif()
math(EXPR last "${count} - 1")

set(faults)
# The disassembler's comments hold `;`, which would split CMake's lists.
string(REPLACE ";" "," code "${code}")
string(REGEX MATCHALL "\n +[0-9a-f]+:\t(callq?|bl|blr)[ \t][^\n]*" calls "${code}")
foreach(call IN LISTS calls)
  string(REGEX MATCH "[0-9a-f]+" address "${call}")
  math(EXPR at "0x${address}")
  set(encoding "")
  foreach(index RANGE ${last})
    list(GET starts ${index} start)
    if(start GREATER at)
      break()
    endif()
    list(GET encodings ${index} encoding)
  endforeach()
  if(at GREATER_EQUAL end OR encoding STREQUAL "" OR encoding EQUAL 0)
    string(STRIP "${call}" call)
    list(APPEND faults "${call}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "calls in functions without unwind information, in the ${ARCH} slice of "
    "${FILE}:\n${report}")
endif()
list(LENGTH calls callCount)
message(STATUS "${ARCH}: ${callCount} calls, each in a function with unwind information")
