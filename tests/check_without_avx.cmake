# Runs the plug-in tests under qemu-user as a CPU without AVX (Westmere), after making sure that the
# emulated CPU really lacks what the AVX2 kernel body needs.
#   cmake -DQEMU=qemu-x86_64 -DPROBE=cpu_without_avx -DTESTS=plugin_tests -P check_without_avx.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${QEMU} -cpu Westmere ${PROBE} OUTPUT_VARIABLE features RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the emulated CPU has what the AVX2 body needs: ${features}")
endif()
execute_process(COMMAND ${QEMU} -cpu Westmere ${TESTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the plug-in tests failed on an emulated CPU without AVX (${features})")
endif()
