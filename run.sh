#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHRONOLUX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

if [ -x "$build/src/app/chronolux" ]; then
  exec "$build/src/app/chronolux" "$@"
fi
if [ $# -eq 0 ]; then
  echo "Usage: ./run.sh [--detail | --time] PHOTO..."
  echo "Prints the metadata the reader finds in each photo (JPEG, TIFF, NEF)."
  exit 0
fi
exec "$build/tools/chronolux-exif" "$@"
