#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The extension of the last path component, dot included, as written.
std::string_view ExtensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot);
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

// Extension of the last path component, dot included, lower-cased (ASCII).
std::string LowerExtension(const std::string& path) {
  std::string ext(ExtensionOf(path));
  for (char& c : ext) c = LowerAscii(c);
  return ext;
}

std::string_view LowerExtensionInto(std::string_view path, std::span<char> out) {
  const std::string_view ext = ExtensionOf(path);
  if (ext.size() > out.size()) return {};
  for (std::size_t i = 0; i < ext.size(); ++i) out[i] = LowerAscii(ext[i]);
  return std::string_view(out.data(), ext.size());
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
