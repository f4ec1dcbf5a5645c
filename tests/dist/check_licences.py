"""What each binary of a release is linked from, and the licence the archive
must carry for it:
    check_licences.py FOLDER [--program=MAP] [--page=INPUTS]
FOLDER is an unpacked archive (LICENSE, licences/NAME.txt). MAP is a GNU ld
link map (-Wl,-Map: the archive members it took, the objects it loaded);
INPUTS is the list of files the browser build's linker took in (--trace: a
path, or archive(member), a line). Every file a binary is linked from must
match a row of the table below, and each licence its row names must be in
FOLDER, or the check fails naming the file; a library the table does not know
fails too, so a library added to a build cannot ship without its licence.
Prints the names of the licences the page must show (tvn first, then those of
its inputs and the page script's npm dependencies), one a line, for the
browser check to hold the page to.
"""
import fnmatch
import json
import os
import re
import sys

# (a shell pattern on the file's path, the licences it needs: 'LICENSE' for
# tvn's own, NAME for licences/NAME.txt; or None, with why nothing is owed).
GCC_RUNTIME = "GCC's runtime, under the GCC Runtime Library Exception: it asks nothing of a program compiled with GCC"
LLVM_RUNTIME = "LLVM's runtime, under Apache-2.0 with the LLVM Exception: it asks nothing of a program it is compiled into"
TABLE = [
    ('CMakeFiles/tvn.dir/*', ['LICENSE']),
    ('libtvn_core.a', ['LICENSE']),
    ('libtvn_exit.a', ['LICENSE']),
    ('libtvn_libpng.a', ['libpng']),
    ('libtvn_zlib.a', ['zlib']),
    ('*jpeg*', ['libjpeg-turbo']),
    ('libtvn_dlib.a', ['dlib']),
    # The Linux release: musl, with GCC's start and end files and libgcc.
    ('/usr/lib/x86_64-linux-musl/*', ['musl']),
    # tvn.exe: mingw-w64's runtime and import libraries; gdtoa is inside libmingwex.
    ('/usr/x86_64-w64-mingw32/lib/libmingwex.a', ['mingw-w64', 'gdtoa']),
    ('/usr/x86_64-w64-mingw32/lib/*', ['mingw-w64']),
    ('/usr/lib/gcc/*/libgcc.a', None, GCC_RUNTIME),
    ('/usr/lib/gcc/*/libgcc_eh.a', None, GCC_RUNTIME),
    ('/usr/lib/gcc/*/libstdc++.a', None, GCC_RUNTIME),
    ('/usr/lib/gcc/*/libsupc++.a', None, GCC_RUNTIME),
    ('/usr/lib/gcc/*/crtbegin*.o', None, GCC_RUNTIME),
    ('/usr/lib/gcc/*/crtend*.o', None, GCC_RUNTIME),
    # The page: Emscripten's C library (musl and its own parts) and its own libraries.
    ('*/wasm32-emscripten/libc.a', ['musl', 'emscripten']),
    ('*/wasm32-emscripten/libc-*.a', ['musl', 'emscripten']),
    ('*/wasm32-emscripten/libstubs*.a', ['emscripten']),
    ('*/wasm32-emscripten/libnoexit.a', ['emscripten']),
    ('*/wasm32-emscripten/libsockets*.a', ['emscripten']),
    ('*/wasm32-emscripten/libhtml5.a', ['emscripten']),
    ('*/wasm32-emscripten/libdlmalloc*.a', None, 'dlmalloc is in the public domain'),
    ('*/wasm32-emscripten/libcompiler_rt*.a', None, LLVM_RUNTIME),
    ('*/wasm32-emscripten/libc++*.a', None, LLVM_RUNTIME),
]


def fail(message):
    print(f'FAILED: {message}', file=sys.stderr)
    sys.exit(1)


def map_inputs(path):
    """The files a GNU ld map says the program is made of: the archives a
    member was taken from, and every object loaded outside an archive."""
    taken, loaded = set(), []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            member = re.match(r'^(\S+?\.a)\((.+?)\)', line)
            if member:
                taken.add(os.path.normpath(member.group(1)))
            load = re.match(r'^LOAD (\S+)$', line.rstrip('\n'))
            if load:
                loaded.append(os.path.normpath(load.group(1)))
    if not loaded:
        fail(f'{path} is not a link map (no LOAD line)')
    return sorted(taken | {p for p in loaded if not p.endswith('.a')})


def trace_inputs(path):
    with open(path, encoding='utf-8') as f:
        inputs = {os.path.normpath(re.sub(r'\(.*\)$', '', line.strip())) for line in f if line.strip()}
    if not inputs:
        fail(f'{path} lists no input')
    return sorted(inputs)


def licences_of(inputs, source):
    needed = set()
    for path in inputs:
        row = next((r for r in TABLE if fnmatch.fnmatch(path, r[0]) or fnmatch.fnmatch(os.path.basename(path), r[0])), None)
        if row is None:
            fail(f'{source}: {path} is linked in, and the licence table does not know it: '
                 'add its licence to the release (and a row to tests/dist/check_licences.py)')
        if row[1] is not None:
            needed.update(row[1])
    return needed


def main():
    folder = sys.argv[1]
    needed_by = {}
    page = None
    for option in sys.argv[2:]:
        key, _, value = option.partition('=')
        if key == '--program':
            needed_by[value] = licences_of(map_inputs(value), value)
        elif key == '--page':
            page = licences_of(trace_inputs(value), value)
            with open(os.path.join(os.path.dirname(__file__), '..', '..', 'web', 'package.json')) as f:
                page.update(json.load(f).get('dependencies', {}))
            needed_by[value + ' and the page script'] = page
        else:
            fail(f'unknown option {option}')
    for source, needed in needed_by.items():
        for name in sorted(needed):
            file = os.path.join(folder, name if name == 'LICENSE' else os.path.join('licences', f'{name}.txt'))
            if not os.path.isfile(file):
                fail(f'{source} carries {name}, whose licence is not in the archive ({file} is missing)')
    if page is not None:
        print('tvn')
        for name in sorted(page - {'LICENSE'}):
            print(name)


if __name__ == '__main__':
    main()
