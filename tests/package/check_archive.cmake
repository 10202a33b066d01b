# Packs the build BUILD with CPack, builds the plug-in and the command again from SOURCE in a
# folder of WORKDIR and packs that too, then fails unless the two archives are the same bytes,
# hold FOLDER/ with the release's files (owned by 0:0, dated by the commit, executables 0755 and
# everything else 0644, in name order), and the command in it runs the plug-in beside it.
#   cmake -DCPACK=... -DSOURCE=... -DBUILD=... -DWORKDIR=... -DFOLDER=... -DVERSION=...
#         -DGENERATOR=... -DMAKE_PROGRAM=... -DCOMPILER=... -DCXX_FLAGS=... -P check_archive.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(archiveName ${FOLDER}.tar.gz)
file(REMOVE_RECURSE ${WORKDIR}/first ${WORKDIR}/second ${WORKDIR}/unpacked)

run(${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${WORKDIR}/first)
# The second build folder is kept between runs: it only needs to be another folder.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORKDIR}/build -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DSTAGRA_BUILD_TESTS=OFF -DSTAGRA_BUILD_BENCHMARKS=OFF)
run(${CMAKE_COMMAND} --build ${WORKDIR}/build --target StagraCHOP stagra --parallel 4)
run(${CPACK} --config ${WORKDIR}/build/CPackConfig.cmake -B ${WORKDIR}/second)

set(first ${WORKDIR}/first/${archiveName})
foreach(archive ${first} ${WORKDIR}/second/${archiveName})
  if(NOT EXISTS ${archive})
    file(GLOB made ${WORKDIR}/*/*.tar.gz)
    message(FATAL_ERROR "no ${archive}; CPack made: ${made}")
  endif()
endforeach()
file(SHA256 ${first} firstSum)
file(SHA256 ${WORKDIR}/second/${archiveName} secondSum)
if(NOT firstSum STREQUAL secondSum)
  message(FATAL_ERROR "the two builds' archives differ: ${first} and ${WORKDIR}/second/${archiveName}")
endif()

# The date every entry should carry, printed as tar prints it in UTC.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  run(git -c safe.directory=${SOURCE} -C ${SOURCE} log -1 --format=%ct)
  string(STRIP "${output}" epoch)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)

run(${CMAKE_COMMAND} -E env TZ=UTC0 tar --list --verbose --numeric-owner --full-time --file=${first})
string(REGEX REPLACE " +" " " listing "${output}")
string(REGEX REPLACE " [0-9]+ ${date} " " " listing "${listing}")
set(expected
  "drwxr-xr-x 0/0 ${FOLDER}/"
  "-rw-r--r-- 0/0 ${FOLDER}/CHANGELOG.md"
  "-rw-r--r-- 0/0 ${FOLDER}/LICENSE"
  "-rw-r--r-- 0/0 ${FOLDER}/README.md"
  "-rw-r--r-- 0/0 ${FOLDER}/StagraCHOP.so"
  "-rwxr-xr-x 0/0 ${FOLDER}/stagra")
list(JOIN expected "\n" expected)
if(NOT listing STREQUAL "${expected}\n")
  message(FATAL_ERROR "${first} should list, dated ${date} UTC:\n${expected}\nbut lists:\n${output}")
endif()

file(ARCHIVE_EXTRACT INPUT ${first} DESTINATION ${WORKDIR}/unpacked)
run(${WORKDIR}/unpacked/${FOLDER}/stagra --version)
if(NOT output STREQUAL "stagra ${VERSION}\n")
  message(FATAL_ERROR "the archive's stagra --version prints: ${output}")
endif()
run(${WORKDIR}/unpacked/${FOLDER}/stagra info)
