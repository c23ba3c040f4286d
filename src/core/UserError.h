#pragma once

#include <stdexcept>
#include <string>

// A failure whose message is for the user (UTF-8): a refused
// synchronisation, a folder that cannot be listed. The window shows it in
// its error box, the tools print it.
class TUserError : public std::runtime_error {
 public:
  explicit TUserError(const std::string& message) : std::runtime_error(message) {}
};
