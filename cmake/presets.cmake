# Where one preset's build finds another's files. Each build folder is stated
# once, as its preset's binaryDir in CMakePresets.json, and read from there;
# scripts take these paths from ctest's entries (scripts/run-contract.sh).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CMakePresets.json)

# tarnwick_preset_dir(PRESET VAR): VAR is the binaryDir of configure preset PRESET.
function(tarnwick_preset_dir preset var)
  file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json presets)
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL preset)
      string(JSON dir GET "${presets}" configurePresets ${i} binaryDir)
      string(REPLACE "\${sourceDir}" "${PROJECT_SOURCE_DIR}" dir "${dir}")
      set(${var} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CMakePresets.json has no configure preset \"${preset}\"")
endfunction()

tarnwick_preset_dir(windows TARNWICK_WINDOWS_BUILD)
tarnwick_preset_dir(windows-clang-cl TARNWICK_CLANG_CL_BUILD)
tarnwick_preset_dir(host TARNWICK_HOST_BUILD)

# The files that one build reads from another's.
set(TARNWICK_DLL ${TARNWICK_WINDOWS_BUILD}/Tarnwick.dll)        # built-files
set(TARNWICK_CLI ${TARNWICK_WINDOWS_BUILD}/tarnwick-cli.exe)    # built-files
set(TARNWICK_CLANG_CL_DLL ${TARNWICK_CLANG_CL_BUILD}/Tarnwick.dll)  # built-files; windows, which runs the Wine suite on it too
set(TARNWICK_MSI_DLL ${TARNWICK_WINDOWS_BUILD}/TarnwickMsi.dll)            # built-files
set(TARNWICK_CLANG_CL_MSI_DLL ${TARNWICK_CLANG_CL_BUILD}/TarnwickMsi.dll)  # built-files
set(TARNWICK_INNO_DLL ${TARNWICK_WINDOWS_BUILD}/TarnwickInno.dll)            # built-files
set(TARNWICK_CLANG_CL_INNO_DLL ${TARNWICK_CLANG_CL_BUILD}/TarnwickInno.dll)  # built-files
# The NSIS plug-in, both flavours from each toolchain; built-files.
set(TARNWICK_NSIS_DLLS ${TARNWICK_WINDOWS_BUILD}/plugins/x86-unicode/TarnwickNsis.dll
                       ${TARNWICK_WINDOWS_BUILD}/plugins/x86-ansi/TarnwickNsis.dll)
set(TARNWICK_CLANG_CL_NSIS_DLLS ${TARNWICK_CLANG_CL_BUILD}/plugins/x86-unicode/TarnwickNsis.dll
                                ${TARNWICK_CLANG_CL_BUILD}/plugins/x86-ansi/TarnwickNsis.dll)
# windows: the stand-in's side of the contract, which make test builds first.
set(TARNWICK_CONTRACT_HOST ${TARNWICK_HOST_BUILD}/tests/contract/tarnwick_contract_host)
