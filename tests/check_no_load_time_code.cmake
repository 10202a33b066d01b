# Fails unless the object files given after the script hold no state and nothing that runs when
# the library is loaded: no variables in writable data, no static constructors, no thread-local
# data. Data that only the loader writes is fine: virtual tables, and the compiler's pointer to the
# exception personality routine. So is writable data that holds no named object: the compiler's
# own, such as the copy sources of array initialisers that unoptimised clang places there though
# nothing writes them. OBJDUMP: the toolchain's objdump (ELF or COFF objects).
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
set(loaderWritten "^\\.data\\.(rel\\.ro|(rel\\.local\\.)?DW\\.ref\\.)")

# The named objects of each section of an object file, into `<section>_objects`. objdump lists an
# ELF symbol with its section's name and a COFF symbol with its section's number, counted from 1.
macro(read_named_objects object sectionNames)
  execute_process(COMMAND ${OBJDUMP} -t -w ${object} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -t failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" symbolLines "${table}")
  foreach(line IN LISTS symbolLines)
    if(line MATCHES "^[0-9a-fA-F]+ ....... ([^\t ]+)\t[0-9a-fA-F]+ +(\\.(hidden|internal|protected) )?(.+)$")
      set(symbolSection "${CMAKE_MATCH_1}")
      set(symbol "${CMAKE_MATCH_4}")
    elseif(line MATCHES "^\\[ *[0-9]+\\]\\(sec +([0-9]+)\\).* 0x[0-9a-fA-F]+ (.+)$")
      math(EXPR sectionIndex "${CMAKE_MATCH_1} - 1")
      set(symbol "${CMAKE_MATCH_2}")
      if(sectionIndex LESS 0)
        continue()
      endif()
      list(GET ${sectionNames} ${sectionIndex} symbolSection)
    else()
      continue()
    endif()
    # Section and file symbols, and the assembler's local labels, name no object.
    if(NOT symbol MATCHES "^\\.")
      list(APPEND "${symbolSection}_objects" "${symbol}")
    endif()
  endforeach()
endmacro()

set(faults)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -h -w ${object} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -h failed on ${object}")
  endif()
  string(REGEX MATCHALL "\n *[0-9]+ [^ ]+ +[0-9a-fA-F]+" sections "${headers}")
  set(names)
  foreach(section IN LISTS sections)
    string(REGEX MATCH "([^ ]+) +[0-9a-fA-F]+$" name "${section}")
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  foreach(name IN LISTS names)
    unset("${name}_objects")
  endforeach()
  read_named_objects(${object} names)
  foreach(name IN LISTS names)
    if(name MATCHES "${loadTimeSection}")
      list(APPEND faults "${object}: ${name}")
    elseif(name MATCHES "${writableSection}" AND NOT name MATCHES "${loaderWritten}"
           AND ${name}_objects)
      list(JOIN ${name}_objects ", " held)
      list(APPEND faults "${object}: ${name} holds ${held}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "state or load-time code in the plug-in:\n${report}")
endif()
