#!/usr/bin/env bash
# Installs, with apt-get, only the Debian 12 packages this project needs that
# are missing, and the extra ones named as arguments (for scripts that need
# more, such as fuzzing). Quick when everything is already there.
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev
  # XMP: a safe parser for reading dates, a library for editing sidecars, and
  # ExifTool to read written sidecars back in the tests
  libexpat1-dev libexempi-dev libimage-exiftool-perl
  # phone photos (HEIC): decoding, and encoding the test fixtures
  libheif-dev
  # camera raw files whose previews do not cover the area: their raw data
  libraw-dev
  qt6-base-dev qt6-multimedia-dev libgl-dev
  # the narrow face the window is laid out for (a fresh system has only the wide one)
  fonts-dejavu-core fonts-dejavu-extra
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libavfilter-dev libswscale-dev
  xvfb xauth
  # checks the installed desktop entry
  desktop-file-utils
  # test recordings and the headless sound server
  sox lame flac ffmpeg pulseaudio pulseaudio-utils espeak-ng
  # the exported web page's test: a headless browser and the script driving it
  chromium nodejs
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
