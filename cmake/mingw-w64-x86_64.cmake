# Cross build for 64-bit Windows hosts with Debian's MinGW-w64 (packages mingw-w64, g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KF_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix flavour: std::mutex and std::call_once need its thread model.
set(CMAKE_C_COMPILER ${KF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KF_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go inside every binary, so the plug-in is one DLL with nothing
# beside it and the test programs run under Wine without MinGW's runtime DLLs on the path.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
# Hosts need no symbol table: a release DLL without it is half the size.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT -s)
