#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop
# needs: the programs, a valid desktop entry, the icon and the event type.
#   install-test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix=$(mktemp -d /tmp/chronolux-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/chronolux bin/chronolux-exif bin/chronolux-export share/applications/chronolux.desktop \
  share/icons/hicolor/scalable/apps/chronolux.svg share/mime/packages/chronolux.xml; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/chronolux.desktop"
grep -q '^MimeType=.*application/x-chronolux-event' "$prefix/share/applications/chronolux.desktop"
grep -q 'glob pattern="\*.chronolux"' "$prefix/share/mime/packages/chronolux.xml"
# The installed program answers on its command line without a display.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/chronolux" --version | grep -q '^Chronolux '
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/chronolux" --help | grep -q 'EVENT.chronolux'
echo "installed and valid"
