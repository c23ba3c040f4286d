#pragma once

#include <QString>
#include <stdexcept>

// A failure that leaves a window handler and reaches the user in the error
// box. The text is UTF-8.
class TAppError : public std::runtime_error {
 public:
  explicit TAppError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};
