#!/usr/bin/env bash
# Makes the demo event: a recording of 25 seconds in which a voice says
# "photo one" ... "photo six" at the moments six photos were taken, each
# photo's shutter clicks within its second, and the six photos, whose EXIF
# capture times fall at those moments; and a phone's photos, 83 s ahead, with
# a click at each of their moments, so that the event synchronises by its
# shutter sounds alone.
#
#   ./scripts/make-demo.sh [FOLDER]      (default: demo/)
#
# Then start the program (./run.sh), press "Open sound...", choose
# FOLDER/event.wav and answer Yes: the photos are listed with their times.
#
# The photos are written by the program chronolux-demo-photos, built here
# (Release, in build/release) unless CHRONOLUX_DEMO_PHOTOS names it; the voice
# is espeak-ng's, put in place with sox.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/demo}

tool=${CHRONOLUX_DEMO_PHOTOS:-}
if [ -z "$tool" ]; then
  "$root/scripts/install-deps.sh"
  build=$root/build/release
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHRONOLUX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target chronolux-demo-photos --parallel "$(nproc)" >/dev/null
  tool=$build/src/app/demo/chronolux-demo-photos
fi
for program in espeak-ng sox; do
  if ! command -v "$program" >/dev/null; then
    echo "make-demo.sh: $program is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

mkdir -p "$out"
# An event saved beside an earlier demo would be opened in place of the new one.
rm -f "$out/event.chronolux"
work=$(mktemp -d "${TMPDIR:-/tmp}/chronolux-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One rate and one channel for every part: 16 kHz holds a voice, and a
# millisecond is a whole number of frames.
rate=16000
"$tool" "$out" >"$work/schedule"

# A shutter: 15 ms of white noise fading out.
sox -n -r "$rate" -c 1 -b 16 "$work/click.wav" synth 0.015 whitenoise fade t 0 0.015 0.015 vol 0.9

length=
parts=()
n=0
clicks=0
while read -r kind seconds text; do
  case $kind in
    length) length=$seconds ;;
    cue)
      n=$((n + 1))
      espeak-ng -s 150 -w "$work/voice$n.wav" "$text"
      # The cue starts at its moment: silence before it, then the voice.
      sox "$work/voice$n.wav" -r "$rate" -c 1 -b 16 "$work/cue$n.wav" pad "$seconds"
      parts+=(-v 0.3 "$work/cue$n.wav")
      ;;
    click)
      clicks=$((clicks + 1))
      sox "$work/click.wav" "$work/click$clicks.wav" pad "$seconds"
      parts+=(-v 1 "$work/click$clicks.wav")
      ;;
  esac
done <"$work/schedule"
if [ -z "$length" ] || [ "$n" -eq 0 ]; then
  echo "make-demo.sh: $tool gave no cues" >&2
  exit 1
fi

# A silent bed of the whole length, the cues and clicks mixed onto it at full
# volume, cut to the length.
sox -n -r "$rate" -c 1 -b 16 "$work/bed.wav" trim 0 "$length"
sox -m -v 1 "$work/bed.wav" "${parts[@]}" -b 16 "$out/event.wav" trim 0 "$length"

echo "Demo event in $out: event.wav ($length s) and $(find "$out" -maxdepth 1 -iname '*.jpg' | wc -l) photos"
