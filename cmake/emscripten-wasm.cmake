# WebAssembly with Debian's emscripten package. Its JavaScript passes run under the `node` its
# configuration names and load modules (acorn) that Debian installs in /usr/share/nodejs; a
# `node` that is not Debian's does not look there, so every compile and link is given NODE_PATH.
set(platform /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${platform})
  message(FATAL_ERROR "emscripten is missing (no ${platform}): install it (Debian: apt-get "
    "install emscripten)")
endif()
include(${platform})

set(STAGRA_NODE_PATH /usr/share/nodejs CACHE PATH "Where emscripten's node finds its modules")
set(launcher ${CMAKE_COMMAND} -E env NODE_PATH=${STAGRA_NODE_PATH})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} CACHE STRING "")
set(CMAKE_CXX_LINKER_LAUNCHER ${launcher} CACHE STRING "")
