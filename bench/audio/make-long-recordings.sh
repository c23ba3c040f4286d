#!/usr/bin/env bash
# Makes the one-hour recordings the audio benchmark measures, once:
# make-long-recordings.sh <out-dir>. A sweep on the left and pink noise on
# the right, so that a VBR encoder varies its frame sizes. Takes a few minutes.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
if [ ! -f hour.wav ]; then
  sox -R -n -r 44100 -c 2 -b 16 -t wav hour.wav.part synth 3600 sine 100-4000 pinknoise vol 0.5
  mv hour.wav.part hour.wav
fi
if [ ! -f hour-vbr.mp3 ]; then
  lame --quiet -V 4 hour.wav hour-vbr.mp3.part
  mv hour-vbr.mp3.part hour-vbr.mp3
fi
if [ ! -f hour-vbr-noheader.mp3 ]; then
  lame --quiet -V 4 -t hour.wav hour-vbr-noheader.mp3.part
  mv hour-vbr-noheader.mp3.part hour-vbr-noheader.mp3
fi
# Two hours: MP3 frames follow one another, so two copies make one stream.
if [ ! -f two-hours-vbr-noheader.mp3 ]; then
  cat hour-vbr-noheader.mp3 hour-vbr-noheader.mp3 >two-hours-vbr-noheader.mp3.part
  mv two-hours-vbr-noheader.mp3.part two-hours-vbr-noheader.mp3
fi
# A take of three one-hour parts, as a recorder splits it: links to the hour.
mkdir -p take-wav take-mp3
for part in "" _0001 _0002; do
  ln -sf ../hour.wav "take-wav/ZOOM0001$part.WAV"
  ln -sf ../hour-vbr.mp3 "take-mp3/ZOOM0001$part.MP3"
done
