# What every cross toolchain file of the project shares: Debian's cross
# compilers for QUENDRIL_TRIPLE (with the suffix QUENDRIL_COMPILER_SUFFIX
# where the compiler's name has one) and their libraries and headers, found
# in the triple's own root only.
set(CMAKE_C_COMPILER ${QUENDRIL_TRIPLE}-gcc${QUENDRIL_COMPILER_SUFFIX})
set(CMAKE_CXX_COMPILER ${QUENDRIL_TRIPLE}-g++${QUENDRIL_COMPILER_SUFFIX})
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRIL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
