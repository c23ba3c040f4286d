/*
 * Turns FFmpeg error codes into text.
 */
#include "MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

// Unknown codes still yield av_strerror's generic message.
std::string FfmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}
