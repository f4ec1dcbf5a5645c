# Compiling tvn for the browser with Debian's Emscripten (package emscripten):
# its own toolchain file, found where em-config says Emscripten lies.
find_program(TVN_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${TVN_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE TVN_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${TVN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# The link runs through cmake/emscripten-link.sh (which lets Debian's node
# find node-acorn and keeps the list of what the program is linked from).
set(TVN_EMSCRIPTEN_LINK_LAUNCHER bash ${CMAKE_CURRENT_LIST_DIR}/emscripten-link.sh)
# What Emscripten links in besides the program (its JavaScript runtime and
# its C library, musl with parts of its own) and the licences they carry.
set(TVN_RUNTIME_LICENCES emscripten ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/emscripten.txt
                         musl ${CMAKE_CURRENT_LIST_DIR}/../packaging/licences/musl.txt)
