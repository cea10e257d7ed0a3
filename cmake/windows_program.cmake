# tarnwick_windows_program(NAME SOURCE...): a 32-bit Windows program of ours
# that runs beside Tarnwick.dll in the build folder and loads it from there.
# It is built after the module, knows it from the public header, carries our
# warnings, and links the mingw runtime in, so that Wine needs no other DLL.
function(tarnwick_windows_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/registry)
  target_link_libraries(${name} PRIVATE tarnwick_warnings)
  target_link_options(${name} PRIVATE -static)
  add_dependencies(${name} Tarnwick)
endfunction()
