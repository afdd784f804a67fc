# The .deb's documentation files beside README.md, in the build tree:
#   copyright      Debian's machine-readable copyright format 1.0, its
#                  licence text taken from LICENSE when configuring
#   changelog.gz   Debian's changelog format, made from NEWS.md by
#                  cmake/news-to-changelog.sh at every build (its newest
#                  entry is dated by the source's time), gzip -9n
# Included from cmake/install.cmake for the Debian layout.

# LICENSE: a title line, the copyright line, then the licence text, which
# the copyright file carries as a field's continuation lines (a space in
# front of each, " ." for an empty one).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(D88CUT_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
set(D88CUT_LICENSE_TEXT " ${licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# The changelog is made again at every build: its newest entry's date is the
# time of the last commit, which changes without NEWS.md changing.
add_custom_target(d88cut_changelog ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -DGZIP=${D88CUT_GZIP}
          -DOUTPUT=${PROJECT_BINARY_DIR}/changelog.gz
          -P ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/changelog.gz
  VERBATIM)
