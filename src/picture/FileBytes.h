#pragma once

#include <QByteArray>
#include <QString>

// The whole file at `path`, for a decoder that works from memory. Refused
// unread (TPictureError, TooLarge) above MaxPictureFileBytes; Unreadable for
// a file that does not open or read, and for anything but a regular file: a
// FIFO or a device would block the read for good.
QByteArray ReadWholeFile(const QString& path);
