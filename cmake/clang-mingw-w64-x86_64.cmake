# Cross-compiling for 64-bit Windows with Debian's clang and lld, against the very headers,
# runtime and libstdc++ the MinGW-w64 GCC build uses (its posix threads variant), so both
# compilers build the same program. Symbols: CodeView, in a PDB beside each program.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_C_COMPILER   clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET   ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_AR      llvm-ar-14)
set(CMAKE_RANLIB  llvm-ranlib-14)
set(CMAKE_OBJCOPY llvm-objcopy-14)

# GCC's own folder for this target (.../gcc/x86_64-w64-mingw32/12-posix): libstdc++, libgcc
# and their headers. Asked of the posix GCC, so the GCC build and this one take the same.
execute_process(COMMAND ${TOOLCHAIN_PREFIX}-g++-posix -print-file-name=libstdc++.a
                OUTPUT_VARIABLE _tavilo_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _tavilo_result)
if(NOT _tavilo_result EQUAL 0 OR NOT IS_ABSOLUTE "${_tavilo_libstdcxx}")
  message(FATAL_ERROR "${TOOLCHAIN_PREFIX}-g++-posix does not name its libstdc++.a")
endif()
get_filename_component(_tavilo_gcc_dir ${_tavilo_libstdcxx} DIRECTORY)

# The sysroot gives the MinGW-w64 headers and libraries and nothing of the host's
# (/usr/include, /usr/lib); -nostdinc++ drops clang's guesses for the C++ headers, and
# libstdc++'s are named instead.
set(_tavilo_cxx_headers
    "-nostdinc++ -isystem ${_tavilo_gcc_dir}/include/c++"
    "-isystem ${_tavilo_gcc_dir}/include/c++/${TOOLCHAIN_PREFIX}"
    "-isystem ${_tavilo_gcc_dir}/include/c++/backward")
string(JOIN " " _tavilo_cxx_headers ${_tavilo_cxx_headers})
set(CMAKE_C_FLAGS_INIT   "--sysroot=/usr/${TOOLCHAIN_PREFIX} -gcodeview")
set(CMAKE_CXX_FLAGS_INIT "--sysroot=/usr/${TOOLCHAIN_PREFIX} ${_tavilo_cxx_headers} -gcodeview")
# lld links; GCC's folder comes first for libstdc++, libgcc and libgcc_eh. A static
# libstdc++ with posix threads needs winpthreads, which clang's driver does not add itself.
# (The compiler's own flags reach the link too, where clang would warn that they go unused.)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--sysroot=/usr/${TOOLCHAIN_PREFIX} -fuse-ld=lld\
 -L${_tavilo_gcc_dir} -lpthread -Wno-unused-command-line-argument")
endforeach()
