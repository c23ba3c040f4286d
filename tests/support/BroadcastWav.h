#pragma once

// A Broadcast WAV file of silence (EBU Tech 3285): a "bext" chunk with the
// origination date and time that a field recorder writes, then the audio.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

inline QByteArray BroadcastWav(int milliseconds, const char* date, const char* time,
                               int rate = 8000) {
  const quint32 dataBytes = quint32(qint64(milliseconds) * rate / 1000) * 2;
  QByteArray bext(602, '\0');
  // Description 256, Originator 32, OriginatorReference 32, then the date
  // (10 bytes) and the time (8 bytes).
  bext.replace(256, 8, "Recorder");
  bext.replace(320, 10, date);
  bext.replace(330, 8, time);
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(4 + 8 + quint32(bext.size()) + 8 + 16 + 8 + dataBytes);
  out.writeRawData("WAVE", 4);
  out.writeRawData("bext", 4);
  out << quint32(bext.size());
  out.writeRawData(bext.constData(), int(bext.size()));
  out.writeRawData("fmt ", 4);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << dataBytes;
  bytes.append(QByteArray(qsizetype(dataBytes), '\0'));
  return bytes;
}
