#!/usr/bin/env bash
# Puts libpng's sources from Debian's source package (libpng1.6, with
# Debian's patches) into DEST, for builds that link it statically (the
# Windows cross build, the browser build):
#   bash tools/get_libpng_source.sh DEST
# Needs root for apt-get; does nothing when DEST already has the sources.
set -euo pipefail
exec bash "$(dirname "$0")/get_source_package.sh" libpng1.6 "$1" scripts/pnglibconf.h.prebuilt
