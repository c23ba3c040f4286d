#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

// Above this many pixels a picture is refused before any memory is taken for
// it (1 GiB at four bytes a pixel): a small file may declare a huge image.
inline constexpr qint64 MaxPicturePixels = qint64(1) << 28;
// A photo file is read whole into memory; no photo of MaxPicturePixels pixels
// compresses to more than this, so a larger file is refused unread.
inline constexpr qint64 MaxPictureFileBytes = qint64(1) << 30;

// Why a picture could not be had. The message is for the user; the export
// words its report by the kind.
class TPictureError : public std::runtime_error {
 public:
  enum class TKind {
    Unreadable,   // the file does not open or read
    TooLarge,     // over a cap: pixels declared or bytes in the file
    Undecodable,  // the decoder refused the content
  };
  TPictureError(TKind kind, const QString& message, const QString& detail = {})
      : std::runtime_error(message.toStdString()), m_kind(kind), m_detail(detail) {}
  QString Message() const { return QString::fromUtf8(what()); }
  TKind Kind() const { return m_kind; }
  // The decoder's own words for an undecodable picture, without the number
  // the message leads with; the message itself otherwise.
  QString Detail() const { return m_detail.isEmpty() ? Message() : m_detail; }

 private:
  TKind m_kind;
  QString m_detail;
};

// The texts of the refusals of pictures and files that are too large.
QString TooLargeMessage(qint64 width, qint64 height);
QString FileTooLargeMessage(qint64 bytes);
// The notice over a damaged photo's picture, with the decoder's words.
QString DamagedMessage(const QString& why);

// Throws TooLarge for a picture of more than MaxPicturePixels pixels.
void CheckPixelCount(qint64 width, qint64 height);
