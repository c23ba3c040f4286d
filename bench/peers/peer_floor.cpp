// The floor no reader can beat: open the file, read its first 4 KiB, close
// it. Prints the path and the number of bytes read.

#include <fcntl.h>
#include <unistd.h>

#include "PeerMain.h"

int main(int argc, char** argv) {
  return peers::PeerMain(argc, argv, [](const std::string& path) {
    char buffer[4096];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return std::to_string(got);
  });
}
