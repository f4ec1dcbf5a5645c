# The Linux release: tvn linked statically against musl (Debian's musl-tools
# and musl-dev), so that the one file runs on any x86-64 Linux and carries no
# glibc. The host's gcc and g++ compile against musl's headers, with GCC's own
# libstdc++ headers in front of them for C++, and link musl's start files and
# C library; every other library is compiled in from its sources (the
# TVN_*_SOURCE folders), none is taken from the host.
set(tvn_musl_lib /usr/lib/x86_64-linux-musl)
set(tvn_musl_include /usr/include/x86_64-linux-musl)
if(NOT EXISTS ${tvn_musl_lib}/libc.a OR NOT EXISTS ${tvn_musl_include}/stdlib.h)
  message(FATAL_ERROR "musl's C library is missing (${tvn_musl_lib}/libc.a): install Debian's musl-tools")
endif()
# Built as a cross build (the tool alone), for another C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE tvn_gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE tvn_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
# No standard include folder (-nostdinc): musl's headers, then GCC's own
# (stddef.h, the intrinsics); for C++ the libstdc++ folders come first, so
# that its <cstdlib> and the like find musl's <stdlib.h> after them.
# libstdc++'s configuration header was made for glibc and asks
# __GLIBC_PREREQ, which musl does not define: no glibc, so 0.
set(tvn_c_includes -nostdinc -isystem ${tvn_musl_include} -isystem ${tvn_gcc_include})
set(tvn_cxx_includes
    -isystem /usr/include/c++/${tvn_gcc_major}
    -isystem /usr/include/x86_64-linux-gnu/c++/${tvn_gcc_major}
    -isystem /usr/include/c++/${tvn_gcc_major}/backward)
list(JOIN tvn_c_includes " " tvn_c_includes)
list(JOIN tvn_cxx_includes " " tvn_cxx_includes)
# -B puts musl's folder first where the driver looks for the start files
# (crt1.o, crti.o, crtn.o) and the libraries (libc.a, libm.a); GCC's own
# (crtbeginT.o, libgcc, libstdc++) are found after it as usual. The compile
# flags are on the link line too.
set(CMAKE_C_FLAGS_INIT "-B${tvn_musl_lib}/ ${tvn_c_includes}")
# The glibc names libstdc++'s stream and locale headers use, declared for
# musl (cmake/musl-libstdc++.h; src/platform/musl_runtime.cpp supplies those
# its archives call).
set(CMAKE_CXX_FLAGS_INIT "-B${tvn_musl_lib}/ ${tvn_cxx_includes} ${tvn_c_includes} \"-D__GLIBC_PREREQ(major,minor)=0\" -include ${CMAKE_CURRENT_LIST_DIR}/musl-libstdc++.h")
set(TVN_MUSL_RUNTIME ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Nothing of the host's (glibc's) libraries or headers is looked for.
set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C library linked in, and its licence.
set(TVN_RUNTIME_LICENCES musl ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/musl.txt)
