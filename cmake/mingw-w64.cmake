# Cross-building the Windows programs with Debian's MinGW-w64 in its win32
# thread model: the program has no threads, and the posix model's static
# threads library calls what Windows XP lacks (GetTickCount64), so that the
# programs would not load there. The unit tests take the posix model
# (QUENDRIL_MINGW_THREADS=posix), as GoogleTest needs std::mutex, which the
# win32 model's C++ library lacks. The toolchain file of each processor sets
# CMAKE_SYSTEM_PROCESSOR and includes this.
set(QUENDRIL_MINGW_THREADS win32 CACHE STRING "MinGW-w64 thread model: win32 or posix")
set(CMAKE_SYSTEM_NAME Windows)
set(QUENDRIL_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(QUENDRIL_COMPILER_SUFFIX -${QUENDRIL_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${QUENDRIL_TRIPLE}-windres)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
