# What a release holds, as `cmake --install` writes it and `make dist` packs
# it: the tree in the README's "The release package", which dist_package holds
# the package to.
include(CMakePackageConfigHelpers)

# A short-import library that MSVC-style linkers take: the symbols carry the
# cdecl underscore and import the undecorated names of the .def. lld-link
# under /SAFESEH refuses mingw's .dll.a, so those hosts need this one.
set(TARNWICK_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/Tarnwick.lib)
if(TARNWICK_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${TARNWICK_MSVC_IMPLIB}
      COMMAND ${TARNWICK_LLVM_DLLTOOL} -m i386 -D Tarnwick.dll
              -d ${PROJECT_SOURCE_DIR}/module/Tarnwick.def -l ${TARNWICK_MSVC_IMPLIB}
      DEPENDS ${PROJECT_SOURCE_DIR}/module/Tarnwick.def
      COMMENT "Making Tarnwick.lib for MSVC-style linkers"
      VERBATIM)
  add_custom_target(Tarnwick_msvc_implib ALL DEPENDS ${TARNWICK_MSVC_IMPLIB})
else()
  message(STATUS "No llvm-dlltool: Tarnwick.lib is not made, and cmake --install refuses "
                 "(scripts/install-deps.sh build installs it)")
  # Refuse before anything is written: a tree without Tarnwick.lib is not the package.
  install(CODE "message(FATAL_ERROR \"Tarnwick.lib was not made: there was no llvm-dlltool \"
                \"when CMake configured. Install llvm-16 and configure again.\")")
endif()

# Everything that `cmake --install` writes: `make` builds this, make dist packs it.
add_custom_target(package_files)
add_dependencies(package_files Tarnwick TarnwickMsi TarnwickNsis_unicode TarnwickNsis_ansi TarnwickInno
    tarnwick-cli)
if(TARNWICK_LLVM_DLLTOOL)
  add_dependencies(package_files Tarnwick_msvc_implib)
endif()

write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarnwickConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)

install(TARGETS Tarnwick RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(TARGETS tarnwick-cli RUNTIME DESTINATION bin)
# Windows Installer's custom actions, the step that adds a package's rows, and
# the one that makes the rows from a 64-bit WiX source (it imports the first).
install(FILES $<TARGET_FILE:TarnwickMsi> ${PROJECT_SOURCE_DIR}/msi/tarnwick-msi-rows.py
              ${PROJECT_SOURCE_DIR}/msi/tarnwick-msi-from-wix.py DESTINATION bin)
# Inno Setup's face of the engine core, beside Tarnwick.dll: include/Tarnwick.iss
# looks in ..\bin.
install(FILES $<TARGET_FILE:TarnwickInno> DESTINATION bin)
# The NSIS plug-in in both flavours, in the folders that !addplugindir takes,
# beside include/: include/Tarnwick.nsh looks in ..\plugins first.
install(FILES $<TARGET_FILE:TarnwickNsis_unicode> DESTINATION plugins/x86-unicode)
install(FILES $<TARGET_FILE:TarnwickNsis_ansi> DESTINATION plugins/x86-ansi)
install(FILES ${PROJECT_SOURCE_DIR}/registry/tarnwick.h DESTINATION include)
# The engine includes beside the header, so that a template finds them at
# ../../include in the package as in a clone.
install(FILES ${PROJECT_SOURCE_DIR}/include/Tarnwick.nsh ${PROJECT_SOURCE_DIR}/include/Tarnwick.iss
              ${PROJECT_SOURCE_DIR}/include/Tarnwick.wxi
        DESTINATION include)
if(TARNWICK_LLVM_DLLTOOL)
  install(FILES ${TARNWICK_MSVC_IMPLIB} DESTINATION lib)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TarnwickConfig.cmake
              ${CMAKE_BINARY_DIR}/TarnwickConfigVersion.cmake
        DESTINATION lib/cmake/Tarnwick)
# The toolchain file that the CMake command line of docs/reference.md names.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake DESTINATION cmake)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
# What the README links to: the docs, and the installer templates to copy.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples
        FILES_MATCHING PATTERN "*.nsi" PATTERN "*.iss" PATTERN "*.wxs" PATTERN "*.xml" PATTERN "*.txt")
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_BINARY_DIR}/BUILDINFO DESTINATION .)
# The checksums are written where the files went: under DESTDIR when it is set.
install(CODE "execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/write-checksums.sh \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" COMMAND_ERROR_IS_FATAL ANY)")

# make dist: the installed tree, signed when asked, checksummed and zipped.
add_custom_target(dist
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-dist.sh ${PROJECT_VERSION} ${TARNWICK_DIST_DIR}
            ${CMAKE_BINARY_DIR} ${TARNWICK_SOURCE_DATE_EPOCH}
    VERBATIM)
add_dependencies(dist package_files)
