#!/usr/bin/env bash
# The scripted random user for longer than ./test.sh runs it.
#   scripts/soak.sh [SECONDS | --steps N] [--seed S] [--asan] [--keep-going]
# Default: 600 seconds of the Release build (build/release) with a random
# seed and the memory check (resident memory at the end within 10 % of that
# after the first thousand steps). --asan runs the sanitizer build
# (build/test) instead, without the memory check: its quarantine holds freed
# memory. --keep-going starts again on the next seed after a failure until
# the time is up, and lists the failing seeds at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
steps=
seed=random
asan=
keep_going=
while [ $# -gt 0 ]; do
  case "$1" in
    --steps) steps=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --asan) asan=1; shift ;;
    --keep-going) keep_going=1; shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *[!0-9]*) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
    *) seconds=$1; shift ;;
  esac
done

if [ -n "$asan" ]; then
  build=build/test
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCHRONOLUX_SANITIZE=ON -DCHRONOLUX_BUILD_TESTS=ON >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  memory=0
else
  build=build/release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHRONOLUX_BUILD_TESTS=ON >/dev/null
  memory=1
fi
cmake --build "$build" --parallel 2 --target app_soak_tests

export QT_QPA_PLATFORM=offscreen
export CHRONOLUX_SOAK_MEMORY=$memory
if [ -n "$steps" ]; then
  export CHRONOLUX_SOAK_STEPS=$steps
else
  export CHRONOLUX_SOAK_SECONDS=$seconds
fi

[ "$seed" = random ] && seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
end=$(($(date +%s) + seconds))
failed=()
while :; do
  if CHRONOLUX_SOAK_SEED=$seed "$build/tests/app/app_soak_tests" \
      --gtest_filter=SoakTest.RandomUserKeepsTheWindowWhole; then
    break
  fi
  failed+=("$seed")
  echo "soak.sh: seed $seed failed" >&2
  left=$((end - $(date +%s)))
  if [ -z "$keep_going" ] || [ -n "$steps" ] || [ "$left" -le 10 ]; then break; fi
  export CHRONOLUX_SOAK_SECONDS=$left
  seed=$(((seed + 1) % 4294967296))
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "soak.sh: failing seeds: ${failed[*]}" >&2
  exit 1
fi
