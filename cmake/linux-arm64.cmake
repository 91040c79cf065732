# Cross-building for 64-bit ARM Linux (the Raspberry Pi 3, 4 and 5 under a
# 64-bit system) with Debian's g++-aarch64-linux-gnu; qemu-aarch64 runs the
# results on the building machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUENDRIL_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(QUENDRIL_DEB_ARCHITECTURE arm64)
