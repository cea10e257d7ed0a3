# tarnwick_import_libraries(TARGET FOLDER LIBRARY...): for the toolchains that
# bring no import libraries (clang-cl here), makes LIBRARY.lib from
# FOLDER/LIBRARY.def with llvm-dlltool and links TARGET against them; the
# others link the toolchain's own.
function(tarnwick_import_libraries target folder)
  if(NOT TARNWICK_OWN_IMPORT_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${ARGN})
    return()
  endif()
  if(NOT TARNWICK_LLVM_DLLTOOL)
    message(FATAL_ERROR "This toolchain needs llvm-dlltool for ${ARGN} "
                        "(scripts/install-deps.sh build installs it)")
  endif()
  set(output ${CMAKE_BINARY_DIR}/imports/${target})
  set(libraries)
  foreach(library ${ARGN})
    set(implib ${output}/${library}.lib)
    add_custom_command(OUTPUT ${implib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${output}
        COMMAND ${TARNWICK_LLVM_DLLTOOL} -m i386 -k -d ${folder}/${library}.def -l ${implib}
        DEPENDS ${folder}/${library}.def
        VERBATIM)
    list(APPEND libraries ${implib})
  endforeach()
  add_custom_target(${target}_imports DEPENDS ${libraries})
  add_dependencies(${target} ${target}_imports)
  target_link_libraries(${target} PRIVATE ${libraries})
endfunction()
