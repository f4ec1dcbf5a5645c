# libjpeg-turbo built from its sources in TVN_LIBJPEG_SOURCE (Debian's source
# package, fetched when the folder is empty): the decoder half of the 8-bit
# library, configured as Debian configures its own (libjpeg 6.2 interface,
# arithmetic decoding), without the assembly: its C code decodes the same
# pixels as the SIMD code the system's library uses for the exact transform.
tvn_get_source(libjpeg-turbo ${TVN_LIBJPEG_SOURCE} jdapimin.c)
enable_language(C)
file(STRINGS ${TVN_LIBJPEG_SOURCE}/CMakeLists.txt version_line REGEX "^set\\(VERSION [0-9.]+\\)")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" VERSION "${version_line}")
string(REPLACE "." ";" version_parts ${VERSION})
list(GET version_parts 0 version_major)
list(GET version_parts 1 version_minor)
list(GET version_parts 2 version_revision)
math(EXPR LIBJPEG_TURBO_VERSION_NUMBER "${version_major} * 1000000 + ${version_minor} * 1000 + ${version_revision}")
set(JPEG_LIB_VERSION 62)
set(BITS_IN_JSAMPLE 8)
set(D_ARITH_CODING_SUPPORTED 1)
set(MEM_SRCDST_SUPPORTED 1)
set(BUILD "tvn")
set(INLINE "inline __attribute__((always_inline))")
set(THREAD_LOCAL "")
set(CMAKE_PROJECT_NAME libjpeg-turbo)
set(COPYRIGHT_YEAR "1991-2023")
set(SIZE_T 8)
if(EMSCRIPTEN)
  set(SIZE_T 4)
endif()
set(libjpeg_config ${CMAKE_BINARY_DIR}/libjpeg)
configure_file(${TVN_LIBJPEG_SOURCE}/jconfig.h.in ${libjpeg_config}/jconfig.h)
configure_file(${TVN_LIBJPEG_SOURCE}/jconfigint.h.in ${libjpeg_config}/jconfigint.h)
configure_file(${TVN_LIBJPEG_SOURCE}/jversion.h.in ${libjpeg_config}/jversion.h)
set(libjpeg_files jdapimin jdapistd jdatasrc jdcoefct jdcolor jddctmgr jdhuff jdicc jdinput jdmainct jdmarker
    jdmaster jdmerge jdphuff jdpostct jdsample jdtrans jerror jidctflt jidctfst jidctint jidctred jquant1 jquant2
    jutils jmemmgr jmemnobs jcomapi jaricom jdarith jsimd_none)
list(TRANSFORM libjpeg_files PREPEND ${TVN_LIBJPEG_SOURCE}/)
list(TRANSFORM libjpeg_files APPEND .c)
add_library(tvn_libjpeg STATIC ${libjpeg_files})
target_include_directories(tvn_libjpeg SYSTEM PUBLIC ${TVN_LIBJPEG_SOURCE} ${libjpeg_config})

# Its licence as the release and the page ship it: the project's licence
# file, then the Independent JPEG Group's terms from its README, to which it
# refers.
file(READ ${TVN_LIBJPEG_SOURCE}/LICENSE.md libjpeg_licence)
file(READ ${TVN_LIBJPEG_SOURCE}/README.ijg libjpeg_ijg)
string(FIND "${libjpeg_ijg}" "LEGAL ISSUES" legal_at)
string(SUBSTRING "${libjpeg_ijg}" ${legal_at} -1 libjpeg_ijg_legal)
file(WRITE ${libjpeg_config}/LICENCE.txt "${libjpeg_licence}\n\nFrom README.ijg:\n\n${libjpeg_ijg_legal}")
tvn_ship_licence(libjpeg-turbo ${libjpeg_config}/LICENCE.txt)
