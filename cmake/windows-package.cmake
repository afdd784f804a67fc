# The Windows zip of a release: the executable cross-built with MinGW-w64
# in a build tree of its own (cmake/cross-build.cmake), packed by CPack
# with README.txt and LICENSE.txt, and copied to D88CUT_DIST_DIR beside the
# native packages.
include(${CMAKE_CURRENT_LIST_DIR}/cross-build.cmake)
d88cut_windows_build(d88cut_windows_zip ${PROJECT_BINARY_DIR}/windows-package
  CMAKE_ARGS -DD88CUT_DIST_DIR=${D88CUT_DIST_DIR}
  INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} --config <BINARY_DIR>/CPackConfig.cmake)
