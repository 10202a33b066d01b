# The Windows DLL's version resource, read back by binutils' windres whichever resource compiler
# wrote it; included by the test folders of both Windows builds.
find_program(STAGRA_WINDRES NAMES x86_64-w64-mingw32-windres windres REQUIRED
  DOC "binutils' windres, which reads the version resource back out of the built DLL")
add_test(NAME plugin_version_resource
  COMMAND ${CMAKE_COMMAND} -DWINDRES=${STAGRA_WINDRES} -DLIBRARY=$<TARGET_FILE:StagraCHOP>
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/check_version_resource.cmake)
