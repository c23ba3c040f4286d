#pragma once

// The fuzz targets read their input the way the application reads a photo:
// through LoadMetadata on a file. The input is written to one file per
// process in memory-backed storage, rewritten in place for every input, so
// that the reader's own file buffering is fuzzed too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzinput {

class TInputFile {
 public:
  // extension: ".jpg" or ".tif", which routes the file in LoadMetadata.
  explicit TInputFile(const std::string& extension) {
    const char* dir = std::getenv("CHRONOLUX_FUZZ_DIR");
    struct stat st {};
    std::string base = dir && *dir ? dir : (::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp");
    Path = base + "/chronolux-fuzz-" + std::to_string(::getpid()) + extension;
    Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0) std::abort();
  }
  ~TInputFile() {
    ::close(Fd);
    ::unlink(Path.c_str());
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Makes the file hold exactly these bytes; returns its path.
  const std::string& Hold(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(Fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(Fd, data + done, size - done, off_t(done));
      if (n <= 0) std::abort();
      done += std::size_t(n);
    }
    return Path;
  }

 private:
  std::string Path;
  int Fd = -1;
};

}  // namespace fuzzinput
