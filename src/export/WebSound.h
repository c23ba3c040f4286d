#pragma once

#include <string>

#include "Progress.h"

// The name, in a web page's folder, the recording's sound goes under, and
// whether it is the recording's own file: MP3, AAC in MP4/M4A and Opus in
// Ogg/WebM play in every current browser as they are; anything else is
// encoded as AAC in an M4A file. Throws TExportError when the recording does
// not open or holds no sound.
struct TWebSound {
  std::string FileName;
  bool Copied = false;
};
TWebSound WebSoundOf(const std::string& recording);

// Writes the recording's sound as `sound` says at `path`: the file copied,
// or the player's decoded samples (from its first one) encoded as AAC.
// Progress goes from `from` to `to` under "sound". Throws TExportError, or
// TExportCancelled; the file at `path` is then incomplete, for the caller
// to remove.
void WriteWebSound(const std::string& recording, const TWebSound& sound, const std::string& path,
                   TProgress& progress, double from, double to);
