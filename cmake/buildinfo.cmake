# The epoch and BUILDINFO of a build, both taken when CMake configures; `make`
# and `make dist` configure every time.
#
# Time stamps in the built files come from SOURCE_DATE_EPOCH, or else from
# the last commit, never from the clock: a release rebuilds byte for byte.
# An empty SOURCE_DATE_EPOCH counts as unset; one that is no number stops.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(TARNWICK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT TARNWICK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a whole "
                        "number of seconds since 1970")
  endif()
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE TARNWICK_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT TARNWICK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No SOURCE_DATE_EPOCH and no git history: time stamps are 0")
  set(TARNWICK_SOURCE_DATE_EPOCH 0)
endif()
if(NOT MSVC)
  # GNU ld writes the PE time stamp from SOURCE_DATE_EPOCH.
  foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER
        ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TARNWICK_SOURCE_DATE_EPOCH})
  endforeach()
endif()

# BUILDINFO: the version, the commit and the epoch of a build, for the package
# and for tarnwick-cli --version.
#
# The commit is "unknown" outside a git checkout of this tree, and carries
# "-modified" when the tree holds changes or files that the commit doesn't:
# such a build can't be remade from the commit alone.
find_package(Git QUIET)
set(TARNWICK_COMMIT unknown)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE git_result OUTPUT_VARIABLE git_output
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_result EQUAL 0 AND git_output MATCHES "^([^\n]+)\n([0-9a-f]+)$")
    set(git_commit ${CMAKE_MATCH_2})
    file(REAL_PATH "${CMAKE_MATCH_1}" git_top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
    # A source tree unpacked inside some other checkout is not that checkout's commit.
    if(git_top STREQUAL source_top)
      execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks status --porcelain
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      RESULT_VARIABLE git_result OUTPUT_VARIABLE git_changes ERROR_QUIET)
      if(NOT git_result EQUAL 0)
        set(TARNWICK_COMMIT unknown)
      elseif(git_changes STREQUAL "")
        set(TARNWICK_COMMIT ${git_commit})
      else()
        set(TARNWICK_COMMIT ${git_commit}-modified)
      endif()
    endif()
  endif()
endif()
if(TARNWICK_COMMIT STREQUAL "unknown")
  message(STATUS "Not a git checkout of this tree: BUILDINFO names no commit")
endif()

# Rewritten only when it changes, so that an unchanged build installs nothing new.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/BUILDINFO NEWLINE_STYLE UNIX @ONLY CONTENT
"version: ${PROJECT_VERSION}
commit: ${TARNWICK_COMMIT}
epoch: ${TARNWICK_SOURCE_DATE_EPOCH}
")
