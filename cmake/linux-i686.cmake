# Cross-building for 32-bit x86 Linux with Debian's i686 cross compiler
# (g++-i686-linux-gnu); the programs run on any i686 Linux and, natively, on
# the x86-64 machine that builds them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUENDRIL_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(QUENDRIL_DEB_ARCHITECTURE i386)
