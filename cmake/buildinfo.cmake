# BUILDINFO: the version, the commit and the epoch of a build, for the package
# and for tarnwick-cli --version. Like the epoch, it is taken when CMake
# configures, and `make` and `make dist` configure every time.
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
