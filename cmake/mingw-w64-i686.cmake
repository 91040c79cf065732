# Cross-building the Windows programs with Debian's MinGW-w64 in its win32
# thread model: the program has no threads, and the posix model's static
# threads library calls what Windows XP lacks (GetTickCount64), so that the
# programs would not load there. The unit tests take the posix model
# (QUENDRIL_MINGW_THREADS=posix), as GoogleTest needs std::mutex, which the
# win32 model's C++ library lacks.
set(QUENDRIL_MINGW_THREADS win32 CACHE STRING "MinGW-w64 thread model: win32 or posix")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${QUENDRIL_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${QUENDRIL_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
