#pragma once

#include <string>
#include <string_view>
#include <vector>

// The one list of the recordings the open dialog offers: the endings of the
// sound files the player decodes (through FFmpeg), lower case.
const std::vector<std::string_view>& RecordingEndings();

// The endings as one dialog pattern: "*.wav;*.mp3;...".
std::string RecordingPatterns();
