# Cross-build for 64-bit Windows with Debian's MinGW-w64: the posix threading flavour, which
# GoogleTest's std::thread and std::mutex need, and which links winpthreads into every exe.
# -DPW_MINGW_THREADS=win32 picks Debian's other flavour (g++-mingw-w64-x86-64-win32), which has
# no std::thread and no winpthreads: it builds the exe but not the e2e driver, and scripts/bench
# uses it to show how much of the exe the threading library is.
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

# Everything links statically, so each exe carries its own C++ runtime and winpthreads and a bare
# Windows needs nothing but its system DLLs to run it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
