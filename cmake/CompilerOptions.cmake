# The options the project's own targets are built with, as two interface targets that each of
# them links: nothing here is set globally, so sources built from elsewhere (GoogleTest in a
# cross-build) keep their own.

# Every target that computes or checks output bits links this: the same inputs must give the
# same bits on every compiler and instruction set, so nothing is fused into a multiply-add (GCC
# fuses by default where the target has FMA, clang within an expression, in MSVC mode too) and
# nothing is built with fast-math.
add_library(exact_float INTERFACE)
if(MSVC)
  target_compile_options(exact_float INTERFACE /fp:precise)
else()
  target_compile_options(exact_float INTERFACE -ffp-contract=off -fno-fast-math)
endif()

# Warnings, and the instrumentation of the sanitizer and fuzz builds.
add_library(project_options INTERFACE)
if(MSVC)
  target_compile_options(project_options INTERFACE /W4 /permissive- /utf-8
    $<$<BOOL:${STAGRA_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${STAGRA_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

# C++ exceptions are off by default in emscripten; the reference host and the text format report
# failures by throwing them, which the page catches and shows.
if(EMSCRIPTEN)
  target_compile_options(project_options INTERFACE -fexceptions)
  target_link_options(project_options INTERFACE -fexceptions)
endif()

# An optimised build holds no path of the machine it was built on, so the same commit built in two
# folders or two clones gives the same files (what __FILE__ and debug information would record is
# made relative to the source folder). Unoptimised builds keep real paths for their debuggers.
if(NOT MSVC)
  target_compile_options(project_options INTERFACE
    $<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
endif()

# Sanitizers instrument every target of ours alike, the plug-in included: a module loaded at run
# time shares the host program's sanitizer runtime, and a fault inside it is only seen if it is
# instrumented too.
set(STAGRA_SANITIZERS "" CACHE STRING "Sanitizers to build everything with: address,undefined or thread")
if(STAGRA_SANITIZERS)
  target_compile_options(project_options INTERFACE -fsanitize=${STAGRA_SANITIZERS}
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=${STAGRA_SANITIZERS})
endif()

# The fuzz build gives every target libFuzzer's coverage, so that the fuzzers see into the
# plug-in they load.
option(STAGRA_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(STAGRA_FUZZ)
  target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
