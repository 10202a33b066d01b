# Fails unless the bundle BUNDLE is laid out as a macOS host loads it: Contents/Info.plist,
# well-formed (xmllint), naming the executable Contents/MacOS/NAME as a bundle (BNDL) of the
# version that the native `stagra --version` (STAGRA) prints, for macOS from MINIMUM; and that
# executable universal, with exactly an arm64 and an x86_64 slice. LIPO: llvm-lipo.
#   cmake -DBUNDLE=... -DNAME=... -DXMLLINT=... -DLIPO=... -DSTAGRA=... -DMINIMUM=...
#         -P check_bundle.cmake
cmake_minimum_required(VERSION 3.25)

set(plist ${BUNDLE}/Contents/Info.plist)
set(executable ${BUNDLE}/Contents/MacOS/${NAME})
foreach(file ${plist} ${executable} ${STAGRA})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing")
  endif()
endforeach()

execute_process(COMMAND ${XMLLINT} --noout ${plist} ERROR_VARIABLE problems RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${plist} is not well-formed XML:\n${problems}")
endif()

execute_process(COMMAND ${STAGRA} --version OUTPUT_VARIABLE version RESULT_VARIABLE failed)
if(failed OR NOT version MATCHES "^stagra ([0-9]+\\.[0-9]+\\.[0-9]+)\n$")
  message(FATAL_ERROR "${STAGRA} --version printed '${version}'")
endif()
set(version ${CMAKE_MATCH_1})

# Each key's value, a string or an array of strings, as the property list gives it.
file(READ ${plist} text)
set(faults)
foreach(expected
    "CFBundleExecutable=${NAME}" "CFBundleName=${NAME}" "CFBundlePackageType=BNDL"
    "CFBundleShortVersionString=${version}" "CFBundleVersion=${version}"
    "CFBundleSupportedPlatforms=MacOSX" "LSMinimumSystemVersion=${MINIMUM}")
  string(REGEX MATCH "^[^=]+" key "${expected}")
  string(REGEX REPLACE "^[^=]+=" "" value "${expected}")
  if(NOT text MATCHES "<key>${key}</key>[ \t\n]*(<array>[ \t\n]*)?<string>([^<]*)</string>")
    list(APPEND faults "no ${key}")
  elseif(NOT CMAKE_MATCH_2 STREQUAL value)
    list(APPEND faults "${key} is '${CMAKE_MATCH_2}', not '${value}'")
  endif()
endforeach()
if(NOT text MATCHES "<key>CFBundleIdentifier</key>[ \t\n]*<string>[A-Za-z0-9.-]+</string>")
  list(APPEND faults "no CFBundleIdentifier in reverse-DNS form")
endif()

execute_process(COMMAND ${LIPO} -archs ${executable} OUTPUT_VARIABLE archs RESULT_VARIABLE failed)
string(STRIP "${archs}" archs)
string(REPLACE " " ";" archs "${archs}")
list(SORT archs)
if(failed OR NOT archs STREQUAL "arm64;x86_64")
  list(APPEND faults "${executable} holds the slices '${archs}', not arm64 and x86_64")
endif()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "${BUNDLE}:\n${report}")
endif()
