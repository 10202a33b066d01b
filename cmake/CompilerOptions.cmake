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
