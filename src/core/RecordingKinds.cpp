/*
 * Holds the recording endings and builds the dialog pattern from them, so the two cannot differ.
 */
#include "RecordingKinds.h"

const std::vector<std::string_view>& RecordingEndings() {
  static const std::vector<std::string_view> endings = {
      ".wav",  ".mp3", ".m4a", ".mp4",  ".mov", ".aac",  ".flac", ".ogg",  ".oga",
      ".opus", ".mp2", ".ac3", ".eac3", ".aif", ".aiff", ".mka",  ".webm", ".wma",
  };
  return endings;
}

std::string RecordingPatterns() {
  std::string patterns;
  for (const std::string_view ending : RecordingEndings()) {
    // Separators go before every ending but the first, so none trails.
    if (!patterns.empty()) patterns += ';';
    patterns += '*';
    patterns += ending;
  }
  return patterns;
}
