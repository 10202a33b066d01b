# Fails unless the ARCH slice of the Mach-O file FILE holds no state and nothing that runs when
# it is loaded: no initialiser or terminator lists, no thread-local sections, and no named
# object in writable data. What only the loader writes is fine: the symbol pointers, virtual
# tables in __DATA_CONST, and the linker's own `__dyld_private`, the lazy binder's handle.
# OBJDUMP: llvm-objdump; NM: llvm-nm.
#   cmake -DOBJDUMP=... -DNM=... -DFILE=... -DARCH=... -P check_no_state.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} --macho --private-headers --arch=${ARCH} ${FILE}
  OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
execute_process(COMMAND ${NM} -m --arch=${ARCH} ${FILE} OUTPUT_VARIABLE table
  RESULT_VARIABLE nmFailed)
if(failed OR nmFailed OR NOT headers MATCHES "sectname __text")
  message(FATAL_ERROR "could not read the ${ARCH} slice of ${FILE}")
endif()

set(faults)
string(REGEX MATCHALL "\n +type (S_[A-Z_]+)" types "${headers}")
foreach(type IN LISTS types)
  if(type MATCHES "S_(MOD_INIT_FUNC_POINTERS|MOD_TERM_FUNC_POINTERS|INIT_FUNC_OFFSETS|THREAD_LOCAL_[A-Z_]+)")
    list(APPEND faults "a section of type ${CMAKE_MATCH_0}")
  endif()
endforeach()

string(REGEX MATCHALL "[^\n]+" lines "${table}")
foreach(line IN LISTS lines)
  if(line MATCHES "\\(__DATA,(__data|__bss|__common)\\) .* ([^ ]+)$"
     AND NOT CMAKE_MATCH_2 STREQUAL "__dyld_private")
    list(APPEND faults "writable data holds ${CMAKE_MATCH_2}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "state or load-time code in ${FILE}, ${ARCH} slice:\n${report}")
endif()
