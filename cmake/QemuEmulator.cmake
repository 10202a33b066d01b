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
# Libraries installed by multiarch are found where the target's loader would not look.
set(library_path)
if(STAGRA_CROSS_MULTIARCH_LIBRARIES)
  set(library_path -E LD_LIBRARY_PATH=${STAGRA_CROSS_MULTIARCH_LIBRARIES})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${STAGRA_QEMU} -L ${STAGRA_CROSS_SYSROOT} ${library_path})
