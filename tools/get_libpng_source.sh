#!/usr/bin/env bash
# Puts libpng's sources from Debian's source package (libpng1.6, with
# Debian's patches) into DEST, for builds that link it statically (the
# Windows cross build):
#   bash tools/get_libpng_source.sh DEST
# Source lists are derived at run time from the machine's own Debian package
# sources (their "deb" entries as "deb-src"), so no address is written here.
# Needs root for apt-get; does nothing when DEST already has the sources.
set -euo pipefail
dest=$1
if [ -f "$dest/png.c" ] && [ -f "$dest/scripts/pnglibconf.h.prebuilt" ]; then exit 0; fi
derived=/etc/apt/sources.list.d/tvn-deb-src.sources
if ! apt-get source --print-uris libpng1.6 >/dev/null 2>&1; then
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
(cd "$work" && { apt-get source libpng1.6 >/dev/null 2>&1 || apt-get source "libpng1.6/$codename" >/dev/null 2>&1; })
source_dir=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
[ -n "$source_dir" ] || { echo "could not get libpng1.6's source package" >&2; exit 1; }
mkdir -p "$dest"
cp -r "$source_dir"/. "$dest"/
echo "libpng source in $dest: $(ls "$work" | grep -m1 '\.dsc$')"
