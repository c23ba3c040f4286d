#!/usr/bin/env bash
# Times the export of an event into a 1080p video against the ffmpeg command
# an expert would type for the same photos and sound, in one run, on all the
# cores and on two (taskset -c 0,1), and sets it against its floor: the
# photos' decode spread over the cores, or the sound's encode when that
# takes longer. The event: CHRONOLUX_EXPORT_MINUTES minutes (12 unless set;
# 60 for the full hour) with a 24 MP photo every 7.2 s.
#
#   scripts/bench-export.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHRONOLUX_BUILD_BENCH=ON \
  -DCHRONOLUX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel 3 --target export_bench >/dev/null
mkdir -p "$build/results"

run() {
  local name="$1"
  shift
  "$@" "$build/bench/export/export_bench" --benchmark_out="$build/results/export-$name.json" \
    --benchmark_out_format=json >/dev/null
}
run all
run two taskset -c 0,1

python3 - "$build/results" "$(nproc)" <<'PY'
import json, sys
folder, cores = sys.argv[1], int(sys.argv[2])
for name, count in (("all", cores), ("two", 2)):
    data = json.load(open(f"{folder}/export-{name}.json"))
    t = {b["name"].split("/")[0]: b["real_time"] for b in data["benchmarks"]}
    photos = int(next(b for b in data["benchmarks"] if b["name"].startswith("BM_OursEncodedSound"))["photos"])
    decode, sound = t["BM_DecodePhotosOneThread"], t["BM_EncodeSound"]
    floor = max(decode / count, sound)
    print(f"== {count} cores, {photos} photos of 24 MP, 1080p (seconds, wall clock)")
    for sound_kind in ("Encoded", "Copied"):
        ours, theirs = t[f"BM_Ours{sound_kind}Sound"], t[f"BM_Ffmpeg{sound_kind}Sound"]
        print(f"sound {sound_kind.lower():8} ours {ours:7.2f}  ffmpeg {theirs:7.2f}  ours/ffmpeg {ours / theirs:5.2f}")
    ours = t["BM_OursEncodedSound"]
    print(f"floor: decode on one thread {decode:.2f} / {count} cores, sound encode {sound:.2f}: "
          f"{floor:.2f}; ours/floor {ours / floor:.2f}")
PY
