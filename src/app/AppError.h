#pragma once

#include <QString>

#include "UserError.h"

// A failure that leaves a window handler and reaches the user in the error
// box. The text is UTF-8.
class TAppError : public TUserError {
 public:
  explicit TAppError(const QString& message) : TUserError(message.toStdString()) {}
  QString Message() const { return QString::fromUtf8(what()); }
};
