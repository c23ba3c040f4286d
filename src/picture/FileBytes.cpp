#include "FileBytes.h"

#include <QFile>
#include <QFileInfo>

#include "FileReader.h"
#include "PictureError.h"

namespace {

[[noreturn]] void ThrowUnreadable(const char* what, const QString& path, const QString& why) {
  throw TPictureError(TPictureError::TKind::Unreadable,
                      QStringLiteral("%1 file \"%2\". %3")
                          .arg(QLatin1String(what), QFileInfo(path).absoluteFilePath(), why));
}

}  // namespace

QByteArray ReadWholeFile(const QString& path) {
  const TFileType type = FileTypeOf(QFile::encodeName(path).toStdString());
  if (type == TFileType::Folder || type == TFileType::Other)
    ThrowUnreadable("Cannot open", path, QStringLiteral("It is not a regular file."));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowUnreadable("Cannot open", path, file.errorString());
  if (file.size() > MaxPictureFileBytes)
    throw TPictureError(TPictureError::TKind::TooLarge, FileTooLargeMessage(file.size()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    ThrowUnreadable("Cannot read", path, file.errorString());
  return bytes;
}
