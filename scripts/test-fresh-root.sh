#!/usr/bin/env bash
# Runs ./test.sh of this clone as a new user would: inside a fresh Debian 12
# root (debootstrap minbase, only git added), where ./test.sh itself must
# install everything it needs. The pristine root is made once and kept as a
# tarball; every run unpacks a new copy, so nothing installed by an earlier
# run is seen. Slow (about ten minutes with the installs), so not part of
# ./test.sh: run it after changing what gets installed or built. Needs root.
#
#   scripts/test-fresh-root.sh [--rebuild] [CTEST-ARGUMENT...]
#
# The cache lives in $CHRONOLUX_FRESH_ROOT_CACHE (default
# ~/.cache/chronolux/fresh-root); the log of the last run in
# build/fresh-root/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "test-fresh-root.sh: needs root (debootstrap and chroot)" >&2
  exit 2
fi

cache="${CHRONOLUX_FRESH_ROOT_CACHE:-$HOME/.cache/chronolux/fresh-root}"
pristine="$cache/bookworm-minbase-git.tar"
if [ "${1:-}" = --rebuild ]; then
  rm -f "$pristine"
  shift
fi

if [ ! -f "$pristine" ]; then
  ./scripts/install-deps.sh debootstrap
  mkdir -p "$cache"
  staging=$(mktemp -d "$cache/staging.XXXXXX")
  echo "Making a fresh Debian 12 root in $staging"
  debootstrap --variant=minbase --include=git bookworm "$staging" http://deb.debian.org/debian >/dev/null
  tar -C "$staging" -cf "$pristine.part" .
  mv "$pristine.part" "$pristine"
  rm -rf "$staging"
fi

work="$repo/build/fresh-root"
root="$work/root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for fs in proc sys dev dev/pts; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done

# The clone is made from what is committed, as CI sees it.
git clone -q "$repo" "$root/root/chronolux"
echo "Running ./test.sh in the fresh root (log: $work/test.log)"
start=$(date +%s)
rc=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 /bin/bash -c 'cd /root/chronolux && ./test.sh "$@"' test.sh "$@" >"$work/test.log" 2>&1 || rc=$?
elapsed=$(($(date +%s) - start))
grep -E 'tests passed|tests failed|The following tests' "$work/test.log" || tail -n 30 "$work/test.log"
echo "fresh root: ./test.sh exited $rc after $((elapsed / 60)) min $((elapsed % 60)) s"
exit "$rc"
