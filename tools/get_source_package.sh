#!/usr/bin/env bash
# Puts the sources of one of Debian's source packages (with Debian's patches)
# into DEST, for builds that compile a library in (the Windows build takes
# libpng1.6 from here, the browser build libpng1.6 and zlib):
#   bash tools/get_source_package.sh PACKAGE DEST MARKER [LEAVE_OUT]
# MARKER is a file of the sources, relative to DEST: when it is there already,
# nothing is done. LEAVE_OUT, when given, names the package's extra archives
# the build does not need (a part of their file name, e.g. dlib's
# "orig-dlib-models", 200 MB of trained models): only the others are fetched,
# unpacked and patched. Source lists are derived at run time from the
# machine's own Debian package sources (their "deb" entries as "deb-src"), so
# no address is written here. Needs root for apt-get.
set -euo pipefail
package=$1
dest=$2
marker=$3
leave_out=${4:-}
if [ -f "$dest/$marker" ]; then exit 0; fi
derived=/etc/apt/sources.list.d/tvn-deb-src.sources
if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
  : > "$derived"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$derived" ] || continue
    # Each stanza whose types include "deb", as a "deb-src" stanza.
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$f" >> "$derived"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/tvn-deb-src.list
  fi
  apt-get update
fi
command -v dpkg-source >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y dpkg-dev
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The newest source the mirror has; some mirrors list a security update whose
# files they lack, so the release's own suite is tried next.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$leave_out" ]; then
  (cd "$work" && { apt-get source "$package" >/dev/null 2>&1 || apt-get source "$package/$codename" >/dev/null 2>&1; })
  source_dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d | head -1)
else
  # The files apt would fetch, less those left out, each checked against the
  # hash the package's index gives; then the main archive unpacked and
  # Debian's own changes (its debian/ folder, its patches in order) put on it.
  uris=$(apt-get source --print-uris "$package" 2>/dev/null | grep "^'" || true)
  [ -n "$uris" ] || uris=$(apt-get source --print-uris "$package/$codename" | grep "^'")
  while read -r uri name _ hash; do
    case "$name" in *"$leave_out"*) continue ;; esac
    /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$work/$name" "$hash" >/dev/null
  done <<< "$uris"
  source_dir=$work/source
  mkdir "$source_dir"
  orig=$(find "$work" -maxdepth 1 -name '*.orig.tar.*' | head -1)
  tar -xf "$orig" -C "$source_dir" --strip-components=1
  debian=$(find "$work" -maxdepth 1 -name '*.debian.tar.*' | head -1)
  if [ -n "$debian" ]; then
    tar -xf "$debian" -C "$source_dir"
    if [ -f "$source_dir/debian/patches/series" ]; then
      grep -v '^\s*\(#\|$\)' "$source_dir/debian/patches/series" | while read -r patch _; do
        patch -d "$source_dir" -p1 -s < "$source_dir/debian/patches/$patch"
      done
    fi
  fi
fi
[ -n "$source_dir" ] && [ -f "$source_dir/$marker" ] || { echo "could not get $package's source package" >&2; exit 1; }
mkdir -p "$dest"
cp -r "$source_dir"/. "$dest"/
echo "$package source in $dest: $(ls "$work" | grep -m1 '\.dsc$' || echo "$package")"
