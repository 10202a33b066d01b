# Runs the stagra command once and checks what it did. Used as
#   cmake -DSTAGRA=... [-DEMULATOR=...] -DWORKDIR=... -DINPUTS=... -DEXIT=N [checks]
#         -P run_stagra.cmake -- ARGS
# The command runs in WORKDIR, made afresh with a copy of the files in INPUTS. ARGS reach it as
# they are, except that "\;" stands for ";".
# Checks, each optional:
#   STDOUT_IS / STDOUT_GOLDEN   standard output equals this text / this file
#   STDOUT_MATCH                standard output matches this regular expression
#   STDERR_MATCH                the one line on standard error matches this expression
#   FILE, FILE_GOLDEN           the file FILE that the command wrote equals FILE_GOLDEN
#   SVG, POLYLINES              the file SVG is well-formed XML with this many polylines
# Set-up, optional:
#   LINK                        "NAME=TARGET": TARGET is made holding "old", and NAME a symbolic
#                               link to it, which must still be one after the run
# A run that succeeds must write nothing on standard error; one that fails exactly one line
# starting "stagra: " and nothing on standard output.

set(arguments)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 1 ${last})
  if(after_separator)
    string(REPLACE "\\;" ";" argument "${CMAKE_ARGV${index}}")
    string(APPEND arguments " [==[${argument}]==]")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
file(GLOB inputs "${INPUTS}/*")
file(COPY ${inputs} DESTINATION "${WORKDIR}")
if(DEFINED LINK)
  string(REPLACE "=" ";" link "${LINK}")
  list(GET link 0 linkName)
  list(GET link 1 linkTarget)
  file(WRITE "${WORKDIR}/${linkTarget}" "old\n")
  file(CREATE_LINK "${linkTarget}" "${WORKDIR}/${linkName}" SYMBOLIC)
endif()
# Bracket arguments carry every character, ';' included, to the command unchanged.
cmake_language(EVAL CODE "
  execute_process(COMMAND ${EMULATOR} [==[${STAGRA}]==] ${arguments}
    WORKING_DIRECTORY [==[${WORKDIR}]==]
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

function(fail what)
  message(FATAL_ERROR "${what}\n--- exit status: ${status}\n--- stdout:\n${out}\n--- stderr:\n${err}")
endfunction()

if(NOT status STREQUAL EXIT)
  fail("expected exit status ${EXIT}")
endif()
if(EXIT STREQUAL "0")
  if(NOT err STREQUAL "")
    fail("a run that succeeds writes nothing on standard error")
  endif()
else()
  if(NOT err MATCHES "^stagra: [^\n]+\n$")
    fail("a failure is one line on standard error starting 'stagra: '")
  endif()
  if(NOT out STREQUAL "")
    fail("a failure writes nothing on standard output")
  endif()
endif()
if(DEFINED LINK AND NOT IS_SYMLINK "${WORKDIR}/${linkName}")
  fail("${linkName} is no longer a symbolic link")
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  fail("standard error does not match: ${STDERR_MATCH}")
endif()
if(DEFINED STDOUT_IS AND NOT out STREQUAL STDOUT_IS)
  fail("standard output should be:\n${STDOUT_IS}")
endif()
if(DEFINED STDOUT_MATCH AND NOT out MATCHES "${STDOUT_MATCH}")
  fail("standard output does not match: ${STDOUT_MATCH}")
endif()
if(DEFINED STDOUT_GOLDEN)
  file(READ "${STDOUT_GOLDEN}" golden)
  if(NOT out STREQUAL golden)
    fail("standard output differs from ${STDOUT_GOLDEN}:\n${golden}")
  endif()
endif()
if(DEFINED FILE)
  file(READ "${WORKDIR}/${FILE}" written)
  file(READ "${FILE_GOLDEN}" golden)
  if(NOT written STREQUAL golden)
    fail("${FILE} differs from ${FILE_GOLDEN}:\n${written}")
  endif()
endif()
if(DEFINED SVG)
  find_program(XMLLINT xmllint REQUIRED)
  execute_process(COMMAND ${XMLLINT} --noout "${WORKDIR}/${SVG}"
    RESULT_VARIABLE malformed ERROR_VARIABLE problems)
  if(malformed)
    fail("${SVG} is not well-formed XML:\n${problems}")
  endif()
  execute_process(COMMAND ${XMLLINT} --xpath "count(//*[local-name()='polyline'])" "${WORKDIR}/${SVG}"
    OUTPUT_VARIABLE polylines OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT polylines STREQUAL POLYLINES)
    fail("${SVG} has ${polylines} polylines, not ${POLYLINES}")
  endif()
endif()
