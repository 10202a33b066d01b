# Runs every test and test discovery of a Windows build through Wine, in a prefix of the build
# folder's own. Included by the toolchain files of the Windows builds.
find_program(STAGRA_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
  DOC "Wine's launcher for 64-bit Windows programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${STAGRA_WINE}
  ${CMAKE_BINARY_DIR}/wine)
