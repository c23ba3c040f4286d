#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCHRONOLUX_SANITIZE=ON -DCHRONOLUX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Two readers on two threads, and the segmented decode of a recording, under
# ThreadSanitizer, which cannot share a program with AddressSanitizer: a
# small build of its own, holding only those libraries and tests.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCHRONOLUX_TSAN=ON \
  -DCHRONOLUX_BUILD_APP=OFF -DCHRONOLUX_BUILD_TESTS=ON >/dev/null
cmake --build "$tsan" --parallel "$(nproc)" --target metadata_thread_tests \
  media_recording_pass_test shutter_tests
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/metadata/metadata_thread_tests"
# The recording decoded in parallel segments, and the onsets filtered beside it.
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/media/media_recording_pass_test"
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/shutter/shutter_tests"

# Headless: Qt draws offscreen; there is no sound card.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The playback test needs a sound server: as root (a CI box), start a private
# PulseAudio with a null sink; elsewhere the test skips when none is reachable.
if [ "$(id -u)" -eq 0 ] && command -v pulseaudio >/dev/null && command -v pacat >/dev/null; then
  pulse_dir=$(mktemp -d /tmp/chronolux-pulse.XXXXXX)
  printf '%s\n' \
    "load-module module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    "load-module module-null-sink sink_name=chronolux_null" \
    "set-default-sink chronolux_null" >"$pulse_dir/default.pa"
  stop_pulse() {
    if [ -n "${keeper_pid:-}" ]; then kill "$keeper_pid" 2>/dev/null || true; fi
    if [ -f "$pulse_dir/pid" ]; then kill "$(cat "$pulse_dir/pid")" 2>/dev/null || true; fi
    rm -rf "$pulse_dir"
  }
  trap stop_pulse EXIT
  if PULSE_RUNTIME_PATH=$pulse_dir PULSE_STATE_PATH=$pulse_dir pulseaudio -D -n \
      -F "$pulse_dir/default.pa" --exit-idle-time=-1 --log-target=file:"$pulse_dir/log"; then
    export PULSE_SERVER=unix:$pulse_dir/native
    # An idle null sink stalls a new stream for about a second; a silent
    # stream keeps it running. A freshly started server stalls the next
    # stream too: a second of silence, played to its end, settles it.
    pacat --latency-msec=20 /dev/zero &
    keeper_pid=$!
    head -c 176400 /dev/zero | timeout 10 pacat --latency-msec=20 || true
  fi
fi

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
