/*
 * Holds output in a hidden sibling of the target until a rename puts it in place. The constructor
 * creates that file, WriteAll can fill it, and Commit comes last; without it the destructor
 * deletes the file.
 */
#include "TargetFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ExportJob.h"

std::string FileError(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error) + ".";
}

TTargetFile::TTargetFile(std::string target) : m_target(std::move(target)) {
  const std::filesystem::path path(m_target);
  // A hidden name beside the target: the rename at the end stays within one
  // file system, so it is atomic. The extension stays, for readers that
  // go by it.
  const std::string extension = path.extension().string();
  std::string hidden(1, '.');
  hidden += path.stem().string();
  hidden += ".partial-XXXXXX";
  hidden += extension;
  std::string name = (path.parent_path() / hidden).string();
  // The suffix length shows mkstemps where the X's end: 4 for film.mp4, whose template is
  // .film.partial-XXXXXX.mp4. It fills them in within name itself.
  const int fd = mkstemps(name.data(), int(extension.size()));
  if (fd < 0) throw TExportError(FileError("Cannot write", m_target, errno));
  // mkstemps creates the file as 0600, and a rename keeps the mode.
  fchmod(fd, 0644);
  close(fd);
  m_temporary = name;
}

TTargetFile::TTargetFile(TTargetFile&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_temporary(std::move(other.m_temporary)),
      m_committed(other.m_committed) {
  // Keeps the moved-from object's destructor from unlinking the file the new object now owns.
  other.m_committed = true;
}

TTargetFile::~TTargetFile() {
  if (!m_committed && !m_temporary.empty()) unlink(m_temporary.c_str());
}

void TTargetFile::WriteAll(std::string_view bytes) {
  const int fd = open(m_temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw TExportError(FileError("Cannot write", m_target, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 sets no errno, so it counts as a full disk; errno is saved before close can
      // change it.
      const int error = n < 0 ? errno : ENOSPC;
      close(fd);
      throw TExportError(FileError("Cannot write", m_target, error));
    }
    done += std::size_t(n);
  }
  // Some file systems report a delayed write error only here.
  if (close(fd) != 0) throw TExportError(FileError("Cannot write", m_target, errno));
}

void TTargetFile::Commit() {
  if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    throw TExportError(FileError("Cannot write", m_target, errno));
  // Set only after the rename succeeds, so a failed one leaves the cleanup to the destructor.
  m_committed = true;
}
