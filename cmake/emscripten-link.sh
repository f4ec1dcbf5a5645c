#!/usr/bin/env bash
# The browser build's link, as CMake's launcher runs it:
#   bash cmake/emscripten-link.sh INPUTS em++ ARGUMENTS...
# Debian's Emscripten runs its JavaScript tools with the node on PATH, which
# may not look where Debian keeps node-acorn: NODE_PATH tells it. The linker
# lists every file it takes in (--trace: objects, and archive members as
# lib.a(member.o)) into INPUTS, the nearest Emscripten gives to a link map
# (it passes no map option on); the release's check of licences reads it.
set -euo pipefail
inputs=$1
shift
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} "$@" -Wl,--trace > "$inputs.part"
mv "$inputs.part" "$inputs"
