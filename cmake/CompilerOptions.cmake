# Options every target of the project is built with.

# The same inputs must give the same bits on every compiler and instruction set: no fused
# multiply-add contraction, no fast-math.
if(MSVC)
  add_compile_options(/fp:precise /W4 /permissive- /utf-8)
  if(STAGRA_WARNINGS_AS_ERRORS)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic)
  if(STAGRA_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
  endif()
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
