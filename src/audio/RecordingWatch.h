#pragma once

#include <string>
#include <vector>

// Tells whether the files opened at some paths are still what they were:
// each one's own descriptor is kept, so a file deleted or renamed over while
// open reads as unchanged (what is read through an open descriptor stays
// whole), while one cut short or written over in place reads as changed.
class RecordingWatch {
 public:
  // A path that cannot be opened is never reported as changed: the decoder
  // that opened it reads it its own way.
  explicit RecordingWatch(const std::string& path);
  // Every file of an event of several recordings.
  explicit RecordingWatch(const std::vector<std::string>& paths);
  ~RecordingWatch();
  RecordingWatch(const RecordingWatch&) = delete;
  RecordingWatch& operator=(const RecordingWatch&) = delete;

  // A file's size or modification time differs from when it was opened.
  // One fstat a file: cheap enough for every read.
  bool changed() const { return !changedPath().empty(); }
  // The first file so changed; empty when none is.
  std::string changedPath() const;

 private:
  struct TWatched {
    std::string Path;
    int Fd = -1;
    long long Size = 0;
    long long MtimeNs = 0;
  };
  std::vector<TWatched> m_files;
};
