#!/usr/bin/env bash
# The release archives tried as a user would: SHA256SUMS checked, each archive
# unpacked into a fresh folder outside the checkout, and from there only the
# sample round trip (/dump, an edit, /check, /insert /bps, /insert, /dump
# again) with the Linux program and with tvn.exe under Wine, then the unpacked
# page in headless Chromium. The two programs and the page must make the same
# files. Also: what each archive holds, its times and owners, the users'
# README in both with every link in it (and in the docs/ it links to) leading
# to what the archive holds, that the Linux program needs no shared library and holds
# no glibc, that tvn.exe imports only Windows' own DLLs, and that every
# library each program and the page is linked from (their link maps, in the
# build folders) has its licence in the archive and on the page.
#   bash tests/dist/check_release.sh [DIST]
# Settings: TVN_SAMPLE_MAKER (build/make_sample_rom, from the test preset),
# WINE (the wine64 loader, with WINEPREFIX set up; without it tvn.exe is not
# run, which under CI is a failure).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
sample_maker=${TVN_SAMPLE_MAKER:-$root/build/make_sample_rom}
version=$(bash "$root/tools/version.sh")
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
windows=tvn-$version-windows-x86_64
linux=tvn-$version-linux-$(uname -m)
work=$(mktemp -d /tmp/tvn-release-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
[ -x "$sample_maker" ] || fail "$sample_maker is missing: build the test preset first"

echo "-- SHA256SUMS"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS")" = "$windows.zip"$'\n'"$linux.tar.gz" ] \
  || fail "SHA256SUMS does not list exactly $windows.zip and $linux.tar.gz"
(cd "$dist" && sha256sum --strict -c SHA256SUMS)

echo "-- unpacked into $work"
mkdir "$work/linux" "$work/windows"
tar -xzf "$dist/$linux.tar.gz" -C "$work/linux"
TZ=UTC unzip -q "$dist/$windows.zip" -d "$work/windows"
lin=$work/linux/$linux
win=$work/windows/$windows
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
# The licences/ folder's texts are checked against the link maps below, docs/
# against the checkout's.
in_folders='s|\./[^ ]*/licences/[^ /]*\.txt ||g; s|\./[^ ]*/docs/[^ /]* ||g'
[ "$(listing "$work/linux" | sed "$in_folders")" = "./$linux ./$linux/CHANGELOG.md ./$linux/LICENSE ./$linux/README.md ./$linux/docs ./$linux/licences ./$linux/tvn ./$linux/tvn.html " ] \
  || fail "$linux.tar.gz holds $(listing "$work/linux")"
[ "$(listing "$work/windows" | sed "$in_folders")" = "./$windows ./$windows/CHANGELOG.md ./$windows/LICENSE ./$windows/README.txt ./$windows/docs ./$windows/licences ./$windows/tvn.exe ./$windows/tvn.html " ] \
  || fail "$windows.zip holds $(listing "$work/windows")"
cmp "$lin/tvn.html" "$win/tvn.html"
for folder in "$lin" "$win"; do
  diff -r "$folder/docs" "$root/docs" > /dev/null || fail "${folder##*/}/docs is not the checkout's docs/"
  cmp "$folder/CHANGELOG.md" "$root/CHANGELOG.md" || fail "${folder##*/}/CHANGELOG.md is not the checkout's"
done
# Owner 0, modes 644 and 755, every time the last commit's (a zip's to 2 seconds).
tar -tvzf "$dist/$linux.tar.gz" --numeric-owner --full-time | awk -v when="$(date -u -d "@$epoch" '+%F %T')" '
  { split($2, owner, "/"); t = $4 " " $5
    if (owner[1] != 0 || owner[2] != 0 || t != when || ($1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x")) { print; bad = 1 } }
  END { exit bad }' || fail "$linux.tar.gz: the entries above differ in owner, mode or time (expected 0/0 and $epoch)"
while IFS= read -r -d '' f; do
  t=$(stat -c %Y "$f")
  [ $((t - epoch)) -ge -2 ] && [ $((t - epoch)) -le 2 ] || fail "$f is dated $t in the zip, not $epoch"
done < <(find "$win" -type f -print0)
[ "$(stat -c %a "$lin/tvn")" = 755 ] && [ "$(stat -c %a "$lin/tvn.html")" = 644 ] || fail "modes in $linux.tar.gz"
# One users' README: the repository's, and as README.txt for Notepad (every
# line ending in CR LF) the same text.
cmp "$lin/README.md" "$root/README.md" || fail "README.md is not the repository's"
! grep -qv $'\r$' "$win/README.txt" && [ "$(tail -c 2 "$win/README.txt" | od -An -tx1 | tr -d ' ')" = 0d0a ] \
  || fail "README.txt has lines without CR LF"
cmp <(tr -d '\r' < "$win/README.txt") "$lin/README.md" || fail "README.txt is not the text of README.md"
# Every link of the README and of what it links to leads to a file (or a
# heading) the archive holds.
echo "-- the links of the README and docs/, in each archive"
for folder in "$lin" "$win"; do
  readme=README.md
  [ "$folder" = "$win" ] && readme=README.txt
  (cd "$folder" && /usr/bin/python3 "$root/tests/dist/check_links.py" . "$readme" CHANGELOG.md docs/*.md) \
    || fail "a link in ${folder##*/} is broken"
done

echo "-- what the programs link"
if readelf -d "$lin/tvn" | grep -q NEEDED || readelf -l "$lin/tvn" | grep -q INTERP; then
  readelf -d "$lin/tvn" | grep NEEDED >&2 || true
  fail "$linux/tvn needs shared libraries"
fi
! LC_ALL=C grep -aq 'GLIBC_' "$lin/tvn" || fail "$linux/tvn holds glibc's symbol versions: it is linked against glibc"
imports=$(objdump -p "$win/tvn.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || fail "objdump lists no DLL that tvn.exe imports"
for dll in $imports; do
  case $dll in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | user32.dll | advapi32.dll | shell32.dll | ntdll.dll) ;;
    *) fail "tvn.exe imports $dll, which Windows does not have: $(echo $imports)" ;;
  esac
done
echo "tvn.exe imports $(echo $imports)"

# The round trip, in the unpacked folder, with the program given (and its
# launcher, if any). Every command must end 0.
expect_run() {  # STATUS COMMAND...: runs it, its output to out.txt (without CRs)
  local want=$1 status=0
  shift
  "$@" > out.raw 2>/dev/null || status=$?
  if [ "$status" = 1 ] && [ ! -s out.raw ] && [ -n "${WINE:-}" ] && [ "$1" = "$WINE" ]; then
    status=0; "$@" > out.raw 2>/dev/null || status=$?  # a Wine start that failed before the program ran
  fi
  tr -d '\r' < out.raw > out.txt
  [ "$status" = "$want" ] || { cat out.txt >&2; fail "$* ended $status in $PWD, not $want"; }
}
round_trip() {  # FOLDER PROGRAM...
  local folder=$1
  shift
  cd "$folder"
  "$sample_maker" rom_name.sfc > /dev/null
  mkdir original && cp rom_name.sfc original/
  expect_run 0 "$@" /version
  [ "$(cat out.txt)" = "tvn $version" ] || fail "/version printed '$(cat out.txt)'"
  expect_run 0 "$@" /dump rom_name.sfc
  [ "$(find portraits -name '*.bmp' | wc -l)" = 155 ] || fail "/dump wrote $(find portraits -name '*.bmp' | wc -l) bitmaps, not 155"
  # The edit: the bottom row of portrait 05 drawn with entries 0 to 31 and 0 to 15.
  local pixels
  pixels=$(od -An -tu4 -j10 -N4 portraits/05.bmp | tr -d ' ')
  printf "$(printf '\\x%02x' $(seq 0 31) $(seq 0 15))" | dd of=portraits/05.bmp bs=1 seek="$pixels" conv=notrunc status=none
  mkdir upload && cp portraits/05.bmp upload/05.bmp
  expect_run 0 "$@" /check rom_name.sfc
  [ "$(tail -n 1 out.txt)" = "Checked: 155 ready to insert, 0 refused" ] || fail "/check ended with '$(tail -n 1 out.txt)'"
  expect_run 0 "$@" /insert /bps rom_name.sfc
  cmp -s rom_name.sfc original/rom_name.sfc || fail "/insert /bps changed the image"
  [ -s rom_name.bps ] || fail "/insert /bps wrote no rom_name.bps"
  expect_run 0 "$@" /insert rom_name.sfc
  ! cmp -s rom_name.sfc original/rom_name.sfc || fail "/insert left the image as it was"
  mv portraits edited
  expect_run 0 "$@" /dump rom_name.sfc
  cmp portraits/05.bmp upload/05.bmp || fail "the edited portrait dumped again is not the file inserted"
  cmp portraits/06.bmp edited/06.bmp || fail "an untouched portrait changed"
  cd - > /dev/null
}

echo "-- the Linux program, in $lin"
round_trip "$lin" ./tvn
echo "round trip: /dump, /check, /insert /bps, /insert, /dump again"

if [ -n "${WINE:-}" ]; then
  echo "-- tvn.exe under Wine, in $win"
  round_trip "$win" "$WINE" ./tvn.exe
  for f in rom_name.sfc rom_name.bps; do
    cmp "$lin/$f" "$win/$f" || fail "tvn.exe's $f is not the Linux program's"
  done
  diff -r "$lin/portraits" "$win/portraits" > /dev/null || fail "tvn.exe's dump is not the Linux program's"
  echo "round trip: the same files as the Linux program"
elif [ -n "${CI:-}" ]; then
  fail "WINE is not set: tvn.exe was not run"
else
  echo "-- tvn.exe not run (WINE is not set)"
fi

echo "-- the licences of what each program and the page are linked from"
for map in build-release/tvn.map build-windows/tvn.exe.map build-web/tvn.link-inputs; do
  [ -f "$root/$map" ] || fail "$map is missing: the archives' builds keep their link maps there"
done
/usr/bin/python3 "$root/tests/dist/check_licences.py" "$lin" --program="$root/build-release/tvn.map" \
  --page="$root/build-web/tvn.link-inputs" > "$work/page-licences.txt"
/usr/bin/python3 "$root/tests/dist/check_licences.py" "$win" --program="$root/build-windows/tvn.exe.map" \
  --page="$root/build-web/tvn.link-inputs" | cmp - "$work/page-licences.txt"
echo "every library linked in has its licence in licences/: $(tail -n +2 "$work/page-licences.txt" | tr '\n' ' ')(the page)"

echo "-- the page, in headless Chromium"
TVN_PAGE_LICENCES=$(tr '\n' ' ' < "$work/page-licences.txt") \
/usr/bin/python3 "$root/tests/dist/page_check.py" "$win/tvn.html" "$version" "$lin/original/rom_name.sfc" \
  "$lin/upload/05.bmp" "$lin/rom_name.sfc" ${TVN_SCREENSHOT:+"$TVN_SCREENSHOT"}
echo "the release holds what it should and runs outside the checkout"
