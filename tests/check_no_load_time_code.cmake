# Fails unless the object files given after the script hold no state and nothing that runs when
# the library is loaded: no writable data, no static constructors, no thread-local data. Data that
# only the loader writes is fine: virtual tables, and the compiler's pointer to the exception
# personality routine. OBJDUMP: the toolchain's objdump.
#   cmake -DOBJDUMP=... -P check_no_load_time_code.cmake OBJECT...
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptArguments.cmake)
script_arguments(objects)
if(NOT objects)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -P check_no_load_time_code.cmake OBJECT...")
endif()

# Constructor lists (ELF, COFF and the MSVC runtime's), thread-local data, and writable data.
set(loadTimeSection "^\\.(init_array|ctors|CRT|tls|tbss|tdata)")
set(writableSection "^\\.(data|bss)")
set(loaderWritten "^\\.data\\.rel\\.(ro|local\\.DW\\.ref\\.)")

set(faults)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -h -w ${object} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -h failed on ${object}")
  endif()
  string(REGEX MATCHALL "\n *[0-9]+ [^ ]+ +[0-9a-fA-F]+" sections "${headers}")
  foreach(section IN LISTS sections)
    string(REGEX MATCH "([^ ]+) +([0-9a-fA-F]+)$" pair "${section}")
    set(name "${CMAKE_MATCH_1}")
    math(EXPR size "0x${CMAKE_MATCH_2}")
    if(name MATCHES "${loadTimeSection}")
      list(APPEND faults "${object}: ${name}")
    elseif(name MATCHES "${writableSection}" AND NOT name MATCHES "${loaderWritten}"
           AND size GREATER 0)
      list(APPEND faults "${object}: ${name}, ${size} bytes")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "state or load-time code in the plug-in:\n${report}")
endif()
