# Fails if any function of the module given after the script, outside the AVX-512 kernel body,
# holds an instruction of AVX-512 (a 512-bit register, an opmask register, or registers 16 to
# 31), or, outside that body and the AVX2 body, one in the VEX encoding that AVX brought: such an
# instruction would stop the plug-in on a CPU without that extension. A function belongs to a
# body when its name carries the body's namespace, stagra::avx2 or stagra::avx512: "4avx2" or
# "6avx512" in an Itanium name, "@avx2@stagra@@" or "@avx512@stagra@@" in an MSVC one. The check
# also fails unless it found each body's functions and their instructions in them, so that a
# module whose functions it cannot tell apart never passes.
#
# OBJDUMP: an objdump that disassembles the module. The function names come from the module's
# symbol table (ELF, a MinGW PE, a Mach-O slice), or, for a module without one (lld-link writes
# none), from the map file that the linker wrote, given as MAP (lld-link's /map: each function's
# address and decorated name). ARCH picks the slice of a universal Mach-O file.
#   cmake -DOBJDUMP=... [-DMAP=FILE | -DARCH=x86_64] -P check_avx_confined.cmake MODULE
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(module)
if(NOT module)
  message(FATAL_ERROR
    "usage: cmake -DOBJDUMP=... [-DMAP=FILE | -DARCH=x86_64] -P check_avx_confined.cmake MODULE")
endif()

set(avx2BodyName "4avx2|@avx2@stagra@@")
set(avx512BodyName "6avx512|@avx512@stagra@@")
set(avxInstruction "\n([^\n]*\tv[a-z0-9]+[ \t][^\n]*)")
set(avx512Instruction "\n([^\n]*%(zmm[0-9]+|k[0-7]|[xy]mm(1[6-9]|2[0-9]|3[01]))[^0-9][^\n]*)")
set(faults)
set(avx2BodyFunctions 0)
set(avx2BodyAvx 0)
set(avx512BodyFunctions 0)
set(avx512BodyAvx512 0)

# One function's disassembly: counts it for a body or reports its first instruction that only
# a body may hold.
macro(check_function name code)
  if("${name}" MATCHES "${avx512BodyName}")
    math(EXPR avx512BodyFunctions "${avx512BodyFunctions} + 1")
    if("${code}" MATCHES "${avx512Instruction}")
      math(EXPR avx512BodyAvx512 "${avx512BodyAvx512} + 1")
    endif()
  elseif("${code}" MATCHES "${avx512Instruction}")
    list(APPEND faults "${name}: ${CMAKE_MATCH_1}")
  elseif("${name}" MATCHES "${avx2BodyName}")
    math(EXPR avx2BodyFunctions "${avx2BodyFunctions} + 1")
    if("${code}" MATCHES "${avxInstruction}")
      math(EXPR avx2BodyAvx "${avx2BodyAvx} + 1")
    endif()
  elseif("${code}" MATCHES "${avxInstruction}")
    list(APPEND faults "${name}: ${CMAKE_MATCH_1}")
  endif()
endmacro()

if(NOT DEFINED MAP)
  set(slice)
  if(DEFINED ARCH)
    set(slice --arch=${ARCH})
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${slice} ${module} OUTPUT_VARIABLE code
    RESULT_VARIABLE failed)
  if(failed OR NOT code MATCHES "\t[a-z]")
    message(FATAL_ERROR "${OBJDUMP} -d could not read the code of ${module}")
  endif()
  string(REPLACE ";" "," code "${code}")
  # A Mach-O slice's functions are headed by their names alone, with no line between them: given
  # the form of the other formats' ("ADDRESS <NAME>:" after a blank line).
  if(DEFINED ARCH)
    string(REGEX REPLACE "\n([^ \t\n][^\n]*):\n" "\n\n0 <\\1>:\n" code "${code}")
  endif()
  # One list item per function: objdump puts a blank line between them.
  string(REPLACE "\n\n" ";" functions "${code}")
  foreach(function IN LISTS functions)
    if(function MATCHES "^[0-9a-f]+ <([^>]+)>:")
      check_function("${CMAKE_MATCH_1}" "${function}")
    endif()
  endforeach()
else()
  # The code section, from the module's section table; its functions, from the map's lines
  # "SECTION:OFFSET NAME ADDRESS OBJECT", public and static ones, put in the order of their
  # addresses (sixteen hexadecimal digits each). Each runs to the next, the last to the end of the
  # section.
  execute_process(COMMAND ${OBJDUMP} -h ${module} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed OR NOT headers MATCHES "\n *([0-9]+) \.text +([0-9a-f]+) ([0-9a-f]+)")
    message(FATAL_ERROR "${OBJDUMP} -h found no .text section in ${module}")
  endif()
  math(EXPR section "${CMAKE_MATCH_1} + 1" OUTPUT_FORMAT DECIMAL)
  string(LENGTH "000${section}" digits)
  math(EXPR cut "${digits} - 4")
  string(SUBSTRING "000${section}" ${cut} 4 section)
  math(EXPR sectionEnd "0x${CMAKE_MATCH_3} + 0x${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" sectionEnd "${sectionEnd}")
  string(LENGTH "${sectionEnd}" digits)
  math(EXPR padding "16 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  set(sectionEnd "${zeros}${sectionEnd}")
  file(STRINGS ${MAP} lines REGEX "^ ${section}:[0-9a-f]+ +[^ ]+ +[0-9a-f]+ ")
  set(entries)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^ ${section}:[0-9a-f]+ +([^ ]+) +([0-9a-f]+) " entry "${line}")
    list(APPEND entries "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
  endforeach()
  list(LENGTH entries count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${MAP} lists no function of section ${section}, .text")
  endif()
  list(SORT entries)
  set(starts)
  set(names)
  foreach(entry IN LISTS entries)
    string(REPLACE " " ";" pair "${entry}")
    list(GET pair 0 start)
    list(GET pair 1 name)
    list(APPEND starts ${start})
    list(APPEND names "${name}")
  endforeach()
  list(APPEND starts ${sectionEnd})
  # Names at one address (functions that the linker folded into one) share its code: it is the
  # body's only if all of them are.
  set(sharing)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET names ${index} name)
    list(GET starts ${index} start)
    math(EXPR next "${index} + 1")
    list(GET starts ${next} stop)
    list(APPEND sharing "${name}")
    if("0x${start}" EQUAL "0x${stop}")
      continue()
    endif()
    set(together "${sharing}")
    set(sharing)
    set(outside)
    foreach(shared IN LISTS together)
      if(NOT shared MATCHES "${avx2BodyName}|${avx512BodyName}")
        set(outside "${shared}")
      endif()
    endforeach()
    # The body's own functions are disassembled too, to show that the check sees their AVX.
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --start-address=0x${start}
      --stop-address=0x${stop} ${module} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${OBJDUMP} -d could not read ${module} at 0x${start}")
    endif()
    if(outside)
      check_function("${outside}" "${code}")
    else()
      check_function("${name}" "${code}")
    endif()
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "AVX instructions outside the kernel bodies built for them:\n${report}")
endif()
if(avx2BodyAvx EQUAL 0)
  message(FATAL_ERROR "no AVX instruction found in the AVX2 kernel body's ${avx2BodyFunctions} "
    "functions of ${module}: the check cannot tell its functions apart")
endif()
if(avx512BodyAvx512 EQUAL 0)
  message(FATAL_ERROR "no AVX-512 instruction found in the AVX-512 kernel body's "
    "${avx512BodyFunctions} functions of ${module}: the check cannot tell its functions apart")
endif()
message(STATUS "${avx2BodyAvx} of the AVX2 body's ${avx2BodyFunctions} functions hold AVX, "
  "${avx512BodyAvx512} of the AVX-512 body's ${avx512BodyFunctions} hold AVX-512; none else")
