/*
 * Turns an event (its recordings, photos, camera clocks and playback state) into JSON and back,
 * and keeps it in a file. WriteEventFile serialises with EventToJson and commits through
 * QSaveFile; ReadEventFile limits the size and hands the bytes to EventFromJson, where a
 * TEventReader checks values and throws a TUserError naming the file. Paths leave through
 * StoredPath and return through LoadedPath, both against the folder of the event file, so the two
 * must stay a pair. A key added to the writer needs its counterpart in the reader, with a default
 * if files without it are to stay readable.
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
#include <cstdlib>
#include <limits>
#include <optional>

#include "UserError.h"

namespace {

// A photo's moment at its shutter lies within its second, widened by the
// offset's uncertainty and a drifting clock's error: far less than this.
constexpr std::int64_t MaxShutterDistanceMs = 10000;

// The window shows the text, the tools print it: UTF-8 either way.
[[noreturn]] void Throw(const QString& message) {
  throw TUserError(message.toStdString());
}

// This pair marks a JSON object as an event; EventFromJson refuses a file without it.
const QString KindKey = QStringLiteral("chronolux");
const QString KindValue = QStringLiteral("event");

// Files below the event's folder are stored relative to it, so the folder can be moved with its
// contents. With the folder /a/ev, /a/ev/img/1.jpg becomes img/1.jpg, while /a/other/1.jpg gives
// ../other/1.jpg and is therefore kept as the whole path.
QString StoredPath(const QString& path, const QDir& folder) {
  const QString relative = folder.relativeFilePath(path);
  // Outside the event's folder a relative path would break when the folder
  // moves without its surroundings.
  if (QDir::isAbsolutePath(relative) || relative.startsWith(QStringLiteral("../")) ||
      relative == QStringLiteral(".."))
    return QDir::cleanPath(path);
  return relative;
}

// absoluteFilePath leaves an absolute path alone and puts a relative one under the folder, so both
// forms that StoredPath writes load through the same call.
QString LoadedPath(const QString& stored, const QDir& folder) {
  return QDir::cleanPath(folder.absoluteFilePath(stored));
}

// Reads the values of one file, each failure naming the file and the field.
class TEventReader {
 public:
  explicit TEventReader(const QString& path) : m_name(QFileInfo(path).fileName()) {}

  // Does not return, so the code after a failed check can rely on the value having passed.
  [[noreturn]] void Fail(const QString& what) const {
    Throw(QStringLiteral("Cannot open event \"%1\": %2").arg(m_name, what));
  }
  [[noreturn]] void WrongType(const QString& field, const char* expected) const {
    Fail(QStringLiteral("%1 is not %2").arg(field, QString::fromLatin1(expected)));
  }

  // A missing key arrives as an undefined value, which is no double, so a required number that is
  // absent fails here too. Callers that allow absence test for it first.
  double Number(const QJsonValue& value, const QString& field) const {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) WrongType(field, "a number");
    return value.toDouble();
  }

  std::int32_t Int32(const QJsonValue& value, const QString& field) const {
    const double number = Number(value, field);
    // The range is tested while the value is still a double, because converting one that does not
    // fit the integer type is undefined. 1.5 fails the trunc comparison, 2147483648 the upper
    // limit.
    if (number != std::trunc(number) || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
      WrongType(field, "a whole number of milliseconds");
    return static_cast<std::int32_t>(number);
  }

  // Whole milliseconds as far as a JSON number holds them exactly.
  std::int64_t Int64(const QJsonValue& value, const QString& field) const {
    const double number = Number(value, field);
    // Up to this size every whole number has a double of its own; beyond it neighbours fall
    // together, and a time could come back changed.
    constexpr double exact = 9007199254740992.0;  // 2^53
    if (number != std::trunc(number) || std::abs(number) > exact)
      WrongType(field, "a whole number of milliseconds");
    return static_cast<std::int64_t>(number);
  }

  // An absent zone stays unset, which is not the same as a stored 0. The limit is 840 minutes
  // either way: 330 passes, 841 is refused.
  std::optional<std::int32_t> Zone(const QJsonValue& value, const QString& field) const {
    if (value.isUndefined()) return std::nullopt;
    const std::int32_t minutes = Int32(value, field);
    if (minutes < -14 * 60 || minutes > 14 * 60) WrongType(field, "a time zone in minutes");
    return minutes;
  }

  // Only an absent key counts as false; a null is refused like any other wrong type.
  bool Bool(const QJsonValue& value, const QString& field) const {
    if (value.isUndefined()) return false;
    if (!value.isBool()) WrongType(field, "true or false");
    return value.toBool();
  }

  // A text that may be left out; of another type it is refused, not read
  // as the default (a number as `how` would drop the camera's offset).
  QString OptionalText(const QJsonValue& value, const QString& field,
                       const QString& missing) const {
    if (value.isUndefined()) return missing;
    if (!value.isString()) WrongType(field, "a text");
    return value.toString();
  }

  // For paths: an empty one must not reach LoadedPath, which would turn it into the event's
  // folder.
  QString Text(const QJsonValue& value, const QString& field) const {
    if (!value.isString() || value.toString().isEmpty()) WrongType(field, "a file name");
    return value.toString();
  }

 private:
  QString m_name;
};

// The words of the "how" key, used for writing and reading. A source without an entry here would
// be written as an empty text, which CamerasFromJson refuses, so a new TOffsetSource needs a line.
// Changing a word makes the files that hold it unreadable.
const std::pair<TOffsetSource, const char*> SourceNames[] = {
    {TOffsetSource::None, "none"},         {TOffsetSource::Synchronised, "synchronised"},
    {TOffsetSource::Typed, "typed"},       {TOffsetSource::RecordingClock, "recording clock"},
    {TOffsetSource::Detected, "detected"}, {TOffsetSource::Moved, "moved"},
};

// Times go out as doubles, exact within the 2^53 that TEventReader::Int64 accepts. The recording's
// start and the zones are left out when unset, so that they are unset again after loading rather
// than 0.
QJsonObject CamerasToJson(const TCameraSet& set) {
  QJsonArray list;
  for (const TCamera& c : set.Cameras) {
    QJsonArray points;
    for (const TSyncPoint& p : c.Points)
      points.append(QJsonObject{{QStringLiteral("photoTime"), double(p.PhotoMs)},
                                {QStringLiteral("position"), double(p.Position)},
                                {QStringLiteral("file"), QString::fromStdString(p.FileName)}});
    QString how;
    for (const auto& [source, name] : SourceNames)
      if (source == c.Source) how = QString::fromLatin1(name);
    QJsonObject camera{{QStringLiteral("key"), QString::fromStdString(c.Key)},
                       {QStringLiteral("name"), QString::fromStdString(c.Name)},
                       {QStringLiteral("how"), how},
                       {QStringLiteral("offset"), double(c.OffsetMs)},
                       {QStringLiteral("anchor"), double(c.AnchorMs)},
                       {QStringLiteral("rate"), c.Rate},
                       {QStringLiteral("points"), points}};
    if (c.ZoneMinutes) camera.insert(QStringLiteral("zone"), *c.ZoneMinutes);
    list.append(camera);
  }
  QJsonObject cameras{{QStringLiteral("list"), list},
                      {QStringLiteral("recordingClockKnown"), set.RecordingClockKnown},
                      {QStringLiteral("recordingClockGuessed"), set.RecordingClockGuessed}};
  if (set.RecordingStartMs)
    cameras.insert(QStringLiteral("recordingStart"), double(*set.RecordingStartMs));
  if (set.RecordingZoneMinutes)
    cameras.insert(QStringLiteral("recordingZone"), *set.RecordingZoneMinutes);
  return cameras;
}

// The recording's start is read before the list, because the check on each camera's offset needs
// it. Any failure throws out of here, so a set with only some of its cameras is never returned.
TCameraSet CamerasFromJson(const QJsonValue& value, const TEventReader& reader) {
  const QString field = QStringLiteral("cameras");
  if (!value.isObject()) reader.WrongType(field, "an object");
  const QJsonObject object = value.toObject();
  TCameraSet set;
  const QJsonValue start = object.value(QStringLiteral("recordingStart"));
  if (!start.isUndefined())
    set.RecordingStartMs = reader.Int64(start, field + QStringLiteral(".recordingStart"));
  set.RecordingZoneMinutes = reader.Zone(object.value(QStringLiteral("recordingZone")),
                                         field + QStringLiteral(".recordingZone"));
  set.RecordingClockKnown = reader.Bool(object.value(QStringLiteral("recordingClockKnown")),
                                        field + QStringLiteral(".recordingClockKnown"));
  set.RecordingClockGuessed = reader.Bool(object.value(QStringLiteral("recordingClockGuessed")),
                                          field + QStringLiteral(".recordingClockGuessed"));
  const QJsonValue list = object.value(QStringLiteral("list"));
  // A set may hold a recording start and no cameras, so a missing list is accepted.
  if (list.isUndefined()) return set;
  if (!list.isArray()) reader.WrongType(field + QStringLiteral(".list"), "a list");
  const QJsonArray cameras = list.toArray();
  for (qsizetype i = 0; i < cameras.size(); ++i) {
    const QString at = field + QStringLiteral(".list[%1]").arg(i);
    if (!cameras[i].isObject()) reader.WrongType(at, "a camera");
    const QJsonObject o = cameras[i].toObject();
    TCamera c;
    // The key is required but may be empty, as "" is the key of photos without EXIF data. It is
    // read before the name, which falls back to one made from the key.
    const QJsonValue key = o.value(QStringLiteral("key"));
    if (!key.isString()) reader.WrongType(at + QStringLiteral(".key"), "a text");
    c.Key = key.toString().toStdString();
    c.Name = reader
                 .OptionalText(o.value(QStringLiteral("name")), at + QStringLiteral(".name"),
                               QString::fromStdString(CameraNameOfKey(c.Key)))
                 .toStdString();
    c.ZoneMinutes = reader.Zone(o.value(QStringLiteral("zone")), at + QStringLiteral(".zone"));
    const QString how = reader.OptionalText(o.value(QStringLiteral("how")),
                                            at + QStringLiteral(".how"), QStringLiteral("none"));
    bool known = false;
    for (const auto& [source, name] : SourceNames)
      if (how == QLatin1String(name)) {
        c.Source = source;
        known = true;
      }
    if (!known) reader.WrongType(at + QStringLiteral(".how"), "a way an offset is set");
    // Cameras map photos only while RecordingStartMs is set (see TSyncState::UsesCameras), so an
    // offset without it could not be applied.
    if (c.Source != TOffsetSource::None && !set.RecordingStartMs)
      reader.Fail(at + QStringLiteral(" has an offset but the event no recording start"));
    // contains tells a missing key from a null one: a missing offset or anchor is 0 and a missing
    // rate 1.0, while a null goes to the reader and is refused.
    c.OffsetMs =
        o.contains(QStringLiteral("offset"))
            ? reader.Int64(o.value(QStringLiteral("offset")), at + QStringLiteral(".offset"))
            : 0;
    c.AnchorMs =
        o.contains(QStringLiteral("anchor"))
            ? reader.Int64(o.value(QStringLiteral("anchor")), at + QStringLiteral(".anchor"))
            : 0;
    c.Rate = o.contains(QStringLiteral("rate"))
                 ? reader.Number(o.value(QStringLiteral("rate")), at + QStringLiteral(".rate"))
                 : 1.0;
    // The distance of the rate from 1 in parts per million, in either direction: 1.0001 is 100
    // ppm. A rate exactly at the limit passes.
    if (std::abs((c.Rate - 1.0) * 1e6) > TCameraSet::MaxDriftPpm)
      reader.Fail(at + QStringLiteral(".rate is beyond any camera's drift"));
    const QJsonValue points = o.value(QStringLiteral("points"));
    if (!points.isUndefined()) {
      if (!points.isArray() || points.toArray().size() > 2)
        reader.WrongType(at + QStringLiteral(".points"), "a list of at most two points");
      for (const QJsonValue& p : points.toArray()) {
        if (!p.isObject()) reader.WrongType(at + QStringLiteral(".points"), "a list of points");
        const QJsonObject point = p.toObject();
        // A point needs both its times, since Int64 refuses an undefined value; only the file name
        // may be left out.
        c.Points.push_back({reader.Int64(point.value(QStringLiteral("photoTime")),
                                         at + QStringLiteral(".points.photoTime")),
                            reader.Int64(point.value(QStringLiteral("position")),
                                         at + QStringLiteral(".points.position")),
                            reader
                                .OptionalText(point.value(QStringLiteral("file")),
                                              at + QStringLiteral(".points.file"), QString())
                                .toStdString()});
      }
    }
    set.Cameras.push_back(std::move(c));
  }
  return set;
}

// The event's recordings; one, the recording alone, where the list is absent.
std::vector<TEventRecording> RecordingsFromJson(const QJsonValue& value, const QString& recording,
                                                const QDir& folder, const TEventReader& reader) {
  // One recording with one file and a start of 0. With the refusal of empty lists below, the
  // result holds at least one recording and each recording at least one file, which the Files[0]
  // comparison at the end relies on.
  if (value.isUndefined()) return {{{recording}, 0}};
  if (!value.isArray() || value.toArray().isEmpty())
    reader.WrongType(QStringLiteral("recordings"), "a list of recordings");
  std::vector<TEventRecording> recordings;
  const QJsonArray list = value.toArray();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString field = QStringLiteral("recordings[%1]").arg(i);
    if (!list[i].isObject()) reader.WrongType(field, "a recording");
    const QJsonObject object = list[i].toObject();
    const QJsonValue files = object.value(QStringLiteral("files"));
    if (!files.isArray() || files.toArray().isEmpty())
      reader.WrongType(field + QStringLiteral(".files"), "a list of files");
    TEventRecording loaded;
    const QJsonArray names = files.toArray();
    for (qsizetype f = 0; f < names.size(); ++f)
      loaded.Files.append(
          LoadedPath(reader.Text(names[f], field + QStringLiteral(".files[%1]").arg(f)), folder));
    // Unlike the list as a whole, a start has no default: once a recording is listed, an absent
    // start is refused.
    loaded.StartMs =
        reader.Int64(object.value(QStringLiteral("start")), field + QStringLiteral(".start"));
    if (loaded.StartMs < 0)
      reader.WrongType(field + QStringLiteral(".start"), "a start at or after 0");
    recordings.push_back(std::move(loaded));
  }
  // The single "recording" is what older programs open; the two must agree.
  if (recordings[0].Files[0] != recording)
    reader.Fail(QStringLiteral("recording is not the first of its recordings"));
  return recordings;
}

}  // namespace

// completeBaseName drops only the last extension: take.1.wav gives take.1.chronolux, in the
// recording's own folder.
QString EventPathBeside(const QString& recording) {
  const QFileInfo info(recording);
  return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".chronolux"));
}

QStringList EventPathsBeside(const QString& recording) {
  const QFileInfo info(recording);
  QStringList paths{EventPathBeside(recording)};
  // The full file name keeps recordings apart that differ only in extension: song.wav and song.mp3
  // share song.chronolux, but song.wav.chronolux belongs to one of them. Without an extension both
  // names are equal, and the list holds just one.
  const QString own = info.absoluteDir().filePath(info.fileName() + QStringLiteral(".chronolux"));
  if (own != paths.front()) paths << own;
  return paths;
}

bool EventNamesRecording(const TEvent& event, const QString& recording) {
  const QFileInfo named(event.Recording);
  const QFileInfo opened(recording);
  // Comparing the cleaned spellings first needs no file on disk, so a recording that has gone
  // missing can still be matched by name.
  if (QDir::cleanPath(named.absoluteFilePath()) == QDir::cleanPath(opened.absoluteFilePath()))
    return true;
  // The same file through a link or another spelling of its folder.
  const QString canonical = named.canonicalFilePath();
  // canonicalFilePath is empty for a file that does not exist; without the isEmpty test two
  // different missing files would count as the same one.
  return !canonical.isEmpty() && canonical == opened.canonicalFilePath();
}

// Only the folder of eventPath matters here, and the file need not exist yet. The stored paths are
// relative to that folder, so JSON made for one folder must not be saved in another.
QByteArray EventToJson(const TEvent& event, const QString& eventPath) {
  const QDir folder = QFileInfo(eventPath).absoluteDir();
  QJsonArray photos;
  for (const tpic& photo : event.Photos) {
    // File names are held as file system bytes but stored as text, so decodeName here pairs with
    // encodeName in EventFromJson. The camera key is plain UTF-8 and goes through
    // QString::fromStdString instead.
    QJsonObject stored{
        {QStringLiteral("file"),
         StoredPath(QFile::decodeName(QByteArray::fromStdString(photo.FileName)), folder)},
        {QStringLiteral("shotTime"), photo.ShotTime},
    };
    // The time to the millisecond, as the double above may round it.
    if (photo.ShotTime != 0)
      stored.insert(QStringLiteral("shotMs"), double(DateTimeToMs(photo.ShotTime)));
    // An empty key can be left out because a missing "camera" reads back as an empty text; a zone
    // left out likewise reads back as unset.
    if (!photo.CameraKey.empty())
      stored.insert(QStringLiteral("camera"), QString::fromStdString(photo.CameraKey));
    if (photo.ZoneMinutes) stored.insert(QStringLiteral("zone"), *photo.ZoneMinutes);
    if (photo.SubSeconds) stored.insert(QStringLiteral("subSeconds"), true);
    if (!photo.RawFile.empty())
      stored.insert(
          QStringLiteral("raw"),
          StoredPath(QFile::decodeName(QByteArray::fromStdString(photo.RawFile)), folder));
    if (photo.ShutterMs) stored.insert(QStringLiteral("shutterMs"), double(*photo.ShutterMs));
    photos.append(stored);
  }
  // One recording of one file is the whole of version 1.
  const bool several = event.Recordings.size() > 1 ||
                       (event.Recordings.size() == 1 && event.Recordings[0].Files.size() > 1);
  // The first file of the list goes before event.Recording, which serves only when the list has
  // none. That keeps "recording" equal to the first file in "recordings", as RecordingsFromJson
  // demands.
  const QString first = event.Recordings.empty() || event.Recordings[0].Files.isEmpty()
                            ? event.Recording
                            : event.Recordings[0].Files[0];
  // Version 2 is claimed only when the "recordings" list is written below, so an event of one file
  // stays open to a program that refuses versions above 1.
  QJsonObject root{
      {KindKey, KindValue},
      {QStringLiteral("version"), several ? 2 : 1},
      {QStringLiteral("recording"), StoredPath(first, folder)},
      {QStringLiteral("photos"), photos},
      {QStringLiteral("synchronisation"),
       QJsonObject{{QStringLiteral("timeOrigin"), event.TimeOrigin},
                   {QStringLiteral("timeShift"), event.TimeShift}}},
      {QStringLiteral("following"), event.Following},
      {QStringLiteral("position"), event.Position},
      {QStringLiteral("shownPhoto"), event.ShownPhoto},
  };
  // Either a camera or a start is reason enough to write the object; with neither, loading gives a
  // default TCameraSet.
  if (!event.Cameras.Cameras.empty() || event.Cameras.RecordingStartMs)
    root.insert(QStringLiteral("cameras"), CamerasToJson(event.Cameras));
  if (several) {
    QJsonArray recordings;
    for (const TEventRecording& recording : event.Recordings) {
      QJsonArray files;
      for (const QString& file : recording.Files) files.append(StoredPath(file, folder));
      recordings.append(QJsonObject{{QStringLiteral("files"), files},
                                    {QStringLiteral("start"), double(recording.StartMs)}});
    }
    root.insert(QStringLiteral("recordings"), recordings);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The event is built locally and returned only after every check has passed, so a failure leaves
// the caller's event untouched. Two steps depend on earlier ones: "recordings" is compared with
// "recording", and shownPhoto with the number of photos loaded.
TEvent EventFromJson(const QByteArray& json, const QString& eventPath) {
  const TEventReader reader(eventPath);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    reader.Fail(QStringLiteral("not an event file (%1 at byte %2)")
                    .arg(error.errorString())
                    .arg(error.offset));
  // If the root is an array, object() gives an empty object and the next check refuses it.
  const QJsonObject root = document.object();
  if (!document.isObject() || root.value(KindKey).toString() != KindValue)
    reader.Fail(QStringLiteral("not an event file"));
  // 0, 1.5 and the text "1" all fail as no version, while one above TEvent::FormatVersion gets its
  // own message, so the user learns that a newer program wrote the file. Past these checks the
  // number is not used again: the keys present decide what is read.
  const QJsonValue version = root.value(QStringLiteral("version"));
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
  // Tested ahead of Text to give a missing, null or empty recording a clearer message; a value of
  // another type still fails in Text.
  if (recording.isUndefined() || recording.isNull() ||
      (recording.isString() && recording.toString().isEmpty()))
    reader.Fail(QStringLiteral("it names no recording"));
  event.Recording = LoadedPath(reader.Text(recording, QStringLiteral("recording")), folder);
  event.Recordings =
      RecordingsFromJson(root.value(QStringLiteral("recordings")), event.Recording, folder, reader);

  const QJsonValue photos = root.value(QStringLiteral("photos"));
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
      const QJsonValue shotMs = photo.value(QStringLiteral("shotMs"));
      const QJsonValue camera = photo.value(QStringLiteral("camera"));
      if (!camera.isUndefined() && !camera.isString())
        reader.WrongType(field + QStringLiteral(".camera"), "a text");
      double time =
          shot.isUndefined() ? 0.0 : reader.Number(shot, field + QStringLiteral(".shotTime"));
      // shotMs replaces shotTime, which has been checked by then all the same. With neither key
      // the time stays 0, a photo without a readable time.
      if (!shotMs.isUndefined())
        time = MsToDateTime(reader.Int64(shotMs, field + QStringLiteral(".shotMs")));
      event.Photos.emplace_back(
          QFile::encodeName(LoadedPath(file, folder)).toStdString(), time,
          camera.toString().toStdString(),
          reader.Zone(photo.value(QStringLiteral("zone")), field + QStringLiteral(".zone")));
      // Files written before the flag: a fraction stored shows the camera wrote one.
      const QJsonValue subSeconds = photo.value(QStringLiteral("subSeconds"));
      if (!subSeconds.isUndefined() && !subSeconds.isBool())
        reader.WrongType(field + QStringLiteral(".subSeconds"), "true or false");
      // A stored flag wins over the guess. Without one, a time ending in .250 leaves 250 from the
      // division and sets it, while a time ending in .000 leaves 0 and does not.
      event.Photos.back().SubSeconds =
          subSeconds.isBool() ? subSeconds.toBool() : time != 0 && DateTimeToMs(time) % 1000 != 0;
      // The camera raw file of the same shot; files before it had none.
      const QJsonValue raw = photo.value(QStringLiteral("raw"));
      if (!raw.isUndefined())
        event.Photos.back().RawFile =
            QFile::encodeName(LoadedPath(reader.Text(raw, field + QStringLiteral(".raw")), folder))
                .toStdString();
      // Placed at its own shutter; files without it place it by its camera.
      const QJsonValue shutter = photo.value(QStringLiteral("shutterMs"));
      if (!shutter.isUndefined()) {
        // Measured against the time settled above, so shotMs counts where present. For a photo at
        // 5000000 ms a shutter at 5010000 passes and one at 5010001 is refused; a photo without a
        // time may have none.
        const std::int64_t at = reader.Int64(shutter, field + QStringLiteral(".shutterMs"));
        // A shutter is heard within the second the photo names; one far
        // off would place the photo anywhere.
        if (time == 0 || std::llabs(at - DateTimeToMs(time)) > MaxShutterDistanceMs)
          reader.Fail(field + QStringLiteral(".shutterMs is far from the photo's time"));
        event.Photos.back().ShutterMs = at;
      }
    }
  }

  const QJsonValue sync = root.value(QStringLiteral("synchronisation"));
  if (!sync.isUndefined()) {
    if (!sync.isObject()) reader.WrongType(QStringLiteral("synchronisation"), "an object");
    const QJsonObject pair = sync.toObject();
    // Once the object is there both halves are required, as the origin and the shift only mean
    // something together.
    event.TimeOrigin = reader.Number(pair.value(QStringLiteral("timeOrigin")),
                                     QStringLiteral("synchronisation.timeOrigin"));
    event.TimeShift = reader.Int32(pair.value(QStringLiteral("timeShift")),
                                   QStringLiteral("synchronisation.timeShift"));
  }
  const QJsonValue cameras = root.value(QStringLiteral("cameras"));
  if (!cameras.isUndefined()) event.Cameras = CamerasFromJson(cameras, reader);
  const QJsonValue following = root.value(QStringLiteral("following"));
  // An absent key leaves TEvent's own default in place, where reader.Bool would set false.
  if (!following.isUndefined()) {
    if (!following.isBool()) reader.WrongType(QStringLiteral("following"), "true or false");
    event.Following = following.toBool();
  }
  const QJsonValue position = root.value(QStringLiteral("position"));
  if (!position.isUndefined()) event.Position = reader.Int32(position, QStringLiteral("position"));
  const QJsonValue shown = root.value(QStringLiteral("shownPhoto"));
  if (!shown.isUndefined()) {
    event.ShownPhoto = reader.Int32(shown, QStringLiteral("shownPhoto"));
    // -1 is allowed beside the indexes of the photos, and is the only value that passes when there
    // are none. The cast keeps the comparison signed: against the unsigned size, -1 would become a
    // huge number and be refused.
    if (event.ShownPhoto < -1 || event.ShownPhoto >= std::int64_t(event.Photos.size()))
      reader.Fail(QStringLiteral("shownPhoto is not one of its photos"));
  }
  return event;
}

TEvent ReadEventFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    Throw(QStringLiteral("Cannot open event \"%1\": %2")
              .arg(QFileInfo(path).fileName(), file.errorString()));
  // An event of even a hundred thousand photos is a few megabytes.
  constexpr qint64 MaxBytes = qint64(256) << 20;
  // Checked before readAll, so an oversized file is not pulled into memory. The limit is 268435456
  // bytes, and a file of exactly that size passes.
  if (file.size() > MaxBytes)
    Throw(QStringLiteral("Cannot open event \"%1\": the file is too large")
              .arg(QFileInfo(path).fileName()));
  return EventFromJson(file.readAll(), path);
}

// QSaveFile writes to a temporary file and puts it in place of `path` on commit, so a failed save
// leaves an earlier event file as it was. The chain of conditions stops at the first failure, and
// commit must stay last in it.
void WriteEventFile(const TEvent& event, const QString& path) {
  QSaveFile file(path);
  const QByteArray json = EventToJson(event, path);
  // The flush is checked on its own: a write cut short (a full disk, a file
  // size limit) fails there, yet QSaveFile would still commit the cut file.
  // Unless committed, the temporary file is dropped with `file`.
  if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.flush() ||
      !file.commit())
    Throw(QStringLiteral("Cannot save event \"%1\": %2")
              .arg(QFileInfo(path).fileName(), file.errorString()));
}
