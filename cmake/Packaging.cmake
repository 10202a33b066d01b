# Release archives, made by `cpack --preset NAME` from a built tree: Stagra-X.Y.Z-SYSTEM-CPU, a
# .tar.gz for Linux, a .zip for Windows and macOS (CPU "universal"), and Stagra-X.Y.Z-page.zip for
# the page, each holding one folder of that name. The same commit packaged twice gives the same
# bytes: see ReproducibleArchive.cmake.

# Flat in the folder, so that the command finds the plug-in beside itself. A Windows archive is
# for the host alone: the DLL and the texts; so is a macOS one: the universal bundle, whole. The
# page's archive holds the self-contained page, which opens from disk in any browser.
if(STAGRA_MACOS)
  get_target_property(bundle StagraCHOP STAGRA_BUNDLE)
  install(DIRECTORY ${bundle} DESTINATION . USE_SOURCE_PERMISSIONS)
elseif(EMSCRIPTEN)
  install(FILES ${CMAKE_BINARY_DIR}/stagra.html DESTINATION .)
else()
  install(TARGETS StagraCHOP LIBRARY DESTINATION .)
endif()
if(NOT WIN32 AND NOT STAGRA_MACOS AND NOT EMSCRIPTEN)
  install(TARGETS stagra RUNTIME DESTINATION .)
endif()
install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)

string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
if(processor MATCHES "^(amd64|x64)$")
  set(processor x86_64)
endif()
if(STAGRA_MACOS)
  set(system macos)
  set(processor universal)
endif()
if(EMSCRIPTEN)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-page")
else()
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${system}-${processor}")
endif()
if(WIN32 OR STAGRA_MACOS OR EMSCRIPTEN)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ReproducibleArchive.cmake)
# Read by ReproducibleArchive.cmake: the commit whose date the archive's entries take.
set(CPACK_STAGRA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
