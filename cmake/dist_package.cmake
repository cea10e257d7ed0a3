# Where make dist puts the package: TARNWICK_DIST_ZIP, named after the
# project's version. The root CMakeLists.txt includes this after project().
# `make dist` runs it first of all, as `cmake -P cmake/dist_package.cmake`,
# which removes the last package, so that a make dist that fails anywhere,
# its configure included, leaves none.
if(CMAKE_SCRIPT_MODE_FILE)
  # No project() here: the version is the one in the root CMakeLists.txt's project() line.
  get_filename_component(PROJECT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  file(STRINGS ${PROJECT_SOURCE_DIR}/CMakeLists.txt project_line REGEX "^project\\(Tarnwick ")
  if(NOT project_line MATCHES "^project\\(Tarnwick VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)[ )]")
    message(FATAL_ERROR "No project(Tarnwick VERSION x.y.z ...) line in "
                        "${PROJECT_SOURCE_DIR}/CMakeLists.txt to name the package after")
  endif()
  set(PROJECT_VERSION ${CMAKE_MATCH_1})
endif()

set(TARNWICK_DIST_DIR ${PROJECT_SOURCE_DIR}/build/dist)
set(TARNWICK_DIST_ZIP ${TARNWICK_DIST_DIR}/tarnwick-${PROJECT_VERSION}.zip)

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE ${TARNWICK_DIST_ZIP})
endif()
