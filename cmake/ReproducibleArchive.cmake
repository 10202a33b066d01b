# Run by CPack once it has made the archives (CPACK_POST_BUILD_SCRIPTS): remakes each so that it
# depends on nothing but its files' contents. CMake 3.25's CPack takes every entry's times, owner
# and mode from the file system and the clock, and lists a folder in the order the file system
# gives. Here every entry is dated by the commit (SOURCE_DATE_EPOCH where it is set, as
# reproducible builds define it), owned by 0:0 without names, 0755 if executable and 0644 if not,
# in the order of its name; gzip stores no name or time of its own.
#   .tar.gz: GNU tar and gzip.   .zip: Info-ZIP's zip.

# Stops the packaging without leaving an archive that is not in its reproducible form.
function(fail message)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "${message}")
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  # The clone may belong to another user than the one packaging it: reading its log is safe.
  execute_process(
    COMMAND git -c safe.directory=${CPACK_STAGRA_SOURCE_DIR} -C ${CPACK_STAGRA_SOURCE_DIR}
      log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    fail("cannot date the archive: ${CPACK_STAGRA_SOURCE_DIR} is not a git checkout, or git is "
      "missing; set SOURCE_DATE_EPOCH to the release's time in seconds since 1970")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  fail("SOURCE_DATE_EPOCH must be whole seconds since 1970, not '${epoch}'")
endif()

# execute_process(COMMAND ...) that stops the packaging when any command of a pipe fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULTS_VARIABLE results ERROR_VARIABLE errors)
  foreach(result IN LISTS results)
    if(NOT result EQUAL 0)
      list(JOIN ARGN " " command)
      fail("${command}: ${result}: ${errors}")
    endif()
  endforeach()
endfunction()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder "${archive}" DIRECTORY)
  set(staging "${folder}/reproducible")
  file(REMOVE_RECURSE "${staging}")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${staging}")

  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${staging}" "${staging}/*")
  list(SORT entries)
  set(files)
  foreach(entry IN LISTS entries)
    set(path "${staging}/${entry}")
    if(IS_DIRECTORY "${path}")
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      continue()
    endif()
    list(APPEND files "${entry}")
    execute_process(COMMAND test -x "${path}" RESULT_VARIABLE notExecutable)
    if(notExecutable)
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    else()
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()

  file(REMOVE "${archive}")
  if(archive MATCHES "\\.tar\\.gz$")
    run(tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --mtime=@${epoch} --directory=${staging} --file=- ${CPACK_PACKAGE_FILE_NAME}
        COMMAND gzip -9 --no-name OUTPUT_FILE "${archive}")
  elseif(archive MATCHES "\\.zip$")
    # zip records a file's own time, in local time to the even second: the even second at or
    # before the commit, in UTC. -X leaves out the owners and the extra times; -D the folders.
    math(EXPR evenEpoch "${epoch} / 2 * 2")
    foreach(entry IN LISTS files)
      run(touch --no-dereference --date=@${evenEpoch} "${staging}/${entry}")
    endforeach()
    run(${CMAKE_COMMAND} -E env TZ=UTC0 zip -X -D -q "${archive}" ${files}
        WORKING_DIRECTORY "${staging}")
  else()
    fail("no reproducible form for ${archive}")
  endif()
  file(REMOVE_RECURSE "${staging}")
endforeach()
