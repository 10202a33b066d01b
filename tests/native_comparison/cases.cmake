# The cases that a cross-build's stagra, run under its emulator, and a native build's stagra must
# answer with the same bytes: the same library code on another compiler, C runtime, loader or
# processor. Cooks print their values' bits (--bits), NaN payloads included, where decimals
# would print every NaN alike; the first case prints decimals, for the C runtime's number text. Included by a cross-build's test folder, which sets `native_stagra` (the native
# build's stagra) and `native_missing` (SKIP to skip the cases when it is missing; otherwise they
# fail).
set(native_comparison_dir ${CMAKE_CURRENT_LIST_DIR})

# native_case(NAME [FILE name] ARGS words...)
function(native_case name)
  cmake_parse_arguments(PARSE_ARGV 1 CASE "" "FILE" "ARGS")
  set(file)
  if(DEFINED CASE_FILE)
    set(file "-DFILE=${CASE_FILE}")
  endif()
  set(onMissing)
  if(native_missing STREQUAL "SKIP")
    set(onMissing -DSKIP_MISSING=ON)
  endif()
  add_test(NAME matches_native.${name}
    COMMAND ${CMAKE_COMMAND}
      -DNATIVE=${native_stagra}
      -DCROSS=$<TARGET_FILE:stagra>
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/work/${name}
      -DINPUTS=${native_comparison_dir}/inputs
      ${file} ${onMissing}
      -P ${native_comparison_dir}/compare_with_native.cmake -- ${CASE_ARGS})
  set_tests_properties(matches_native.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()

native_case(default ARGS cook --csv)
native_case(default_bits ARGS cook --bits)
native_case(clock_cooks ARGS cook --bits --cooks 97 --par Nsamples=257 --par Edge=0.3)
native_case(clock_near_its_end ARGS cook --bits --cooks 239 --par Nsamples=1000 --par Edge=3)
native_case(large_grid_one_channel ARGS cook --bits --par Nsamples=20000 --par Edge=0.01
  --input 0=0.123456789)
native_case(large_grid_multichannels ARGS cook --bits --par Nsamples=3000 --par Edge=7.5
  --par Outputformat=Multichannels --input 0=0.7071067811865476)
native_case(awkward_offsets_and_edges ARGS cook --bits --par Outputformat=Multichannels
  --input 0=0.61803398875 --input 1=awkward_offsets.txt --input 2=awkward_edges.txt)
native_case(awkward_phases ARGS cook --bits --cooks 5 --input 0=0.1,1e-45,-0,0.49999997
  --input 1=awkward_offsets.txt)
native_case(phase_not_a_number ARGS cook --bits --par Nsamples=4 --input 0=nan)
native_case(edge_parameter_extremes ARGS cook --bits --par Edge=1e-300 --par Nsamples=33
  --input 0=0.5 --input 2=1e30)
# Where NaNs meet: a NaN phase over NaN offsets; NaN offsets at phase 0 with infinite widths,
# whose rise is infinity times 0; and the NaN that an infinite width makes from numbers, which
# each processor makes in its own way.
native_case(nan_phase_over_nan_offsets ARGS cook --bits --par Edge=0.5
  "--input" "0=-nan(0x2345600000000)" "--input" "1=nan(0x1000000000000),-nan(0x20000000),nan"
  --input 2=0.5,1.5)
native_case(nan_offsets_at_phase_0_with_infinite_widths ARGS cook --bits --input 0=0
  "--input" "1=nan(0x1000000000000),-nan(0x20000000),-nan,0.5,1" --input 2=inf)
native_case(infinite_widths_make_nans ARGS cook --bits --par Edge=inf --par Nsamples=9
  --input 0=0.25)
native_case(table ARGS cook --par Nsamples=40 --input 0=0.9)
native_case(plot FILE plot.svg ARGS plot --steps 64 --par Outputformat=Multichannels
  --input 1=awkward_offsets.txt -o plot.svg)
native_case(info ARGS info)
