#!/usr/bin/env bash
# Builds the fuzz targets (the reader's and the copies' date rewrite) with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds
# (default 60). The corpus each run grows is kept in fuzz/corpus/<target>
# (ignored by git); files that make a target fail land in
# fuzz/corpus/artifacts/<target>/. The fuzzers run at the lowest priority so
# that other builds on the machine go first.
#
#   scripts/fuzz.sh [seconds [target...]]   (targets: jpeg tiff iptc heif raw copies xmp)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(jpeg tiff iptc heif raw copies xmp); fi

# libFuzzer and the sanitizer runtimes come with clang's compiler-rt, the
# coverage tools with llvm, the processor-time measure with time; only
# fuzzing needs them.
./scripts/install-deps.sh clang libclang-rt-dev llvm-14 time

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCHRONOLUX_SANITIZE=ON -DCHRONOLUX_FUZZ=ON \
  -DCHRONOLUX_BUILD_TESTS=OFF -DCHRONOLUX_BUILD_APP=OFF >/dev/null
nice -n 19 cmake --build "$build" --target fuzz_jpeg fuzz_tiff fuzz_iptc fuzz_heif fuzz_raw fuzz_copies fuzz_xmp --parallel 2

# A file that takes over a second of processor time is a hang. libFuzzer
# times units on the wall clock, which a loaded machine stretches (the
# fuzzers run last in line), so it stops only beyond 30 s; every unit it saw
# take over a second is timed again on its own, in processor time. 64 MB in
# one allocation is a length the reader trusted (its largest buffer is the
# 256000-byte TIFF window).
cpu_seconds() {
  local out
  out="$(mktemp)"
  /usr/bin/time -o "$out" -f '%U %S' "$@" >/dev/null 2>&1 || true
  awk '{ print $1 + $2 }' "$out"
  rm -f "$out"
}

status=0
for target in "${targets[@]}"; do
  corpus="fuzz/corpus/$target"
  artifacts="fuzz/corpus/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "fuzz/seeds/$target")
  if [ -d "fuzz/regressions/$target" ]; then inputs+=("fuzz/regressions/$target"); fi
  max_len=16384
  if [ "$target" = iptc ]; then max_len=4096; fi
  # A packet with room for its RDF, a few properties and a declaration.
  if [ "$target" = xmp ]; then max_len=8192; fi
  echo "== fuzz_$target for ${seconds} s"
  log="$artifacts/last-run.log"
  rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 19 "$build/fuzz/fuzz_$target" "${inputs[@]}" \
    -dict=fuzz/reader.dict -max_total_time="$seconds" -timeout=30 -report_slow_units=1 \
    -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1 || rc=$?
  # Executions, coverage (edges "cov", features "ft") and corpus at the end.
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|slowest_unit_time_sec|peak_rss_mb)' "$log" || true
  if [ "$rc" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" || true
    echo "fuzz_$target failed (exit $rc); see $log"
    status=1
  fi
  for unit in "$artifacts"/slow-unit-* "$artifacts"/timeout-*; do
    [ -e "$unit" ] || continue
    # The empty run is the program's own start-up, not the unit's.
    base="$(cpu_seconds "$build/fuzz/fuzz_$target" -runs=0)"
    took="$(cpu_seconds "$build/fuzz/fuzz_$target" "$unit")"
    if awk -v t="$took" -v b="$base" 'BEGIN { exit !(t - b > 1.0) }'; then
      echo "fuzz_$target: $unit takes ${took} s of processor time"
      status=1
    else
      rm -f "$unit"  # slow only because the machine was busy
    fi
  done
done

# Coverage that each target's corpus (grown, seeds and regression files)
# reaches in the reader: the replay programs built with clang's source
# coverage, run over it once.
cov=build/fuzzcov
cmake -S . -B "$cov" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCHRONOLUX_BUILD_TESTS=ON -DCHRONOLUX_BUILD_APP=OFF >/dev/null
nice -n 19 cmake --build "$cov" --target fuzz_jpeg fuzz_tiff fuzz_iptc fuzz_heif fuzz_raw fuzz_copies fuzz_xmp --parallel 2 >/dev/null
for target in "${targets[@]}"; do
  rm -f "$cov/$target".prof*
  LLVM_PROFILE_FILE="$cov/$target.profraw" nice -n 19 "$cov/fuzz/fuzz_$target" \
    "fuzz/corpus/$target" "fuzz/seeds/$target" "fuzz/regressions/$target" >/dev/null ||
    echo "replay of the fuzz_$target corpus failed"
  llvm-profdata-14 merge -o "$cov/$target.profdata" "$cov/$target.profraw"
  echo "== coverage of src/metadata and the copies by the fuzz_$target corpus"
  llvm-cov-14 report "$cov/fuzz/fuzz_$target" -instr-profile="$cov/$target.profdata" \
    src/metadata src/export/PhotoCopies.cpp |
    awk '{ name = $1; sub(/.*\//, "", name) }
      name ~ /^(ImgData|MakerNote|Rendering|TagTables|Iptc|HeifBoxes|RawPreview|CanonCiff|PhotoCopies|XmpPacket)\.cpp$|^TOTAL$/ {
      printf "  %-14s lines %8s  branches %8s  regions %8s\n", name, $10, $13, $4 }'
done
exit "$status"
