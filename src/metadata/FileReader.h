#pragma once

// The reading of one file: opened once, read forward through one buffer,
// closed on every way out.

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Extension of the last path component, dot included, lower-cased (ASCII).
std::string LowerExtension(const std::string& path);
// The same written into out, for a read per file that allocates nothing;
// empty when it is longer than out (no known ending is).
std::string_view LowerExtensionInto(std::string_view path, std::span<char> out);
// A file that is there and is not a directory.
bool FileExists(const std::string& path);
// What `path` is, by stat (links followed), before anything opens it: a
// FIFO without a writer, a device or a socket can block an open or a read
// for good, so callers refuse anything but a regular file.
enum class TFileType { Missing, Regular, Folder, Other };
TFileType FileTypeOf(const std::string& path);
// "<path> is not a regular file" for a folder, FIFO, device or socket;
// empty for a regular file or a missing one (whose open says why).
std::string NotRegularFileText(const std::string& path);

// The open file of one LoadMetadata call, closed on every way out.
class TFileHandle {
 public:
  enum TOutcome { Opened, Missing, Unreadable };

  TOutcome Open(const std::string& path);
  ~TFileHandle();
  int Fd = -1;
};

// Reads an open file forward through one buffer: a first read of 16 KiB, then
// as much as each request asks. Never a system call per byte, never the
// whole file.
class TFileReader {
 public:
  // `firstBytes` (at most FirstBytes) is what the first read takes.
  explicit TFileReader(int fd, std::size_t firstBytes = FirstBytes)
      : Fd(fd), FirstRead(std::min(firstBytes, FirstBytes)) {}

  // The first read takes 16 KiB: the EXIF segment of most camera photos,
  // directories and dates, in the one call the open needs anyway. A read
  // for the capture time alone takes 4 KiB, where the dates of most photos
  // lie: the copy of bytes no one reads costs more than the rare second call.
  static constexpr std::size_t FirstBytes = 16 << 10;
  static constexpr std::size_t TimeFirstBytes = 4 << 10;

  // The next byte, or -1 at the end of the file (or on a read error).
  int ReadByte() {
    if (Pos == Len && !Fill()) return -1;
    return static_cast<unsigned char>(Buffer[Pos++]);
  }

  // The first bytes of the file, not consumed; fewer at its end. Only before
  // anything has been read.
  std::string_view PeekStart(std::size_t n) {
    if (Len == 0) Fill();
    return std::string_view(Buffer, std::min(n, Len));
  }

  // Reads up to n bytes into dst; fewer only at the end of the file or on a
  // read error.
  std::size_t Read(char* dst, std::size_t n);

  // Passes over the next n bytes, reading none of those beyond the buffer;
  // a file that ends before them reads as ended.
  void Skip(std::uint64_t n);

  // Bytes read from the file and not yet consumed.
  std::size_t Held() const { return Len - Pos; }
  // Consumes up to n of them (no read), valid until the next call.
  std::string_view TakeHeld(std::size_t n) {
    const std::string_view held(Buffer + Pos, std::min(n, Len - Pos));
    Pos += held.size();
    return held;
  }

  // The file offset of the next byte to consume (the file opened at 0).
  std::uint64_t Offset() const { return FdOffset - (Len - Pos); }

  // Reads up to n bytes at a file offset into dst, without moving through
  // the file: a piece far ahead costs one call and only its own bytes.
  // Fewer at the end of the file or on a read error.
  std::size_t ReadAt(std::uint64_t offset, char* dst, std::size_t n);

  bool Failed() const { return ReadFailed; }
  // The path named a directory: the open worked, reading did not.
  bool IsDirectory() const { return ReadErrno == EISDIR; }

 private:
  bool Fill();

  // Later reads take 4 KiB behind each request, usually the next segment's
  // head.
  static constexpr std::size_t TailBytes = 4 << 10;

  int Fd;
  std::size_t FirstRead;
  char Buffer[FirstBytes];
  std::size_t Pos = 0;
  std::size_t Len = 0;
  // Where the descriptor stands: the bytes read and passed over.
  std::uint64_t FdOffset = 0;
  bool AtEnd = false;
  bool Filled = false;
  bool ReadFailed = false;
  int ReadErrno = 0;
};

// Inline: the scan reads a file through these in a few calls per segment.
inline std::size_t TFileReader::Read(char* dst, std::size_t n) {
  std::size_t done = std::min(n, Len - Pos);
  std::copy_n(Buffer + Pos, done, dst);
  Pos += done;
  while (done < n && !AtEnd) {
    // The buffer is empty here: one call fills the rest of the request
    // and the buffer behind it, which usually holds the next segment.
    iovec parts[2] = {{dst + done, n - done}, {Buffer, TailBytes}};
    const ssize_t got = ::readv(Fd, parts, 2);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ReadFailed = got < 0;
      if (ReadFailed) ReadErrno = errno;
      AtEnd = true;
      break;
    }
    const auto g = static_cast<std::size_t>(got);
    FdOffset += g;
    if (g <= n - done) {
      done += g;
    } else {
      Pos = 0;
      Len = g - (n - done);
      done = n;
    }
  }
  return done;
}

inline void TFileReader::Skip(std::uint64_t n) {
  const std::size_t held = std::min<std::uint64_t>(n, Len - Pos);
  Pos += held;
  n -= held;
  if (n == 0) return;
  // Past the end of the file the next read finds nothing.
  const off_t at = n > std::uint64_t(INT64_MAX) ? -1 : ::lseek(Fd, off_t(n), SEEK_CUR);
  if (at < 0)
    AtEnd = true;
  else
    FdOffset = std::uint64_t(at);
  Filled = true;
}

inline bool TFileReader::Fill() {
  Pos = 0;
  Len = 0;
  while (!AtEnd) {
    const ssize_t got = ::read(Fd, Buffer, Filled ? TailBytes : FirstRead);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ReadFailed = got < 0;
      if (ReadFailed) ReadErrno = errno;
      AtEnd = true;
      break;
    }
    Len = static_cast<std::size_t>(got);
    FdOffset += Len;
    Filled = true;
    break;
  }
  return Len > 0;
}

inline std::size_t TFileReader::ReadAt(std::uint64_t offset, char* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n && offset + done <= std::uint64_t(INT64_MAX)) {
    const ssize_t got = ::pread(Fd, dst + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}
