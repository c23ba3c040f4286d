#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class THeifSource;

// The whole file at `path`, for a decoder that works from memory. Refused
// unread (TPictureError, TooLarge) above MaxPictureFileBytes; Unreadable for
// a file that does not open or read, and for anything but a regular file: a
// FIFO or a device would block the read for good.
QByteArray ReadWholeFile(const QString& path);

// A photo file held open and read by offset: a camera raw file is shown from
// a preview in it, which is read alone. Refuses what ReadWholeFile refuses
// to open.
class TPhotoFile {
 public:
  explicit TPhotoFile(const QString& path);
  ~TPhotoFile();
  TPhotoFile(const TPhotoFile&) = delete;
  TPhotoFile& operator=(const TPhotoFile&) = delete;

  const THeifSource& Source() const { return *m_source; }
  // The bytes [offset, offset + length): Unreadable when they do not lie in
  // the file or do not read, TooLarge above MaxPictureFileBytes, checked
  // before anything is allocated.
  QByteArray Range(quint64 offset, quint64 length) const;

 private:
  QString m_path;
  int m_fd = -1;
  std::unique_ptr<THeifSource> m_source;
};
