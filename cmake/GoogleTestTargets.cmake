# Provides GTest::gtest and GTest::gtest_main to the test suites: the system's package for a native
# build; for a cross-build no package serves the target, so GoogleTest is built from source.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(STAGRA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources built for the target of a cross-build")
if(NOT EXISTS ${STAGRA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${STAGRA_GOOGLETEST_SOURCE_DIR}: install them "
    "(Debian: apt-get install googletest) or set STAGRA_GOOGLETEST_SOURCE_DIR")
endif()

set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${STAGRA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
  SYSTEM)
# GoogleTest keeps its own flags; ours (warnings as errors among them) are for our code.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")

# Listing a suite's tests runs it under the emulator: do that when the tests run, so that a build
# needs no emulator and pays for no start of one.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
