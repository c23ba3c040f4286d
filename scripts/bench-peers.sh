#!/usr/bin/env bash
# Times Chronolux's reader against its peers, libexiv2 and libexif, on the
# same photos, and against the floor: opening each file, reading its first
# 4 KiB and closing it. Each program reads the capture time (DateTimeOriginal,
# else DateTime) of every photo of a list; the four take turns over the list,
# warm cache, several rounds of several passes, and the median pass gives the
# microseconds per file, on the wall clock and in processor time (steadier on
# a busy machine); the goals are judged on the wall clock. The photos: a few hundred camera JPEGs generated
# here (EXIF, GPS, maker notes, some IPTC, 256 KiB of scan data), and the
# JPEG files of the folder given, if any, reported apart.
#
#   scripts/bench-peers.sh [folder]
#
# BENCH_CPUS=4 (a taskset list) runs the timed programs on those cores only,
# away from builds and other benchmarks; the build itself is not pinned.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-}"

# The peers are installed for this benchmark only.
./scripts/install-deps.sh libexiv2-dev libexif-dev

build=build/peers
cmake -S bench/peers -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 2 >/dev/null

photo_count=300
photos="$build/photos"
if [ "$(find "$photos" -name '*.jpg' 2>/dev/null | wc -l)" -ne "$photo_count" ] ||
  [ "$build/peer_make_photos" -nt "$photos" ]; then  # made again when the maker changed
  rm -rf "$photos"
  "$build/peer_make_photos" "$photos" "$photo_count"
fi

rounds=5
passes=3
readers=(floor ours exiv2 libexif)
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then pin=(taskset -c "$BENCH_CPUS"); fi

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# bench NAME LIST: times the four over one list and prints the figures.
bench() {
  local name="$1" list="$2"
  local files
  files="$(wc -l <"$list")"
  [ "$files" -gt 0 ] || return 0
  local out="$build/results/$name"
  rm -rf "$out"
  mkdir -p "$out"
  for ((round = 1; round <= rounds; round++)); do
    for reader in "${readers[@]}"; do
      "${pin[@]}" "$build/peer_$reader" --passes "$passes" --list "$list" >"$out/$reader.txt" 2>>"$out/$reader.passes"
    done
  done
  declare -A us cpu
  for reader in "${readers[@]}"; do
    us[$reader]="$(awk '$1 == "pass" { print $2 }' "$out/$reader.passes" | median)"
    cpu[$reader]="$(awk '$1 == "pass" { print $3 }' "$out/$reader.passes" | median)"
  done
  echo "== $name: $files files, median of $((rounds * passes)) passes, warm cache${BENCH_CPUS:+, cores $BENCH_CPUS}"
  printf '%-10s %12s %14s %12s %14s\n' reader 'us/file' 'ours/reader' 'cpu us/file' 'ours/reader'
  for reader in "${readers[@]}"; do
    printf '%-10s %12.2f %14.3f %12.2f %14.3f\n' "$reader" "${us[$reader]}" \
      "$(awk -v a="${us[ours]}" -v b="${us[$reader]}" 'BEGIN { print a / b }')" "${cpu[$reader]}" \
      "$(awk -v a="${cpu[ours]}" -v b="${cpu[$reader]}" 'BEGIN { print a / b }')"
  done
  # The readers should find the same times; count the files where they do not.
  for peer in exiv2 libexif; do
    local differ
    differ="$(paste "$out/ours.txt" "$out/$peer.txt" | awk -F'\t' '$2 != $4' | wc -l)"
    echo "times that differ, ours vs $peer: $differ of $files (listed by: paste $out/ours.txt $out/$peer.txt)"
  done
  awk -v o="${us[ours]}" -v x="${us[libexif]}" -v e="${us[exiv2]}" -v f="${us[floor]}" 'BEGIN {
    printf "goal faster than libexif: %s; 5x faster than libexiv2: %s (%.1fx); within 1.5x the floor: %s (%.2fx)\n",
      (o < x ? "met" : "MISSED"), (5 * o <= e ? "met" : "MISSED"), e / o,
      (o <= 1.5 * f ? "met" : "MISSED"), o / f }'
}

mkdir -p "$build/results"
find "$(pwd)/$photos" -maxdepth 1 -name '*.jpg' | sort >"$build/generated.list"
bench generated "$build/generated.list"
if [ -n "$folder" ]; then
  find "$(cd "$folder" && pwd)" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.jpe' \) |
    sort >"$build/folder.list"
  bench folder "$build/folder.list"
fi
