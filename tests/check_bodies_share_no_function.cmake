# Fails if two of the objects given after the script define a function in common, as external
# or weak (inline functions and template instances included); constants that a compiler pools
# by their bits (MSVC's __real@ and __xmm@ data) are no code and may be shared. Given the kernel
# bodies' units, this
# holds the rule that everything a body's unit compiles is its own: were one of them to keep an
# out-of-line copy of a helper that another also keeps, the linker would pick one copy, built
# for one body's instruction set, for both. NM: an nm that reads the objects (ELF or COFF).
#   cmake -DNM=... -P check_bodies_share_no_function.cmake OBJECT...
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(objects)
list(LENGTH objects count)
if(count LESS 2)
  message(FATAL_ERROR "usage: cmake -DNM=... -P check_bodies_share_no_function.cmake OBJECT...")
endif()

set(definedBefore) # every symbol of the objects read so far, as "symbol object"
set(faults)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only --extern-only ${object} OUTPUT_VARIABLE listing
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  # Code, global (T) or weak (W); nm gives data other letters.
  string(REGEX MATCHALL "[0-9a-fA-F]* [TW] [^\n]+" symbols "${listing}")
  get_filename_component(unit ${object} NAME)
  set(names)
  foreach(symbol IN LISTS symbols)
    string(REGEX REPLACE "^[0-9a-fA-F]* [TW] " "" name "${symbol}")
    list(APPEND names "${name}")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${object} defines no function: not a kernel body's unit")
  endif()
  foreach(name IN LISTS names)
    list(FIND definedBefore "${name}" seen)
    if(NOT seen EQUAL -1)
      math(EXPR at "${seen} + 1")
      list(GET definedBefore ${at} other)
      list(APPEND faults "${name}, in ${other} and ${unit}")
    endif()
  endforeach()
  foreach(name IN LISTS names)
    list(APPEND definedBefore "${name}" "${unit}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "functions defined by more than one kernel body's unit:\n${report}")
endif()
message(STATUS "${count} kernel bodies' units define no function in common")
