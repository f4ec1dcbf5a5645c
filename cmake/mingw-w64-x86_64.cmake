# Cross-compiling tvn.exe for 64-bit Windows with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The compilers of the POSIX thread model (winpthreads, linked in
# statically): the face detector's library takes std::mutex, which the
# win32 model's libstdc++ lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A bare Windows system has none of the toolchain's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The runtime it links in (mingw-w64's, with gdtoa inside) and its licences.
set(TVN_RUNTIME_LICENCES mingw-w64 ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/mingw-w64.txt
                         gdtoa ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/gdtoa.txt)
