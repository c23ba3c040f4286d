#pragma once

#include <QDateTime>
#include <QString>

// The wall-clock time at which a recording starts, as the file says it: the
// creation_time tag that phones and recorders write in M4A, MP4 and MOV
// (UTC), or a Broadcast WAV's origination date and time (the recorder's
// local time). Read through FFmpeg's metadata without decoding. An invalid
// QDateTime when the file says nothing usable or cannot be opened.
QDateTime ReadRecordingStart(const QString& path);

// The two metadata forms, as FFmpeg hands them over (exposed for tests).
QDateTime ParseCreationTime(const QString& text);
QDateTime ParseOrigination(const QString& date, const QString& time);
