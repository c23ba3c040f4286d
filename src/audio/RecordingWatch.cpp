#include "RecordingWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
long long ModifiedNs(const struct stat& st) {
  return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}
}  // namespace

RecordingWatch::RecordingWatch(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  m_size = st.st_size;
  m_mtimeNs = ModifiedNs(st);
}

RecordingWatch::~RecordingWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

bool RecordingWatch::changed() const {
  if (m_fd < 0) return false;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return true;
  return st.st_size != m_size || ModifiedNs(st) != m_mtimeNs;
}
