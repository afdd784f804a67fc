# Read by CPack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# Every package is made with SOURCE_DATE_EPOCH set, for its file times:
# when the environment does not set it, it is the source's time (see
# source-date-epoch.cmake), so that two builds of one commit give the same
# bytes.
#
# The source package packs the files git tracks at the commit checked out,
# taken by `git archive` (which also records the commit's time in
# cmake/source-date-epoch), instead of the whole source tree.
include(${CPACK_D88CUT_SOURCE_DIR}/cmake/source-date-epoch.cmake)
d88cut_source_date_epoch(${CPACK_D88CUT_SOURCE_DIR} epoch)
if(epoch STREQUAL "")
  message(WARNING "The packages take the time of this build: the source records no time of its own")
elseif(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# Only the source package's configuration names directories to pack.
if(NOT CPACK_INSTALLED_DIRECTORIES)
  return()
endif()
d88cut_git_checkout(${CPACK_D88CUT_SOURCE_DIR} git)
if(NOT git)
  # No checkout: the source tree less what CPACK_SOURCE_IGNORE_FILES names,
  # less the build trees, packages and repository at its top, and less the
  # build tree this package is made from, wherever it is. The patterns are
  # matched against whole paths, so they are anchored at those directories.
  function(d88cut_path_pattern path out)
    string(REGEX REPLACE "([][.*+?^$(){}|\\])" "\\\\\\1" escaped "${path}")
    set(${out} "^${escaped}" PARENT_SCOPE)
  endfunction()
  d88cut_path_pattern(${CPACK_D88CUT_SOURCE_DIR} source)
  d88cut_path_pattern(${CPACK_D88CUT_BINARY_DIR} binary)
  list(APPEND CPACK_IGNORE_FILES "${source}/(\\.git|build|build-[^/]*|dist|_CPack_Packages)(/|$)"
                                 "${binary}(/|$)")
  return()
endif()

execute_process(COMMAND ${git} -C ${CPACK_D88CUT_SOURCE_DIR} status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changed)
if(changed)
  message(WARNING "The source package holds the last commit, not the changes made since:\n${changed}")
endif()
set(staging ${CPACK_D88CUT_BINARY_DIR}/source-package)
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging}/tree)
execute_process(COMMAND ${git} -C ${CPACK_D88CUT_SOURCE_DIR} archive --format=tar
                        -o ${staging}/tracked.tar HEAD
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "git archive could not take the tracked files")
endif()
file(ARCHIVE_EXTRACT INPUT ${staging}/tracked.tar DESTINATION ${staging}/tree)
set(CPACK_INSTALLED_DIRECTORIES ${staging}/tree /)
set(CPACK_IGNORE_FILES "")
