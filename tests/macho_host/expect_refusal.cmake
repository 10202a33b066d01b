# Runs a test host on a file it must refuse, and fails unless it exits with a failure, without
# crashing, and says on standard error what matches EXPECTED.
#   cmake "-DHOST=[EMULATOR...;]HOST" -DEXPECTED=REGEX -P expect_refusal.cmake -- ARGS
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptArguments.cmake)
script_arguments(arguments)
execute_process(COMMAND ${HOST} ${arguments} OUTPUT_VARIABLE output ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "the host should refuse with exit status 1, not '${status}':\n${output}"
    "${errors}")
endif()
if(NOT errors MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the host's message does not say '${EXPECTED}':\n${errors}")
endif()
