#!/usr/bin/env bash
# tools/version.sh on a small history made for it: the release's own commit
# is X.Y.Z, every other commit says how far after it it is, in any clone of
# it (with the tag, without tags, shallow, or no git at all), and a CHANGELOG
# whose version is not project()'s is refused.
#   bash tests/tools/version_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() {  # WANT FOLDER: what version.sh prints in FOLDER ("refused": it ends non-zero)
  local want=$1 folder=$2 got
  got=$(bash "$folder/tools/version.sh" 2>/dev/null) || got=refused
  if [ "$got" != "$want" ]; then
    echo "FAILED: in ${folder#"$work"/} version.sh says '$got', not '$want'" >&2
    failed=1
  fi
}
changelog() {  # HEADINGS...: CHANGELOG.md with these "## " entries, newest first
  { echo "# Changes"; for h in "$@"; do printf '\n## %s\n\n- a change\n' "$h"; done; } > CHANGELOG.md
}

git init -q "$work/repo"
cd "$work/repo"
git config user.email tvn@example.invalid
git config user.name tvn
mkdir tools
cp "$root/tools/version.sh" tools/
echo 'project(tvn VERSION 0.1.0 LANGUAGES CXX)' > CMakeLists.txt
changelog Unreleased
git add -A && git commit -q -m start
expect refused "$PWD"  # no version named yet
changelog 0.1.0
git commit -q -am "0.1.0"
release=$(git rev-parse --short=7 HEAD)
expect 0.1.0 "$PWD"
echo more > notes.txt && git add notes.txt && git commit -q -m notes
expect "0.1.0-1-g$(git rev-parse --short=7 HEAD)" "$PWD"
changelog Unreleased 0.1.0
git commit -q -am "after the release"
after=$(git rev-parse --short=7 HEAD)
expect "0.1.0-2-g$after" "$PWD"

# Every clone of a commit names it alike.
git clone -q "$work/repo" "$work/clone"
expect "0.1.0-2-g$after" "$work/clone"
git tag v0.1.0 "$release"
git clone -q "$work/repo" "$work/tagged"
expect "0.1.0-2-g$after" "$work/tagged"
git -C "$work/tagged" checkout -q v0.1.0
expect 0.1.0 "$work/tagged"
git clone -q --no-tags --depth 1 "file://$work/repo" "$work/shallow"
expect "0.1.0-g$after" "$work/shallow"
mkdir "$work/exported" "$work/exported-release"
git archive HEAD | tar -x -C "$work/exported"
expect 0.1.0-unreleased "$work/exported"
git archive "$release" | tar -x -C "$work/exported-release"
expect 0.1.0 "$work/exported-release"

# The CHANGELOG's newest version must be project()'s.
changelog 0.2.0 0.1.0
git commit -q -am "0.2.0 named, project() not"
expect refused "$PWD"
echo 'project(tvn VERSION 0.2.0 LANGUAGES CXX)' > CMakeLists.txt
git commit -q -am "0.2.0"
expect 0.2.0 "$PWD"

[ "$failed" = 0 ] && echo "version.sh: every case as expected"
exit "$failed"
