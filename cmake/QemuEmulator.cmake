# Runs every test and test discovery of a Linux cross-build under qemu-user, with the target's
# sysroot for its loader and libraries. Included by a toolchain file that sets
# CMAKE_SYSTEM_PROCESSOR and STAGRA_CROSS_SYSROOT, and STAGRA_CROSS_MULTIARCH_LIBRARIES where the
# target has libraries among the host's.
find_program(STAGRA_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR}
  DOC "qemu-user's emulator of the target's processor")
if(NOT STAGRA_QEMU)
  message(FATAL_ERROR "No qemu-${CMAKE_SYSTEM_PROCESSOR} to run the tests with: install it "
    "(Debian: apt-get install qemu-user)")
endif()
# The sysroot's own libraries come first, the loader's C library among them: once multiarch has
# put the target's libc6 among the host's (zlib1g-dev:arm64 brings it), the loader would otherwise
# find that other build of the C library through the host's cache, and a program paired so crawls
# or hangs under qemu. Libraries that only multiarch installs are found after them.
set(library_path ${STAGRA_CROSS_SYSROOT}/lib)
if(STAGRA_CROSS_MULTIARCH_LIBRARIES)
  string(APPEND library_path :${STAGRA_CROSS_MULTIARCH_LIBRARIES})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${STAGRA_QEMU} -L ${STAGRA_CROSS_SYSROOT}
  -E LD_LIBRARY_PATH=${library_path})
