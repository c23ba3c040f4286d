#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Extension of the last path component, dot included, lower-cased (ASCII).
std::string LowerExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name(path);
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// A file that is there and is not a directory.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

TFileType FileTypeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return TFileType::Missing;
  if (S_ISREG(st.st_mode)) return TFileType::Regular;
  return S_ISDIR(st.st_mode) ? TFileType::Folder : TFileType::Other;
}

std::string NotRegularFileText(const std::string& path) {
  const TFileType type = FileTypeOf(path);
  if (type == TFileType::Missing || type == TFileType::Regular) return {};
  return path + " is not a regular file";
}

// O_NONBLOCK keeps a FIFO without a writer from hanging the open (its reads
// then end at once). Whether the path is a directory shows at the first read,
// which saves a stat call per photo.
TFileHandle::TOutcome TFileHandle::Open(const std::string& path) {
  Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd >= 0) return Opened;
  return errno == ENOENT || errno == ENOTDIR || !FileExists(path) ? Missing : Unreadable;
}

TFileHandle::~TFileHandle() {
  if (Fd >= 0) ::close(Fd);
}
