# Cross-builds for Linux aarch64 with Debian's cross compiler (g++-aarch64-linux-gnu, with
# libc6-dev-arm64-cross, and zlib1g-dev:arm64 for the plot) and runs the built programs under
# qemu-user.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(STAGRA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${STAGRA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${STAGRA_CROSS_TRIPLET}-g++)

# The target's C library and runtime, where Debian's cross packages put them.
set(STAGRA_CROSS_SYSROOT /usr/${STAGRA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${STAGRA_CROSS_SYSROOT})
# Libraries of the target's architecture that Debian installs by multiarch (zlib1g-dev:arm64, after
# dpkg --add-architecture arm64) live in the host's /usr/lib/aarch64-linux-gnu, with headers shared
# in /usr/include; the root "/" reaches them, and the architecture keeps the host's own out.
list(APPEND CMAKE_FIND_ROOT_PATH /)
set(CMAKE_LIBRARY_ARCHITECTURE ${STAGRA_CROSS_TRIPLET})
set(STAGRA_CROSS_MULTIARCH_LIBRARIES /usr/lib/${STAGRA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/QemuEmulator.cmake)
