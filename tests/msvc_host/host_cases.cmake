# The cases every test host of another ABI is held to, byte for byte against the native host:
# each calls native_case(NAME MODE [ARGUMENT...]), which the including file defines. A `|` in an
# argument stands for the `;` between input channels, which CMake would split on.
native_case(layouts layouts)
native_case(report report)
native_case(default cook)
native_case(clock_before_its_wrap cook --cooks 239 --par Nsamples=1000 --par Edge=3)
native_case(clock_at_its_wrap cook --cooks 240 --par Nsamples=33)
native_case(clock_past_its_wrap cook --cooks 250 --par Nsamples=257 --par Edge=0.3
  --par Outputformat=Multichannels)
native_case(large_grid_one_channel cook --par Nsamples=20000 --par Edge=0.01 --input 0=0.123456789)
native_case(large_grid_multichannels cook --par Nsamples=3000 --par Edge=7.5
  --par Outputformat=Multichannels --input 0=0.7071067811865476)
set(awkwardOffsets "1=0.1,0.33333333333333333,-0,inf,7e-1|1e-45,1.17549435e-38,2.5,-inf,3.4028235e38|0.99999994,1.0000001,0.5000000000000001,nan,0.2999999999999999889")
set(awkwardEdges "2=1e-30,1.52587890625e-05,1.5258789e-05,0.001,0.7,3,1e6,3.4028235e38,nan")
native_case(awkward_offsets_one_channel cook --input 0=0.61803398875 --input ${awkwardOffsets})
native_case(awkward_offsets_and_edges cook --par Outputformat=Multichannels --input 0=0.61803398875
  --input ${awkwardOffsets} --input ${awkwardEdges})
native_case(edge_grid cook --input 0=0.3 --input 1=0.9,0.5,0.1,0.7|0.2,0.4,0.6,0.8
  --input 2=0.5,1,2,4|8,0.25,0.125,3)
native_case(lone_edge_width cook --par Nsamples=17 --input 0=0.45 --input 2=0.0625)
native_case(awkward_phases cook --cooks 5 --input 0=0.1,1e-45,-0,0.49999997 --input ${awkwardOffsets})
native_case(phase_not_a_number cook --par Nsamples=4 --input 0=nan)
native_case(edge_parameter_extremes cook --par Edge=1e-300 --par Nsamples=33 --input 0=0.5
  --input 2=1e30)
native_case(lone_element cook --par Nsamples=1 --input 0=0.5)
native_case(no_elements cook --par Nsamples=0)
