#!/usr/bin/env bash
# Prints the version a build of this checkout carries (in `tvn /version`, on
# the page and in the release archives' names):
#   bash tools/version.sh
# The release's own commit (the one whose CHANGELOG.md names the version as
# its newest entry, "## X.Y.Z", or that is tagged vX.Y.Z) carries X.Y.Z. Any
# other commit carries what `git describe` says of it: X.Y.Z-N-gHASH, N commits
# after the release. A clone without the tag counts from the first commit
# that had both the "## X.Y.Z" entry and project()'s X.Y.Z, so every clone of
# a commit says the same; a shallow clone, which cannot count, says
# X.Y.Z-gHASH. Outside a git checkout it is X.Y.Z when the newest entry names
# it, else X.Y.Z-unreleased.
# X.Y.Z is the newest version the CHANGELOG names; it must be project()'s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
changelog=$root/CHANGELOG.md
newest=$(sed -n 's/^## //p' "$changelog" | head -1)
version=$(sed -n 's/^## \([0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*\)[[:space:]]*$/\1/p' "$changelog" | head -1)
[ -n "$version" ] || { echo "ERROR: $changelog names no version (## X.Y.Z)" >&2; exit 1; }
project=$(sed -n 's/^project(tvn VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ "$project" = "$version" ] \
  || { echo "ERROR: CMakeLists.txt's project() says $project, CHANGELOG.md's newest version is $version" >&2; exit 1; }

git=(git -C "$root")
if ! "${git[@]}" rev-parse --verify -q HEAD > /dev/null 2>&1; then
  [ "$newest" = "$version" ] && echo "$version" || echo "$version-unreleased"
  exit 0
fi
hash=$("${git[@]}" rev-parse --short=7 HEAD)
if described=$("${git[@]}" describe --tags --abbrev=7 --match "v$version" 2>/dev/null); then
  echo "${described#v}"
  exit 0
fi
if [ "$("${git[@]}" rev-parse --is-shallow-repository)" = true ]; then
  echo "$version-g$hash"
  exit 0
fi
# The release's commit: the later of the first (oldest) commits to add the
# CHANGELOG's heading and project()'s version, the first to have both.
first_adding() {  # TEXT FILE
  "${git[@]}" log --format=%H --reverse -S"$1" -- "$2" | head -1
}
heading=$(first_adding "## $version" CHANGELOG.md)
declared=$(first_adding "project(tvn VERSION $version " CMakeLists.txt)
[ -n "$heading" ] && [ -n "$declared" ] \
  || { echo "ERROR: no commit adds '## $version' to CHANGELOG.md and version $version to CMakeLists.txt" >&2; exit 1; }
if "${git[@]}" merge-base --is-ancestor "$heading" "$declared"; then release=$declared; else release=$heading; fi
count=$("${git[@]}" rev-list --count "$release..HEAD")
if [ "$count" = 0 ] && [ "$newest" = "$version" ]; then
  echo "$version"
else
  echo "$version-$count-g$hash"
fi
