# The web page of a release: built with emscripten in a build tree of its
# own (cmake/cross-build.cmake) and copied to D88CUT_DIST_DIR beside the
# other packages as d88cut-VERSION.html, which SHA256SUMS then lists
# (cmake/dist-checksums.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/cross-build.cmake)
d88cut_web_build(d88cut_web_page ${PROJECT_BINARY_DIR}/web-package
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/d88cut.html
                  ${D88CUT_DIST_DIR}/d88cut-${PROJECT_VERSION}.html
          COMMAND ${CMAKE_COMMAND} -DDIST_DIR=${D88CUT_DIST_DIR} -DVERSION=${PROJECT_VERSION}
                  -P ${CMAKE_CURRENT_LIST_DIR}/dist-checksums.cmake)
