/*
 * Saves an event as a JSON document and loads it back, checking each value it takes before it
 * reaches the TEvent. Writing goes from TEvent through EventToJson to the file; reading goes
 * through EventFromJson, which pulls the fields out with a TEventReader. Both directions need the
 * event file's own path, because files in or below its folder are stored relative to that folder.
 * Failures leave as a TAppError that names the file.
 */
#include "EventFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <limits>

#include "AppError.h"

namespace {

const QString KindKey = QStringLiteral("chronolux");
const QString KindValue = QStringLiteral("event");

// With the folder /ev, /ev/day1/a.jpg is stored as day1/a.jpg, while /other/a.jpg stays absolute.
// On Windows a file on another drive has no relative form and comes back absolute, which the first
// test catches.
QString StoredPath(const QString& path, const QDir& folder) {
  const QString relative = folder.relativeFilePath(path);
  // Outside the event's folder a relative path would break when the folder
  // moves without its surroundings.
  if (QDir::isAbsolutePath(relative) || relative.startsWith(QStringLiteral("../")) ||
      relative == QStringLiteral(".."))
    return QDir::cleanPath(path);
  return relative;
}

// Undoes StoredPath for both of its forms, since absoluteFilePath returns a path that is already
// absolute unchanged.
QString LoadedPath(const QString& stored, const QDir& folder) {
  return QDir::cleanPath(folder.absoluteFilePath(stored));
}

// Reads the values of one file, each failure naming the file and the field.
class TEventReader {
 public:
  explicit TEventReader(const QString& path) : m_name(QFileInfo(path).fileName()) {}

  // Never returns, so callers can use a value straight after its check without a branch for the
  // failed case.
  [[noreturn]] void Fail(const QString& what) const {
    throw TAppError(QStringLiteral("Cannot open event \"%1\": %2").arg(m_name, what));
  }
  [[noreturn]] void WrongType(const QString& field, const char* expected) const {
    Fail(QStringLiteral("%1 is not %2").arg(field, QString::fromLatin1(expected)));
  }

  // A missing key arrives as an undefined value and fails here as well, so callers test for
  // undefined first where a field is optional.
  double Number(const QJsonValue& value, const QString& field) const {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) WrongType(field, "a number");
    return value.toDouble();
  }

  std::int32_t Int32(const QJsonValue& value, const QString& field) const {
    const double number = Number(value, field);
    // The range is tested before the cast, because converting a double that does not fit into an
    // int32 is undefined behaviour. 1.5 fails the first test and 2147483648 the last.
    if (number != std::trunc(number) || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
      WrongType(field, "a whole number of milliseconds");
    return static_cast<std::int32_t>(number);
  }

  // An empty name is refused because LoadedPath would turn it into the event's folder itself.
  QString Text(const QJsonValue& value, const QString& field) const {
    if (!value.isString() || value.toString().isEmpty()) WrongType(field, "a file name");
    return value.toString();
  }

 private:
  QString m_name;
};

}  // namespace

// Only the last suffix is replaced: talk.day1.wav gives talk.day1.chronolux in the same folder.
QString EventPathBeside(const QString& recording) {
  const QFileInfo info(recording);
  return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".chronolux"));
}

// Photo names are held as bytes in the file system's encoding, so they are decoded to QString here
// and encoded again in EventFromJson; the recording is a QString already.
QByteArray EventToJson(const TEvent& event, const QString& eventPath) {
  const QDir folder = QFileInfo(eventPath).absoluteDir();
  QJsonArray photos;
  for (const tpic& photo : event.Photos)
    photos.append(QJsonObject{
        {QStringLiteral("file"),
         StoredPath(QFile::decodeName(QByteArray::fromStdString(photo.FileName)), folder)},
        {QStringLiteral("shotTime"), photo.ShotTime},
    });
  const QJsonObject root{
      {KindKey, KindValue},
      {QStringLiteral("version"), TEvent::FormatVersion},
      {QStringLiteral("recording"), StoredPath(event.Recording, folder)},
      {QStringLiteral("photos"), photos},
      {QStringLiteral("synchronisation"),
       QJsonObject{{QStringLiteral("timeOrigin"), event.TimeOrigin},
                   {QStringLiteral("timeShift"), event.TimeShift}}},
      {QStringLiteral("following"), event.Following},
      {QStringLiteral("position"), event.Position},
      {QStringLiteral("shownPhoto"), event.ShownPhoto},
  };
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Identity and version are settled before any other field is read, so a foreign or newer file gets
// that message and not a complaint about some field. Optional fields that are absent keep the
// defaults of TEvent.
TEvent EventFromJson(const QByteArray& json, const QString& eventPath) {
  const TEventReader reader(eventPath);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    reader.Fail(QStringLiteral("not an event file (%1 at byte %2)")
                    .arg(error.errorString())
                    .arg(error.offset));
  const QJsonObject root = document.object();
  // For a document that is an array, object() gives an empty object, so the lookup above is
  // harmless and the file is refused here.
  if (!document.isObject() || root.value(KindKey).toString() != KindValue)
    reader.Fail(QStringLiteral("not an event file"));
  const QJsonValue version = root.value(QStringLiteral("version"));
  // Refuses 0, 1.5 and the string "1" alike; the number stays a double, so a huge version is still
  // compared correctly below.
  if (!version.isDouble() || version.toDouble() < 1 ||
      version.toDouble() != std::trunc(version.toDouble()))
    reader.Fail(QStringLiteral("no format version"));
  if (version.toDouble() > TEvent::FormatVersion)
    reader.Fail(
        QStringLiteral("written in a newer format (version %1; this program reads up to %2)")
            .arg(version.toDouble())
            .arg(TEvent::FormatVersion));

  const QDir folder = QFileInfo(eventPath).absoluteDir();
  TEvent event;
  const QJsonValue recording = root.value(QStringLiteral("recording"));
  // Caught ahead of Text so that a missing, null or empty recording gets its own message; a value
  // of another type, such as a number, falls through to Text.
  if (recording.isUndefined() || recording.isNull() ||
      (recording.isString() && recording.toString().isEmpty()))
    reader.Fail(QStringLiteral("it names no recording"));
  event.Recording = LoadedPath(reader.Text(recording, QStringLiteral("recording")), folder);

  const QJsonValue photos = root.value(QStringLiteral("photos"));
  // Without the key the list stays empty, but an explicit null is not undefined and is refused as
  // not a list.
  if (!photos.isUndefined()) {
    if (!photos.isArray()) reader.WrongType(QStringLiteral("photos"), "a list");
    const QJsonArray list = photos.toArray();
    event.Photos.reserve(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
      const QString field = QStringLiteral("photos[%1]").arg(i);
      if (!list[i].isObject()) reader.WrongType(field, "a photo");
      const QJsonObject photo = list[i].toObject();
      const QString file =
          reader.Text(photo.value(QStringLiteral("file")), field + QStringLiteral(".file"));
      const QJsonValue shot = photo.value(QStringLiteral("shotTime"));
      // A photo without a shotTime gets 0.0, while one that is present must be a finite number.
      event.Photos.push_back(
          {QFile::encodeName(LoadedPath(file, folder)).toStdString(),
           shot.isUndefined() ? 0.0 : reader.Number(shot, field + QStringLiteral(".shotTime"))});
    }
  }

  const QJsonValue sync = root.value(QStringLiteral("synchronisation"));
  // The object may be absent as a whole, but once present it must hold both numbers, since neither
  // is tested for undefined.
  if (!sync.isUndefined()) {
    if (!sync.isObject()) reader.WrongType(QStringLiteral("synchronisation"), "an object");
    const QJsonObject pair = sync.toObject();
    event.TimeOrigin = reader.Number(pair.value(QStringLiteral("timeOrigin")),
                                     QStringLiteral("synchronisation.timeOrigin"));
    event.TimeShift = reader.Int32(pair.value(QStringLiteral("timeShift")),
                                   QStringLiteral("synchronisation.timeShift"));
  }
  const QJsonValue following = root.value(QStringLiteral("following"));
  if (!following.isUndefined()) {
    if (!following.isBool()) reader.WrongType(QStringLiteral("following"), "true or false");
    event.Following = following.toBool();
  }
  const QJsonValue position = root.value(QStringLiteral("position"));
  if (!position.isUndefined()) event.Position = reader.Int32(position, QStringLiteral("position"));
  const QJsonValue shown = root.value(QStringLiteral("shownPhoto"));
  if (!shown.isUndefined()) {
    event.ShownPhoto = reader.Int32(shown, QStringLiteral("shownPhoto"));
    // This must follow the photos, as it checks against their count: with three photos -1 to 2
    // pass, with none only -1. The cast to a signed type keeps -1 from being compared as a huge
    // unsigned number.
    if (event.ShownPhoto < -1 || event.ShownPhoto >= std::int64_t(event.Photos.size()))
      reader.Fail(QStringLiteral("shownPhoto is not one of its photos"));
  }
  return event;
}

TEvent ReadEventFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TAppError(QStringLiteral("Cannot open event \"%1\": %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
  // An event of even a hundred thousand photos is a few megabytes.
  constexpr qint64 MaxBytes = qint64(256) << 20;
  // Tested before readAll, so that an oversized file is never loaded into memory.
  if (file.size() > MaxBytes)
    throw TAppError(QStringLiteral("Cannot open event \"%1\": the file is too large")
                        .arg(QFileInfo(path).fileName()));
  return EventFromJson(file.readAll(), path);
}

void WriteEventFile(const TEvent& event, const QString& path) {
  // QSaveFile replaces the target only on commit, so a failed save leaves an earlier event file as
  // it was.
  QSaveFile file(path);
  // Relative paths are worked out for the folder being saved to, so saving the same event
  // elsewhere stores different ones.
  const QByteArray json = EventToJson(event, path);
  // The flush is checked on its own: a write cut short (a full disk, a file
  // size limit) fails there, yet QSaveFile would still commit the cut file.
  // Unless committed, the temporary file is dropped with `file`.
  if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.flush() ||
      !file.commit())
    throw TAppError(QStringLiteral("Cannot save event \"%1\": %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
}
