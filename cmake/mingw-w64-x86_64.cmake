# Cross-builds Windows (x86-64) programs with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix-threads flavour of the compiler is used because GoogleTest needs
# std::thread; every executable is linked statically, so a .exe runs on a
# bare Windows (or wine) with no MinGW DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PKT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PKT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PKT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PKT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PKT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
