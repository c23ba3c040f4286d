#pragma once

// The common frame of the peer programs: each reads the capture time of
// every file on its command line (DateTimeOriginal, else DateTime) and prints
// path, tab, text, one line per file. With --passes N it then reads the whole
// list N times more without printing and writes the microseconds per file of
// each pass to standard error, one "pass <us>" line per pass: the first,
// printed pass warms the page cache and the reader. Each pass line gives the
// wall-clock and the processor microseconds per file ("pass <wall> <cpu>"):
// on a busy machine the processor time is the steadier of the two.
//
//   <program> [--passes N] [--list FILE] [PATH...]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace peers {

template <typename TReadTime>
int PeerMain(int argc, char** argv, TReadTime readTime) {
  int passes = 0;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
      passes = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
      std::ifstream list(argv[++i]);
      for (std::string line; std::getline(list, line);)
        if (!line.empty()) paths.push_back(line);
    } else {
      paths.emplace_back(argv[i]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s [--passes N] [--list FILE] [PATH...]\n", argv[0]);
    return 2;
  }
  for (const std::string& path : paths)
    std::printf("%s\t%s\n", path.c_str(), readTime(path).c_str());
  std::fflush(stdout);
  std::size_t sink = 0;
  const auto processorMicros = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  };
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorMicros();
    for (const std::string& path : paths) sink += readTime(path).size();
    const double cpu = processorMicros() - cpuStart;
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    const double files = double(paths.size());
    std::fprintf(stderr, "pass %.3f %.3f\n", took.count() / files, cpu / files);
  }
  return sink == std::size_t(-1) ? 1 : 0;  // keeps the passes from being optimised away
}

}  // namespace peers
