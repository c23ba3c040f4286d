#pragma once

#include <string>

// Tells whether the file opened at a path is still what it was: its own
// descriptor is kept, so a file deleted or renamed over while open reads as
// unchanged (what is read through an open descriptor stays whole), while
// one cut short or written over in place reads as changed.
class RecordingWatch {
 public:
  // A path that cannot be opened is never reported as changed: the decoder
  // that opened it reads it its own way.
  explicit RecordingWatch(const std::string& path);
  ~RecordingWatch();
  RecordingWatch(const RecordingWatch&) = delete;
  RecordingWatch& operator=(const RecordingWatch&) = delete;

  // Its size or modification time differs from when it was opened. One
  // fstat: cheap enough for every read.
  bool changed() const;

 private:
  int m_fd = -1;
  long long m_size = 0;
  long long m_mtimeNs = 0;
};
