# Cross-builds for Windows x86-64 in the MSVC C++ ABI, the one Windows hosts are built in: clang
# in MSVC mode compiles, lld-link links. No MSVC, Windows SDK or MSVC standard library is used:
# the build is freestanding, the compiler's own headers alone, and links against import
# libraries made from the project's .def files of the system DLLs it calls.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
find_program(STAGRA_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
  DOC "Makes import libraries from .def files")
find_program(CMAKE_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)

# Without a C runtime nothing links by default, so the compiler checks build static libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No default libraries (neither the MSVC runtime's static parts nor the Windows SDK's import
# libraries exist here), no run-time library selection, no time stamps.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every target")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,/nodefaultlib -Wl,/brepro")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/WineEmulator.cmake)
