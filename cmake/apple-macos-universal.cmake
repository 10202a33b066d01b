# The macOS bundle, built on Linux without Apple's SDK: clang compiles each slice for its Apple
# target, ld64.lld links it as a bundle against the project's own text stubs in macos/, and
# llvm-lipo joins the arm64 and x86_64 slices into one file. The build itself runs on Linux, so
# the test loader and its hosts are Linux programs, built by the same clang.

find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
find_program(STAGRA_MACOS_LINKER NAMES ld64.lld-14 ld64.lld REQUIRED
  DOC "Links a Mach-O slice (Debian: package lld)")
find_program(STAGRA_LIPO NAMES llvm-lipo-14 llvm-lipo REQUIRED
  DOC "Joins the slices into a universal file (Debian: package llvm)")
find_program(CMAKE_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm-14 llvm-nm REQUIRED)

set(STAGRA_MACOS ON)
# The oldest macOS the bundle loads on: the first with Apple silicon.
set(STAGRA_MACOS_MINIMUM 11.0)
