# Makes the .deb's changelog.gz from NEWS.md:
#   cmake -DSOURCE_DIR=... -DVERSION=1.1.0 -DMAINTAINER="Name <address>"
#         -DGZIP=/bin/gzip -DOUTPUT=.../changelog.gz -P debian-changelog.cmake
# The coming version's entry is dated by the source's time (see
# source-date-epoch.cmake), or by the time of the build where the source
# records none. OUTPUT is replaced only when its bytes change.
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)
d88cut_source_date_epoch(${SOURCE_DIR} epoch)
if(epoch STREQUAL "")
  string(TIMESTAMP epoch "%s" UTC)
endif()
execute_process(
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/news-to-changelog.sh ${SOURCE_DIR}/NEWS.md d88cut
          ${VERSION} "${MAINTAINER}" ${epoch}
  COMMAND ${GZIP} -9n
  OUTPUT_FILE ${OUTPUT}.new
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "changelog.gz not made from NEWS.md")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
