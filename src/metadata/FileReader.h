#pragma once

// The reading of one file: opened once, read forward through one buffer,
// closed on every way out.

#include <cerrno>
#include <cstddef>
#include <string>

// Extension of the last path component, dot included, lower-cased (ASCII).
std::string LowerExtension(const std::string& path);
// A file that is there and is not a directory.
bool FileExists(const std::string& path);

// The open file of one LoadMetadata call, closed on every way out.
class TFileHandle {
 public:
  enum TOutcome { Opened, Missing, Unreadable };

  TOutcome Open(const std::string& path);
  ~TFileHandle();
  int Fd = -1;
};

// Reads an open file forward through one buffer: a first read of 4 KiB, then
// as much as each request asks. Never a system call per byte, never the
// whole file.
class TFileReader {
 public:
  explicit TFileReader(int fd) : Fd(fd) {}

  // The next byte, or -1 at the end of the file (or on a read error).
  int ReadByte() {
    if (Pos == Len && !Fill()) return -1;
    return static_cast<unsigned char>(Buffer[Pos++]);
  }

  // Reads up to n bytes into dst; fewer only at the end of the file or on a
  // read error.
  std::size_t Read(char* dst, std::size_t n);

  bool Failed() const { return ReadFailed; }
  // The path named a directory: the open worked, reading did not.
  bool IsDirectory() const { return ReadErrno == EISDIR; }

 private:
  bool Fill();

  int Fd;
  char Buffer[4096];
  std::size_t Pos = 0;
  std::size_t Len = 0;
  bool AtEnd = false;
  bool ReadFailed = false;
  int ReadErrno = 0;
};
