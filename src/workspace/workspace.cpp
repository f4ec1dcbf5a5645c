#include "workspace/workspace.h"

// Static storage: zero-initialised before main() runs, from the start of a
// page, so that the layout in workspace.h keeps what a portrait passes through
// on few pages. Built by GCC for x86-64 ELF systems it lies in the large-data
// section, which the linker puts after all other zeroed data: the C library's
// own variables, which every run touches, stay together on their pages rather
// than on both sides of the workspace's 2 MB.
#if defined(__ELF__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((section(".lbss"), aligned(4096))) Workspace workspace;
#else
alignas(4096) Workspace workspace;
#endif
