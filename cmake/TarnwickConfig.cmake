# find_package(Tarnwick CONFIG) gives the imported target Tarnwick::Tarnwick:
# Tarnwick.dll, its import library and the folder of tarnwick.h. The files
# are found relative to this one, so an unpacked release works wherever it is.
get_filename_component(_tarnwick_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Tarnwick::Tarnwick)
  add_library(Tarnwick::Tarnwick SHARED IMPORTED)
  # MSVC-style linkers take the short-import library, mingw its own archive.
  if(MSVC)
    set(_tarnwick_implib "${_tarnwick_prefix}/lib/Tarnwick.lib")
  else()
    set(_tarnwick_implib "${_tarnwick_prefix}/lib/libTarnwick.dll.a")
  endif()
  set_target_properties(Tarnwick::Tarnwick PROPERTIES
      IMPORTED_LOCATION "${_tarnwick_prefix}/bin/Tarnwick.dll"
      IMPORTED_IMPLIB "${_tarnwick_implib}"
      INTERFACE_INCLUDE_DIRECTORIES "${_tarnwick_prefix}/include")
  unset(_tarnwick_implib)
endif()

unset(_tarnwick_prefix)
