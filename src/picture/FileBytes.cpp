/*
 * Reads photo files either whole into memory or by byte range from a descriptor kept open. Both
 * ways check the file's type by its path before opening it, and report a failed open or read as
 * Unreadable with the absolute path. TPhotoFile opens the descriptor, lends it to the reader
 * behind Range and closes it itself.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "FileReader.h"
#include "HeifBoxes.h"
#include "PictureError.h"

namespace {

[[noreturn]] void ThrowUnreadable(const char* what, const QString& path, const QString& why) {
  throw TPictureError(TPictureError::TKind::Unreadable,
                      QStringLiteral("%1 file \"%2\". %3")
                          .arg(QLatin1String(what), QFileInfo(path).absoluteFilePath(), why));
}

// A missing file passes, so that the open that follows fails with the system's own reason.
void RequireRegular(const QString& path) {
  const TFileType type = FileTypeOf(QFile::encodeName(path).toStdString());
  if (type == TFileType::Folder || type == TFileType::Other)
    ThrowUnreadable("Cannot open", path, QStringLiteral("It is not a regular file."));
}

}  // namespace

QByteArray ReadWholeFile(const QString& path) {
  RequireRegular(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowUnreadable("Cannot open", path, file.errorString());
  if (file.size() > MaxPictureFileBytes)
    throw TPictureError(TPictureError::TKind::TooLarge, FileTooLargeMessage(file.size()));
  QByteArray bytes = file.readAll();
  // readAll returns what it got before a failure, so only error() reveals a partial result.
  if (file.error() != QFileDevice::NoError)
    ThrowUnreadable("Cannot read", path, file.errorString());
  return bytes;
}

TPhotoFile::TPhotoFile(const QString& path) : m_path(path) {
  RequireRegular(path);
  m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) ThrowUnreadable("Cannot open", path, QString::fromLocal8Bit(strerror(errno)));
  m_source = std::make_unique<THeifFile>(m_fd);
}

TPhotoFile::~TPhotoFile() {
  // The reader goes before the descriptor it was given is closed.
  m_source.reset();
  if (m_fd >= 0) ::close(m_fd);
}

QByteArray TPhotoFile::Range(quint64 offset, quint64 length) const {
  const quint64 size = m_source->Size();
  // Subtracting avoids overflow in offset + length: with size 100 and offset 90, a length of 20
  // exceeds the 10 bytes left.
  if (offset > size || length > size - offset)
    ThrowUnreadable("Cannot read", m_path, QStringLiteral("The picture lies past its end."));
  if (length > quint64(MaxPictureFileBytes))
    throw TPictureError(TPictureError::TKind::TooLarge, FileTooLargeMessage(qint64(length)));
  QByteArray bytes(qsizetype(length), Qt::Uninitialized);
  if (m_source->ReadAt(offset, bytes.data(), std::size_t(length)) != length)
    ThrowUnreadable("Cannot read", m_path, QStringLiteral("The file ended early."));
  return bytes;
}
