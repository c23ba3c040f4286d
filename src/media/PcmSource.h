#pragma once

#include <cstdint>

// Interleaved signed 16-bit PCM from any exact frame: one recording's
// decoder, or an event's timeline of several. The player and the export
// read through this, so they play and write either alike.
class TPcmSource {
 public:
  virtual ~TPcmSource() = default;
  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;
  // Exact number of frames a read from the start yields.
  virtual std::int64_t lengthFrames() const = 0;
  // Writes up to maxFrames frames (channels() samples each); returns the
  // number written, 0 at the end.
  virtual std::int64_t read(std::int16_t* out, std::int64_t maxFrames) = 0;
  // The next read starts at this frame, clamped to 0..lengthFrames().
  virtual void seek(std::int64_t frame) = 0;
  // The frame the next read returns first.
  virtual std::int64_t nextFrame() const = 0;
  virtual bool atEnd() const = 0;
};
