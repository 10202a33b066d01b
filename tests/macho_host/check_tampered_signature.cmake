# Changes one byte of code in a copy of the arm64 slice SLICE, as an edit after linking would,
# and fails unless the signature check (HOST signature) and the arm64 loader (ARM64_HOST, with
# its emulator) both refuse the copy for the page whose hash no longer matches.
#   cmake -DSLICE=... "-DHOST=..." "-DARM64_HOST=EMULATOR...;HOST" -DWORKDIR=...
#         -P check_tampered_signature.cmake
cmake_minimum_required(VERSION 3.25)

set(copy ${WORKDIR}/tampered)
file(MAKE_DIRECTORY ${WORKDIR})
file(COPY_FILE ${SLICE} ${copy})
# A byte of the fourth page, inside the code: replaced by another value.
set(offset 16384)
file(READ ${copy} byte OFFSET ${offset} LIMIT 1 HEX)
if(byte STREQUAL "00")
  set(replacement "\\377")
else()
  set(replacement "\\000")
endif()
execute_process(COMMAND sh -c "printf '${replacement}' | dd of='${copy}' bs=1 seek=${offset} conv=notrunc 2>/dev/null"
  RESULT_VARIABLE failed)
file(READ ${copy} changed OFFSET ${offset} LIMIT 1 HEX)
if(failed OR changed STREQUAL byte)
  message(FATAL_ERROR "could not change the byte at ${offset} of ${copy}")
endif()

foreach(command "${HOST};signature;${copy}" "${ARM64_HOST};report;${copy}")
  execute_process(COMMAND ${command} OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status STREQUAL "1" OR NOT errors MATCHES "page 4 .* does not match its hash")
    list(JOIN command " " shown)
    message(FATAL_ERROR "${shown} should refuse the changed slice for its page 4; exit status "
      "${status}:\n${errors}")
  endif()
endforeach()
