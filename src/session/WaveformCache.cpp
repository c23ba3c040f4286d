#include "WaveformCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
constexpr quint32 Magic = 0x57584c43;  // "CLXW"
constexpr quint32 Version = 1;
}  // namespace

namespace WaveformCache {

QString Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Chronolux/waveforms");
}

QString FileFor(const QString& recording, const QString& cacheDir) {
  const QFileInfo info(recording);
  if (!info.exists() || cacheDir.isEmpty()) return {};
  const QString key = info.absoluteFilePath() + u'\n' + QString::number(info.size()) + u'\n' +
                      QString::number(info.lastModified().toMSecsSinceEpoch());
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(cacheDir).filePath(QString::fromLatin1(hash) + QStringLiteral(".peaks"));
}

std::optional<QByteArray> Load(const QString& cacheFile, int bucketMs) {
  QFile file(cacheFile);
  if (cacheFile.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  QDataStream in(&file);
  quint32 magic = 0, version = 0;
  qint32 bucket = 0;
  QByteArray peaks;
  in >> magic >> version >> bucket >> peaks;
  // Anything unexpected is decoded again rather than trusted.
  if (in.status() != QDataStream::Ok || magic != Magic || version != Version ||
      bucket != bucketMs || !in.atEnd())
    return std::nullopt;
  return peaks;
}

void Store(const QString& cacheFile, int bucketMs, const QByteArray& peaks) {
  if (cacheFile.isEmpty() || !QDir().mkpath(QFileInfo(cacheFile).absolutePath())) return;
  // Written whole or not at all: a reader never sees half a file.
  QSaveFile file(cacheFile);
  if (!file.open(QIODevice::WriteOnly)) return;
  QDataStream out(&file);
  out << Magic << Version << qint32(bucketMs) << peaks;
  file.commit();
}

}  // namespace WaveformCache
