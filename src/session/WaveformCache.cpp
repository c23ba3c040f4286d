/*
 * Keeps peaks and onsets in small binary files so that a later run can skip the decode. Load and
 * LoadOnsets both go through Read, which parses the whole file and gives nothing on a mismatch. An
 * empty file name stands for no cache: reading finds nothing and Store returns at once. Store and
 * Read must agree on the order and width of the fields, so a change of layout needs a new Version.
 */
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
// 2: the onsets follow the peaks.
constexpr quint32 Version = 2;
}  // namespace

namespace WaveformCache {

QString Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Chronolux/waveforms");
}

QString FileFor(const QString& recording, const QString& cacheDir) {
  const QFileInfo info(recording);
  if (!info.exists() || cacheDir.isEmpty()) return {};
  // The line breaks keep the numbers apart: size 12 with time 3 would otherwise read like size 1
  // with time 23.
  const QString key = info.absoluteFilePath() + u'\n' + QString::number(info.size()) + u'\n' +
                      QString::number(info.lastModified().toMSecsSinceEpoch());
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(cacheDir).filePath(QString::fromLatin1(hash) + QStringLiteral(".peaks"));
}

namespace {

struct TKept {
  QByteArray Peaks;
  // Unset when the file was stored without onsets; an empty list means the decode found none.
  std::optional<std::vector<TOnset>> Onsets;
};

std::optional<TKept> Read(const QString& cacheFile, int bucketMs) {
  QFile file(cacheFile);
  if (cacheFile.isEmpty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  QDataStream in(&file);
  quint32 magic = 0, version = 0;
  qint32 bucket = 0;
  TKept kept;
  bool withOnsets = false;
  in >> magic >> version >> bucket >> kept.Peaks >> withOnsets;
  // Anything unexpected is decoded again rather than trusted.
  if (in.status() != QDataStream::Ok || magic != Magic || version != Version || bucket != bucketMs)
    return std::nullopt;
  if (withOnsets) {
    quint32 count = 0;
    in >> count;
    // Each onset takes 16 bytes (the stream writes floats as doubles): a
    // count beyond what the file holds is damage, not a size to reserve.
    if (in.status() != QDataStream::Ok || count > (file.size() - file.pos()) / 16)
      return std::nullopt;
    std::vector<TOnset> onsets(count);
    for (TOnset& onset : onsets) in >> onset.TimeMs >> onset.StrengthDb;
    kept.Onsets = std::move(onsets);
  }
  // A failed read leaves the stream's status set, so this one check covers the whole loop above.
  // Bytes left over count as damage too.
  if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
  return kept;
}

}  // namespace

std::optional<QByteArray> Load(const QString& cacheFile, int bucketMs) {
  if (std::optional<TKept> kept = Read(cacheFile, bucketMs)) return kept->Peaks;
  return std::nullopt;
}

std::optional<std::vector<TOnset>> LoadOnsets(const QString& cacheFile, int bucketMs) {
  // Onsets is itself optional, so a sound file without them also gives nothing.
  if (std::optional<TKept> kept = Read(cacheFile, bucketMs)) return kept->Onsets;
  return std::nullopt;
}

void Store(const QString& cacheFile, int bucketMs, const QByteArray& peaks,
           const std::vector<TOnset>* onsets) {
  if (cacheFile.isEmpty() || !QDir().mkpath(QFileInfo(cacheFile).absolutePath())) return;
  // Written whole or not at all: a reader never sees half a file.
  QSaveFile file(cacheFile);
  if (!file.open(QIODevice::WriteOnly)) return;
  QDataStream out(&file);
  // The closing bool tells Read whether a count and onsets follow.
  out << Magic << Version << qint32(bucketMs) << peaks << (onsets != nullptr);
  if (onsets) {
    out << quint32(onsets->size());
    for (const TOnset& onset : *onsets) out << onset.TimeMs << onset.StrengthDb;
  }
  // Only now does the new file take the place of an old one; if it fails, the old one stays.
  file.commit();
}

}  // namespace WaveformCache
