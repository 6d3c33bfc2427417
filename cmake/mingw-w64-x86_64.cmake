# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads variant:
# the win32 variant has no std::mutex, which GoogleTest needs). Symbols: DWARF.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_OBJCOPY ${TOOLCHAIN_PREFIX}-objcopy)
