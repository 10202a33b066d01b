# Options every target of the project is built with.

if(MSVC)
  add_compile_options(/W4 /permissive- /utf-8)
  if(STAGRA_WARNINGS_AS_ERRORS)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra -Wpedantic)
  if(STAGRA_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
  endif()
endif()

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

# Sanitizers instrument every target alike, the plug-in included: a module loaded at run time
# shares the host program's sanitizer runtime, and a fault inside it is only seen if it is
# instrumented too.
set(STAGRA_SANITIZERS "" CACHE STRING "Sanitizers to build everything with: address,undefined or thread")
if(STAGRA_SANITIZERS)
  add_compile_options(-fsanitize=${STAGRA_SANITIZERS} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${STAGRA_SANITIZERS})
endif()

# The fuzz build gives every target libFuzzer's coverage, so that the fuzzers see into the
# plug-in they load.
option(STAGRA_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)
if(STAGRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
