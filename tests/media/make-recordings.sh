#!/usr/bin/env bash
# Makes the small test recordings: make-recordings.sh <out-dir> <make_pattern_wav>.
# Pattern files (every sample tells its frame) for the lossless formats; a
# sweep and noise, encoded by lame, flac and ffmpeg, for the lossy ones.
set -euo pipefail
out=$1
pattern=$2
mkdir -p "$out"
cd "$out"

"$pattern" pattern-44k-stereo.wav 44100 2 132300
"$pattern" pattern-8k-mono.wav 8000 1 24000
"$pattern" pattern-48k-stereo.wav 48000 2 96000
# Long enough to start and then follow for two seconds through a real sink.
"$pattern" pattern-44k-6s.wav 44100 2 264600
flac -s -f -o pattern-44k-stereo.flac pattern-44k-stereo.wav
# A WAV whose header claims more data than the file holds.
head -c 200044 pattern-44k-stereo.wav >truncated.wav

# Left: a sweep; right: pink noise. Repeatable (-R), so every build makes the same bytes.
sox -R -n -r 44100 -c 2 -b 16 music.wav synth 3 sine 100-4000 pinknoise vol 0.5
lame --quiet -b 128 music.wav cbr.mp3
lame --quiet -V 4 music.wav vbr.mp3
lame --quiet -V 4 -t music.wav vbr-noheader.mp3
lame --quiet --resample 22.05 -m m -V 6 -t music.wav vbr22-mono-noheader.mp3
ffmpeg -loglevel error -y -i music.wav -c:a libopus -b:a 64k music.opus
ffmpeg -loglevel error -y -i music.wav -c:a aac -b:a 96k music.m4a

# A sine sweep: low-bitrate VBR MP3 frames of it draw their bit reservoir from
# many frames back, and its lengths and seeks show a frame off at once.
sox -R -n -r 44100 -c 2 -b 16 sweep.wav synth 37.3 sine 300-900
for q in 2 4 7; do
  ffmpeg -loglevel error -y -i sweep.wav -c:a libmp3lame -q:a "$q" "sweep-q$q.mp3"
  ffmpeg -loglevel error -y -i sweep.wav -c:a libmp3lame -q:a "$q" -write_xing 0 "sweep-q$q-noxing.mp3"
done
flac -s -f -o sweep.flac sweep.wav
# Its STREAMINFO promises 37.3 s; the file holds about 3.
head -c 100000 sweep.flac >sweep-truncated.flac
ffmpeg -loglevel error -y -i sweep.wav -c:a libvorbis sweep.ogg
# Bare streams, timed by their demuxers from the bitrate.
ffmpeg -loglevel error -y -i sweep.wav -c:a mp2 sweep.mp2
ffmpeg -loglevel error -y -i sweep.wav -c:a ac3 sweep.ac3
ffmpeg -loglevel error -y -i sweep.wav -c:a eac3 sweep.eac3
ffmpeg -loglevel error -y -i sweep.wav -c:a aac -f adts sweep.aac
rm sweep.wav sweep.flac

# A take split by a recorder into three parts at odd lengths (Zoom's names),
# cut from one pattern so the joined parts must equal it sample for sample.
"$pattern" take-whole.wav 44100 2 150001
mkdir -p take take-gap mp3take
sox take-whole.wav take/ZOOM0001.WAV trim 0s 40001s
sox take-whole.wav take/ZOOM0001_0001.WAV trim 40001s 50000s
sox take-whole.wav take/ZOOM0001_0002.WAV trim 90001s
# The same take with its middle part lost.
cp take/ZOOM0001.WAV take/ZOOM0001_0002.WAV take-gap/
# A tone encoded whole and in three parts, each part an encode of its own with
# its encoder delay and padding in the LAME header.
sox -R -n -r 44100 -c 2 -b 16 tone.wav synth 6 sine 300-500 vol 0.5
lame --quiet -b 192 tone.wav tone-whole.mp3
sox tone.wav mp3take/TAKE_0001.wav trim 0s 88201s
sox tone.wav mp3take/TAKE_0002.wav trim 88201s 90000s
sox tone.wav mp3take/TAKE_0003.wav trim 178201s
for part in 1 2 3; do
  lame --quiet -b 192 "mp3take/TAKE_000$part.wav" "mp3take/TAKE_000$part.MP3"
  rm "mp3take/TAKE_000$part.wav"
done
rm tone.wav
# The whole encode cut at two frame boundaries, as a recorder that splits one
# stream writes it: only the first part has the encoder's header.
mkdir -p mp3split
cut1=$(ffprobe -v error -select_streams a -show_entries packet=pos -of csv=p=0 tone-whole.mp3 | sed -n '76p' | tr -d ,)
cut2=$(ffprobe -v error -select_streams a -show_entries packet=pos -of csv=p=0 tone-whole.mp3 | sed -n '151p' | tr -d ,)
head -c "$cut1" tone-whole.mp3 >mp3split/TAKE_0001.MP3
# No pipe: head leaving early would end tail with SIGPIPE, which pipefail
# takes for a failure whenever the rest outgrows the pipe's buffer.
dd if=tone-whole.mp3 of=mp3split/TAKE_0002.MP3 iflag=skip_bytes,count_bytes \
  skip="$cut1" count="$((cut2 - cut1))" bs=64K status=none
tail -c +"$((cut2 + 1))" tone-whole.mp3 >mp3split/TAKE_0003.MP3

printf 'not a recording\n' >not-audio.mp3
: >empty.wav
touch stamp
