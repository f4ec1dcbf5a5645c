#!/usr/bin/env python3
"""Fails when the include graph of src/ has a circle, other than the failure
path that closes open files.

A node is a module: x/name.h with x/name.cpp. Module A depends on module B when
A's header or source includes "B.h". That failure path is left out:
cli/report.cpp's includes of the modules whose files it closes
(close_open_files), and bitmap/bitmap_file.cpp's of the JPEG reader, whose
codec release_bitmap_file frees as it closes the picture's file. Every other
circle is printed and fails the check, as do the files under src/ that hold
SIMD intrinsics or section attributes."""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
failure_path = {("cli/report", "bitmap/bitmap_file"), ("cli/report", "commands/staged_file"), ("cli/report", "rom/rom_image"),
                ("bitmap/bitmap_file", "bitmap/jpeg_reader")}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)
forbidden = re.compile(r'intrin\.h|__m128|__m256|_mm\d*_|__builtin_cpu|target\s*\(|section\s*\(|\.lbss')

graph, problems = {}, []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    text = path.read_text()
    module = path.relative_to(src).with_suffix("").as_posix()
    for line_number, line in enumerate(text.splitlines(), 1):
        if forbidden.search(line):
            problems.append(f"{path}:{line_number}: SIMD intrinsics or a section attribute: {line.strip()}")
    edges = graph.setdefault(module, set())
    for target in include.findall(text):
        if target != module and (module, target) not in failure_path:
            edges.add(target)

# Tarjan's strongly connected components: each of more than one module is a circle.
index, low, on_stack, stack, circles = {}, {}, set(), [], []
def visit(node):
    index[node] = low[node] = len(index)
    stack.append(node)
    on_stack.add(node)
    for nxt in sorted(graph.get(node, ())):
        if nxt not in index:
            visit(nxt)
            low[node] = min(low[node], low[nxt])
        elif nxt in on_stack:
            low[node] = min(low[node], index[nxt])
    if low[node] == index[node]:
        component = []
        while True:
            member = stack.pop()
            on_stack.discard(member)
            component.append(member)
            if member == node:
                break
        if len(component) > 1:
            circles.append(sorted(component))

sys.setrecursionlimit(10000)
for node in sorted(graph):
    if node not in index:
        visit(node)
for circle in circles:
    inside = set(circle)
    edges = [f"{a} -> {b}" for a in circle for b in sorted(graph[a]) if b in inside]
    problems.append("include circle: " + ", ".join(edges))
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
