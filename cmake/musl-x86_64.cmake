# The Linux release: tvn linked statically against musl (Debian's musl-tools
# and musl-dev), so that the one file runs on any x86-64 Linux and carries no
# glibc. The host's gcc and g++ compile against musl's headers (through
# musl-gcc.specs, as musl-gcc does) with GCC's own libstdc++ headers in front
# of them for C++; every other library is compiled in from its sources (the
# TVN_*_SOURCE folders), none is taken from the host.
set(tvn_musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${tvn_musl_specs})
  message(FATAL_ERROR "${tvn_musl_specs} is missing: install Debian's musl-tools")
endif()
# Built as a cross build (the tool alone), for another C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE tvn_gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
# The specs drop every standard include folder (-nostdinc); for C++ the
# libstdc++ folders come back first, so that its <cstdlib> and the like find
# musl's <stdlib.h> after them. libstdc++'s configuration header was made for
# glibc and asks __GLIBC_PREREQ, which musl does not define: no glibc, so 0.
set(tvn_cxx_includes
    -isystem /usr/include/c++/${tvn_gcc_major}
    -isystem /usr/include/x86_64-linux-gnu/c++/${tvn_gcc_major}
    -isystem /usr/include/c++/${tvn_gcc_major}/backward)
list(JOIN tvn_cxx_includes " " tvn_cxx_includes)
set(CMAKE_C_FLAGS_INIT "-specs=${tvn_musl_specs}")
set(CMAKE_CXX_FLAGS_INIT "-specs=${tvn_musl_specs} -nostdinc++ ${tvn_cxx_includes} \"-D__GLIBC_PREREQ(major,minor)=0\"")
# (the compile flags are on the link line too, the specs with them)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Nothing of the host's (glibc's) libraries or headers is looked for.
set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C library linked in, and its licence.
set(TVN_RUNTIME_LICENCES musl ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/musl.txt)
