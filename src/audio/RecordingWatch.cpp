/*
 * Opens each file once, notes its size and modification time, and later compares those with what
 * the same descriptor reports.
 */
#include "RecordingWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
long long ModifiedNs(const struct stat& st) {
  return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}
}  // namespace

RecordingWatch::RecordingWatch(const std::string& path)
    : RecordingWatch(std::vector<std::string>{path}) {}

RecordingWatch::RecordingWatch(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A pipe or device has no fixed size to compare, so it goes unwatched, like a path that does
    // not open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      continue;
    }
    // From here the entry owns the descriptor, which stays open until the destructor.
    m_files.push_back({path, fd, st.st_size, ModifiedNs(st)});
  }
}

RecordingWatch::~RecordingWatch() {
  for (const TWatched& file : m_files) ::close(file.Fd);
}

std::string RecordingWatch::changedPath() const {
  for (const TWatched& file : m_files) {
    struct stat st {};
    if (::fstat(file.Fd, &st) != 0 || st.st_size != file.Size || ModifiedNs(st) != file.MtimeNs)
      return file.Path;
  }
  return {};
}
