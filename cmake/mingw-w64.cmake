# Cross-build for 64-bit Windows with Debian's MinGW-w64. Two threading flavours:
# -DPW_MINGW_THREADS=win32 (g++-mingw-w64-x86-64-win32, the mingw-win32 preset) builds the exe
# that ships: our threads are Win32's own, and that flavour links no winpthreads in. The default,
# posix, has the std::thread and std::mutex that GoogleTest and the e2e driver use, and links
# winpthreads into every exe; it builds the driver, its helper and the benchmarks (the mingw
# preset), which all run against the win32 flavour's exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

if(NOT PW_MINGW_THREADS)
  set(PW_MINGW_THREADS posix)
endif()
# try_compile projects read this file again; they must pick the same compilers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PW_MINGW_THREADS)

set(PW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PW_MINGW_TRIPLE}-gcc-${PW_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${PW_MINGW_TRIPLE}-g++-${PW_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${PW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links statically, so each exe carries its own C++ runtime (and, posix, winpthreads)
# and a bare Windows needs nothing but its system DLLs to run it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
