#pragma once

#include <stdexcept>
#include <string>

// A failed player operation; what() is the text shown to the user.
class MediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by every operation that needs an open recording when none is open.
inline constexpr const char* kNoDeviceOpen = "No MCI device open";

// FFmpeg's text for one of its error codes (AVERROR).
std::string FfmpegErrorText(int code);
