#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "SyncState.h"

// One recording of an event: the files of one take, joined end to end, and
// where it starts on the event's time.
struct TEventRecording {
  QStringList Files;  // absolute paths
  std::int64_t StartMs = 0;
  bool operator==(const TEventRecording&) const = default;
};

// An event as it is saved between runs: the recordings, the photos, the
// synchronisation and where the user was. No widgets.
struct TEvent {
  // The newest format this program reads. Fields added later are optional,
  // so older programs skip them and older files load; an event of several
  // recordings is written as version 2, which older programs refuse rather
  // than open it as its first recording alone.
  static constexpr int FormatVersion = 2;

  QString Recording;  // absolute path; the first file of the first recording
  // Every recording in the order given, the first starting with Recording.
  // A file of version 1, or one written with Recordings empty, holds one:
  // Recording alone at 0.
  std::vector<TEventRecording> Recordings;
  std::vector<tpic> Photos;  // FileName absolute, in the file system's bytes
  double TimeOrigin = 0;
  std::int32_t TimeShift = 0;
  // Each camera's offset, how it was set, its points and rate; absent from
  // files of one camera, whose photos map through the pair.
  TCameraSet Cameras;
  bool Following = false;
  std::int32_t Position = 0;     // ms on the event's time, across its recordings
  std::int32_t ShownPhoto = -1;  // index into Photos; -1 for none
};

// "<folder>/<base name>.chronolux" beside the recording: the event file
// a recording has by default.
QString EventPathBeside(const QString& recording);

// The event files a recording may have beside it, in the order they are
// sought: "<base name>.chronolux", then "<file name>.chronolux" (walk.wav
// and walk.mp3 in one folder share the first; the second is walk.wav's
// own). One path for a name without an extension.
QStringList EventPathsBeside(const QString& recording);

// The event is the one of `recording`: the file it names is that file.
bool EventNamesRecording(const TEvent& event, const QString& recording);

// The JSON text of `event`, its paths relative to the folder of
// `eventPath` where they lie inside it (so a moved or copied folder still
// opens), absolute elsewhere.
QByteArray EventToJson(const TEvent& event, const QString& eventPath);

// The event of JSON text read from `eventPath`. Throws TUserError naming the
// file and what is wrong with it: not JSON, truncated, of a newer format,
// without a recording, or a value of the wrong type.
TEvent EventFromJson(const QByteArray& json, const QString& eventPath);

TEvent ReadEventFile(const QString& path);

// Writes through QSaveFile: a crash, a full disk or an unwritable folder
// leaves the previous file whole. Throws TUserError naming the file.
void WriteEventFile(const TEvent& event, const QString& path);
