#pragma once

#include <string>

// A file written under a temporary name in its target folder and renamed
// to its name only once the whole export has succeeded: a cancelled or
// failed export, or a crash, leaves no partial file under the real name.
// The destructor removes the temporary file unless it was committed.
class TTargetFile {
 public:
  // Creates the temporary file; throws TExportError naming the target when
  // its folder cannot be written.
  explicit TTargetFile(std::string target);
  ~TTargetFile();
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;
  TTargetFile(TTargetFile&& other) noexcept;
  TTargetFile& operator=(TTargetFile&&) = delete;

  const std::string& Target() const { return m_target; }
  const std::string& TemporaryPath() const { return m_temporary; }

  // Writes bytes into the temporary file, replacing what it held; throws
  // TExportError when they cannot all be written (a full disk).
  void WriteAll(std::string_view bytes);

  // Renames the temporary file to the target; throws TExportError.
  void Commit();

 private:
  std::string m_target;
  std::string m_temporary;
  bool m_committed = false;
};

// "<what>: <system's reason>" for the failure of a file operation.
std::string FileError(const std::string& what, const std::string& path, int error);
