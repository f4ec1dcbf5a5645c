# Compiling tvn for the browser with Debian's Emscripten (package emscripten):
# its own toolchain file, found where em-config says Emscripten lies.
find_program(TVN_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${TVN_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE TVN_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${TVN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# Debian's Emscripten runs its JavaScript tools with the node on PATH, which
# may not look where Debian keeps node-acorn: the link is told where.
set(TVN_EMSCRIPTEN_LINK_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs:$ENV{NODE_PATH}")
