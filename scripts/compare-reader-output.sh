#!/usr/bin/env bash
# Builds chronolux-exif at a git revision and from the work tree, runs both
# over the sample photos and the fuzz corpus in every output mode, and diffs
# what they print and their exit codes. Exits non-zero on any difference.
#
#   scripts/compare-reader-output.sh [REVISION] [FOLDER...]
#
# REVISION defaults to HEAD; the folders default to /work/shared/photos,
# fuzz/seeds and fuzz/regressions. The extension decides whether a file is
# read at all and what is tried first, so every file is also read under a
# .jpg and a .tif name.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

revision=${1:-HEAD}
shift || true
folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
  folders=(fuzz/seeds fuzz/regressions)
  if [ -d /work/shared/photos ]; then folders=(/work/shared/photos "${folders[@]}"); fi
fi

work=$(mktemp -d /tmp/chronolux-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

build_tool() {  # source-dir build-dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHRONOLUX_BUILD_TESTS=OFF \
    -DCHRONOLUX_BUILD_APP=OFF -DCHRONOLUX_BUILD_BENCH=OFF >/dev/null
  cmake --build "$2" --parallel 2 --target chronolux-exif >/dev/null
}

# The revision's build is kept by commit, so a second comparison against it
# builds only the work tree.
sha=$(git rev-parse --verify "$revision^{commit}")
old_build=$root/build/compare-base/$sha
if [ ! -x "$old_build/build/tools/chronolux-exif" ]; then
  rm -rf "$old_build"
  mkdir -p "$old_build/src"
  git archive "$sha" | tar -x -C "$old_build/src"
  build_tool "$old_build/src" "$old_build/build"
fi
build_tool "$root" "$root/build/compare"

# The inputs: each file as it is, and copies under the two extensions.
mkdir -p "$work/renamed"
files=()
n=0
while IFS= read -r -d '' f; do
  files+=("$f")
  n=$((n + 1))
  cp "$f" "$work/renamed/$n.jpg"
  cp "$f" "$work/renamed/$n.tif"
  files+=("$work/renamed/$n.jpg" "$work/renamed/$n.tif")
done < <(find "${folders[@]}" -type f -print0 | sort -z)

run_all() {  # tool output-dir
  mkdir -p "$2"
  local mode
  for mode in full detail time iptc; do
    local args=()
    case $mode in
      detail) args=(--detail) ;;
      time) args=(--time) ;;
      iptc) args=(--iptc) ;;
    esac
    # One file per run, so that each exit code is recorded; then all files in
    # one run, so that a state carried from file to file shows too.
    : >"$2/$mode.each"
    for f in "${files[@]}"; do
      set +e
      "$1" "${args[@]}" "$f" >>"$2/$mode.each" 2>&1
      echo "exit $?" >>"$2/$mode.each"
      set -e
    done
    set +e
    "$1" "${args[@]}" "${files[@]}" >"$2/$mode.all" 2>&1
    echo "exit $?" >>"$2/$mode.all"
    set -e
  done
}

run_all "$old_build/build/tools/chronolux-exif" "$work/old-out"
run_all "$root/build/compare/tools/chronolux-exif" "$work/new-out"

# COMPARE_KEEP=DIR keeps both outputs for a look.
if [ -n "${COMPARE_KEEP:-}" ]; then
  mkdir -p "$COMPARE_KEEP"
  cp -r "$work/old-out" "$work/new-out" "$COMPARE_KEEP/"
fi

if diff -r "$work/old-out" "$work/new-out" >"$work/diff.txt"; then
  echo "identical: $n files (${#files[@]} paths with the renamed copies), 4 modes, against $revision"
else
  head -50 "$work/diff.txt"
  echo "DIFFERENT from $revision (files: $n)"
  exit 1
fi
