# The time a build of this source stands for, in seconds since 1970 (the
# SOURCE_DATE_EPOCH convention): the packages take their file times and the
# changelog its newest date from it, so that two builds of one commit give
# the same bytes. It is, in this order:
#   - SOURCE_DATE_EPOCH from the environment, when set;
#   - the time recorded in cmake/source-date-epoch, which `git archive`
#     fills in with the commit's time (the source tarball);
#   - the time of the last commit, in a git checkout of this source.
# Empty when none of them is there.
function(d88cut_source_date_epoch sourceDir out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  set(recordFile "${sourceDir}/cmake/source-date-epoch")
  if(EXISTS "${recordFile}")
    file(READ "${recordFile}" recorded)
    string(STRIP "${recorded}" recorded)
    if(recorded MATCHES "^[0-9]+$")
      set(${out} "${recorded}" PARENT_SCOPE)
      return()
    endif()
  endif()
  d88cut_git_checkout(${sourceDir} git)
  if(git)
    execute_process(COMMAND "${git}" -C "${sourceDir}" log -1 --format=%ct
                    OUTPUT_VARIABLE committed OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND committed MATCHES "^[0-9]+$")
      set(${out} "${committed}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Sets `out` to git's path when `sourceDir` is the top of a git checkout, to
# "" otherwise: only a checkout of this very source counts, not a repository
# the source happens to be unpacked in.
function(d88cut_git_checkout sourceDir out)
  set(${out} "" PARENT_SCOPE)
  find_program(D88CUT_GIT git)
  if(NOT D88CUT_GIT)
    return()
  endif()
  execute_process(COMMAND "${D88CUT_GIT}" -C "${sourceDir}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE notRepository ERROR_QUIET)
  if(notRepository)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${sourceDir}" source)
  if(top STREQUAL source)
    set(${out} "${D88CUT_GIT}" PARENT_SCOPE)
  endif()
endfunction()
