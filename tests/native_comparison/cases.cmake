# The cases that a cross-build's stagra, run under its emulator, and a native build's stagra must
# answer with the same bytes: the same library code on another compiler, C runtime, loader or
# processor. Included by a cross-build's test folder, which sets `nativeBin` to the `bin/` folder
# of its native reference (stagra_native_reference).
set(native_comparison_dir ${CMAKE_CURRENT_LIST_DIR})

# native_case(NAME [FILE name] ARGS words...)
function(native_case name)
  cmake_parse_arguments(PARSE_ARGV 1 CASE "" "FILE" "ARGS")
  set(file)
  if(DEFINED CASE_FILE)
    set(file "-DFILE=${CASE_FILE}")
  endif()
  add_test(NAME matches_native.${name}
    COMMAND ${CMAKE_COMMAND}
      -DNATIVE=${nativeBin}/stagra
      -DCROSS=$<TARGET_FILE:stagra>
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/work/${name}
      -DINPUTS=${native_comparison_dir}/inputs
      ${file}
      -P ${native_comparison_dir}/compare_with_native.cmake -- ${CASE_ARGS})
endfunction()

native_case(default ARGS cook --csv)
native_case(clock_cooks ARGS cook --csv --cooks 97 --par Nsamples=257 --par Edge=0.3)
native_case(clock_near_its_end ARGS cook --csv --cooks 239 --par Nsamples=1000 --par Edge=3)
native_case(large_grid_one_channel ARGS cook --csv --par Nsamples=20000 --par Edge=0.01
  --input 0=0.123456789)
native_case(large_grid_multichannels ARGS cook --csv --par Nsamples=3000 --par Edge=7.5
  --par Outputformat=Multichannels --input 0=0.7071067811865476)
native_case(awkward_offsets_and_edges ARGS cook --csv --par Outputformat=Multichannels
  --input 0=0.61803398875 --input 1=awkward_offsets.txt --input 2=awkward_edges.txt)
native_case(awkward_phases ARGS cook --csv --cooks 5 --input 0=0.1,1e-45,-0,0.49999997
  --input 1=awkward_offsets.txt)
native_case(phase_not_a_number ARGS cook --csv --par Nsamples=4 --input 0=nan)
native_case(edge_parameter_extremes ARGS cook --csv --par Edge=1e-300 --par Nsamples=33
  --input 0=0.5 --input 2=1e30)
native_case(table ARGS cook --par Nsamples=40 --input 0=0.9)
native_case(plot FILE plot.svg ARGS plot --steps 64 --par Outputformat=Multichannels
  --input 1=awkward_offsets.txt -o plot.svg)
native_case(info ARGS info)
