# Cross-building for 32-bit ARM Linux with Debian's armel toolchain
# (g++-arm-linux-gnueabi), whose code is ARMv5T with soft-float calls: the
# static programs run on every Raspberry Pi from the ARMv6 Pi 1 and Pi Zero
# on, under 32-bit and 64-bit Raspberry Pi OS alike, where an armhf build
# (ARMv7) dies on an illegal instruction on the ARMv6 ones. The program does
# next to no floating point, so the soft-float calls cost nothing that shows.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUENDRIL_TRIPLE arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
# The Pi 1 and Pi Zero's processor.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm1176)
# Labelled armhf, the architecture of 32-bit Raspberry Pi OS (and Debian's
# 32-bit ARM), so that dpkg installs it there: the programs are static and
# need nothing of the system's own libraries, whatever its float calling.
set(QUENDRIL_DEB_ARCHITECTURE armhf)
