# An optimised build holds no path of the machine it was built on, so the same commit built in two
# folders or two clones gives the same files (what __FILE__ and debug information would record is
# made relative to the source folder). Unoptimised builds keep real paths for their debuggers.
if(NOT MSVC)
  add_compile_options($<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
endif()
