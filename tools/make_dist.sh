#!/usr/bin/env bash
# Packs the release from the release, Windows and web builds (what
# `cmake --workflow --preset dist` runs after building them):
#   bash tools/make_dist.sh DEST
# DEST gets tvn-VERSION-windows-x86_64.zip, tvn-VERSION-linux-x86_64.tar.gz and
# SHA256SUMS, VERSION as tools/version.sh says (X.Y.Z only from the release's
# own commit); each build must carry that version. Each archive holds its
# program, the page, tvn's LICENSE, the users' README (README.txt with CR LF
# in the zip), the CHANGELOG and docs/ (what the README links to), and in
# licences/ the licences of everything its program and the page carry (each
# build's licences/ folder). The same commit always
# gives the same bytes: every file's time is SOURCE_DATE_EPOCH (the last
# commit's time unless it is set), its owner 0, its mode 644 or 755, the
# order sorted by name, and gzip stores no name or time.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=$1
version=$(bash tools/version.sh)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) \
    || { echo "ERROR: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH  # strip dates the exe's header with it too
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "WARNING: the checkout has uncommitted changes; the archives hold them, dated as the last commit"
fi
for built in build-release/tvn build-windows/tvn.exe build-web/tvn.html \
             build-release/licences build-windows/licences build-web/licences; do
  [ -e "$built" ] || { echo "ERROR: $built is missing: build the release, windows and web presets first" >&2; exit 1; }
done
# A build configured before the last commit carries an older version.
stale() { echo "ERROR: $1 does not carry version $version: build the release, windows and web presets again" >&2; exit 1; }
[ "$(build-release/tvn /version)" = "tvn $version" ] || stale build-release/tvn
LC_ALL=C grep -aq "tvn $version\$" build-windows/tvn.exe || stale build-windows/tvn.exe
grep -qF "<p id=\"version\">tvn $version</p>" build-web/tvn.html || stale build-web/tvn.html

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
windows=tvn-$version-windows-x86_64
linux=tvn-$version-linux-$(uname -m)  # the release build is native
# licences/: the program's build's and the page's; a library both carry must
# come with one text.
licences() {  # FOLDER BUILD...
  local folder=$1 build file
  shift
  mkdir -p "$folder/licences"
  cp build-web/tvn.html LICENSE "$folder/"
  for build in "$@"; do
    for file in "$build"/licences/*.txt; do
      if [ -e "$folder/licences/${file##*/}" ]; then
        cmp -s "$file" "$folder/licences/${file##*/}" \
          || { echo "ERROR: $file and another build's ${file##*/} differ" >&2; exit 1; }
      fi
      cp "$file" "$folder/licences/"
    done
  done
}
licences "$stage/$windows" build-windows build-web
licences "$stage/$linux" build-release build-web
# Symbols are of no use to a user; the programs are otherwise as built.
x86_64-w64-mingw32-strip -o "$stage/$windows/tvn.exe" build-windows/tvn.exe
strip -o "$stage/$linux/tvn" build-release/tvn
# One README for users: as it is in the tarball, with CR LF for Notepad in the zip.
cp README.md "$stage/$linux/"
sed -e 's/$/\r/' README.md > "$stage/$windows/README.txt"
# What the README links to: the changes of each release, and docs/ (the
# fit's picture, the quality table, the colour rules and the rest).
for folder in "$stage/$linux" "$stage/$windows"; do
  cp CHANGELOG.md "$folder/"
  cp -R docs "$folder/docs"
done

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/$windows/tvn.exe" "$stage/$linux/tvn"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$dest"
rm -f "$dest/$windows.zip" "$dest/$linux.tar.gz" "$dest/SHA256SUMS"
(cd "$stage" && LC_ALL=C tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
   --mtime="@$SOURCE_DATE_EPOCH" -cf - "$linux") | gzip -9 -n > "$dest/$linux.tar.gz.part"
# zip stores local times: UTC makes them the same everywhere. -X: no owner or
# extra times, -D: no folder entries.
(cd "$stage" && find "$windows" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -9 -q -@ "$stage/$windows.zip")
mv "$stage/$windows.zip" "$dest/$windows.zip"
mv "$dest/$linux.tar.gz.part" "$dest/$linux.tar.gz"
(cd "$dest" && sha256sum "$windows.zip" "$linux.tar.gz" > SHA256SUMS)
echo "$dest:"
(cd "$dest" && ls -l "$windows.zip" "$linux.tar.gz" SHA256SUMS && cat SHA256SUMS)
