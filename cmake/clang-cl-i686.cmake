# Cross-build for 32-bit Windows with an MSVC-style toolchain: clang-cl 14 in
# MSVC mode and lld-link 16, over Debian's mingw-w64 headers. It stands in
# here for Visual Studio's cl and link; the flags are theirs.
# lld-link 14 writes an export table with ordinal base 0 and an empty slot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link-16)
set(CMAKE_AR /usr/lib/llvm-16/bin/llvm-lib)
set(CMAKE_RC_COMPILER /usr/lib/llvm-16/bin/llvm-rc)
set(CMAKE_MT /usr/lib/llvm-16/bin/llvm-mt)

# The mingw-w64 headers stand in for the Windows SDK's. In MSVC mode they need
# the target macro, and a GNU version so that _mingw.h keeps its attributes.
set(CMAKE_C_FLAGS_INIT "-imsvc /usr/share/mingw-w64/include -D_X86_ -fgnuc-version=4.2.1")
set(CMAKE_CXX_FLAGS_INIT "-imsvc /usr/share/mingw-w64/include -D_X86_ -fgnuc-version=4.2.1")

# There is no C runtime or SDK library to link a test program against, and
# the module names its own imports.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)

# Import libraries for advapi32 and kernel32 are made with llvm-dlltool from
# the short lists in platform/imports: lld-link under /SAFESEH refuses
# mingw's .a archives, and there is no SDK.
set(TARNWICK_OWN_IMPORT_LIBRARIES ON)
