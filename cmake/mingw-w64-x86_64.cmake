# Cross-builds for Windows x86-64 with MinGW-w64 (the posix threads variant) and runs the built
# programs under Wine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(STAGRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STAGRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STAGRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STAGRA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${STAGRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread are linked in, so that every built file imports nothing but
# Windows system libraries and runs on a machine without MinGW's runtime.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/WineEmulator.cmake)
