#include "RecordingClock.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

QString Tag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

}  // namespace

QDateTime ParseCreationTime(const QString& text) {
  // "2024-06-15T12:00:05.000000Z" (ISO 8601, UTC); a time without zone is
  // taken as UTC too, as the MP4 header counts it.
  const QString iso = text.trimmed();
  QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!time.isValid()) time = QDateTime::fromString(iso, Qt::ISODate);
  if (!time.isValid()) return {};
  if (time.timeSpec() == Qt::LocalTime) time.setTimeSpec(Qt::UTC);
  // Writers without a clock write the MP4 epoch (1904) or 1970.
  if (time.date().year() < 1980) return {};
  return time;
}

QDateTime ParseOrigination(const QString& date, const QString& time) {
  // EBU Tech 3285: "yyyy-mm-dd" and "hh:mm:ss", local time; some
  // recorders separate the fields with ':', '.' or ' '.
  static const QString Separators = QStringLiteral(":. /_");
  auto normal = [](QString text, QChar separator) {
    for (QChar& c : text)
      if (Separators.contains(c)) c = separator;
    return text;
  };
  const QDate d = QDate::fromString(normal(date, u'-'), QStringLiteral("yyyy-MM-dd"));
  const QTime t = QTime::fromString(normal(time, u':'), QStringLiteral("hh:mm:ss"));
  if (!d.isValid() || !t.isValid() || d.year() < 1980) return {};
  return QDateTime(d, t);
}

QDateTime ReadRecordingStart(const QString& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return {};
  const QString creation = Tag(format->metadata, "creation_time");
  QDateTime start = ParseCreationTime(creation);
  // FFmpeg's WAV reader hands a bext chunk's origination over as "date" and
  // a creation_time of the time alone.
  if (!start.isValid()) start = ParseOrigination(Tag(format->metadata, "date"), creation);
  if (!start.isValid())
    start = ParseOrigination(Tag(format->metadata, "origination_date"),
                             Tag(format->metadata, "origination_time"));
  // Some containers keep the tag on the audio stream only.
  for (unsigned i = 0; !start.isValid() && i < format->nb_streams; ++i)
    start = ParseCreationTime(Tag(format->streams[i]->metadata, "creation_time"));
  avformat_close_input(&format);
  return start;
}
