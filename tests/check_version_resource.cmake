# Fails unless the DLL's version resource gives VERSION (X.Y.Z) as its file and product version,
# in both the fixed numbers and the strings. WINDRES: binutils' windres, which reads the resources
# of any PE file back out as resource script, whichever resource compiler wrote them.
#   cmake -DWINDRES=... -DLIBRARY=... -DVERSION=X.Y.Z -P check_version_resource.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${WINDRES} --input-format=coff --output-format=rc --input=${LIBRARY}
  OUTPUT_VARIABLE script ERROR_VARIABLE errors RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${LIBRARY}: ${errors}")
endif()

string(REPLACE "." ", " numbers "${VERSION}")
set(expected
  "1 VERSIONINFO"
  "FILEVERSION ${numbers}, 0"
  "PRODUCTVERSION ${numbers}, 0"
  "VALUE \"FileVersion\", \"${VERSION}\""
  "VALUE \"ProductVersion\", \"${VERSION}\"")
string(REGEX MATCHALL "[^\n]+" lines "${script}")
list(TRANSFORM lines STRIP)
set(missing)
foreach(line IN LISTS expected)
  if(NOT line IN_LIST lines)
    list(APPEND missing "${line}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " report)
  message(FATAL_ERROR "the version resource of ${LIBRARY} lacks:\n  ${report}\nit reads:\n${script}")
endif()
