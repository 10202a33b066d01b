# Packs the build BUILD with CPack, builds the packaged targets again from SOURCE in a folder of
# WORKDIR with the same compiler, flags and toolchain and packs that too, then fails unless the
# two archives are the same bytes and ARCHIVE holds exactly FILES ("MODE NAME" lines, in order),
# every entry owned by 0:0 and dated by the commit. With RUN, the command in the archive must also
# run the plug-in beside it.
#   cmake -DCPACK=... -DSOURCE=... -DBUILD=... -DWORKDIR=... -DARCHIVE=NAME -DFILES=... [-DRUN=ON]
#         -DVERSION=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCOMPILER=... -DCXX_FLAGS=...
#         -DTOOLCHAIN=... -DTARGETS=... -P check_archive.cmake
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

file(REMOVE_RECURSE ${WORKDIR}/first ${WORKDIR}/second ${WORKDIR}/unpacked)
run(${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${WORKDIR}/first)
# The second build folder is kept between runs: it only needs to be another folder.
set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORKDIR}/build -G ${GENERATOR} ${toolchain}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DSTAGRA_BUILD_TESTS=OFF -DSTAGRA_BUILD_BENCHMARKS=OFF)
run(${CMAKE_COMMAND} --build ${WORKDIR}/build --target ${TARGETS} --parallel 4)
run(${CPACK} --config ${WORKDIR}/build/CPackConfig.cmake -B ${WORKDIR}/second)

set(first ${WORKDIR}/first/${ARCHIVE})
set(second ${WORKDIR}/second/${ARCHIVE})
foreach(archive ${first} ${second})
  if(NOT EXISTS ${archive})
    file(GLOB made ${WORKDIR}/*/Stagra-*)
    message(FATAL_ERROR "no ${archive}; CPack made: ${made}")
  endif()
endforeach()
file(SHA256 ${first} firstSum)
file(SHA256 ${second} secondSum)
if(NOT firstSum STREQUAL secondSum)
  message(FATAL_ERROR "the two builds' archives differ: ${first} and ${second}")
endif()

# Lines of MODE LINKS OWNER GROUP SIZE DATE... NAME, the same for a tar and a zip.
run(${CMAKE_COMMAND} -E tar tvf ${first})
string(REGEX MATCHALL "[^\n]+" lines "${output}")
set(held)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +" ";" fields "${line}")
  list(GET fields 0 mode)
  list(GET fields 2 owner)
  list(GET fields 3 group)
  list(GET fields -1 name)
  if(NOT owner STREQUAL "0" OR NOT group STREQUAL "0")
    message(FATAL_ERROR "${name} in ${first} is owned by ${owner}:${group}, not 0:0")
  endif()
  if(NOT mode MATCHES "^d")
    list(APPEND held "${mode} ${name}")
  endif()
endforeach()
if(NOT held STREQUAL FILES)
  list(JOIN FILES "\n" expected)
  list(JOIN held "\n" listed)
  message(FATAL_ERROR "${first} should hold:\n${expected}\nbut holds:\n${listed}")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  run(git -c safe.directory=${SOURCE} -C ${SOURCE} log -1 --format=%ct)
  string(STRIP "${output}" epoch)
endif()
# A zip holds local times to the even second, written in UTC: read them in UTC too.
if(ARCHIVE MATCHES "\\.zip$")
  math(EXPR epoch "${epoch} / 2 * 2")
endif()
set(ENV{TZ} UTC0)
file(ARCHIVE_EXTRACT INPUT ${first} DESTINATION ${WORKDIR}/unpacked)
file(GLOB_RECURSE unpacked ${WORKDIR}/unpacked/*)
foreach(path IN LISTS unpacked)
  file(TIMESTAMP ${path} date "%s" UTC)
  if(NOT date STREQUAL epoch)
    message(FATAL_ERROR "${path} is dated ${date}, not the commit's ${epoch}")
  endif()
endforeach()

if(RUN)
  cmake_path(GET ARCHIVE STEM LAST_ONLY folder)
  string(REGEX REPLACE "\\.tar$" "" folder "${folder}")
  run(${WORKDIR}/unpacked/${folder}/stagra --version)
  if(NOT output STREQUAL "stagra ${VERSION}\n")
    message(FATAL_ERROR "the archive's stagra --version prints: ${output}")
  endif()
  run(${WORKDIR}/unpacked/${folder}/stagra info)
endif()
