// Without libFuzzer, each fuzz target is this program: it runs the target
// once over every file in the directories (or files) given, so that the
// tests replay the seeds and every file that once crashed the reader. A
// crash or sanitizer report fails the run; so does a file that takes over a
// second of processor time (not wall time, which a busy machine stretches),
// the limit the fuzzer holds the reader to.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> Inputs(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p = argv[i];
    // A target without regression files has no directory for them.
    if (!std::filesystem::exists(p)) continue;
    if (std::filesystem::is_directory(p)) {
      for (const auto& entry : std::filesystem::directory_iterator(p))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const auto files = Inputs(argc, argv);
  if (files.empty()) {
    std::cerr << "no input files\n";
    return 1;
  }
  int slow = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::cerr << "cannot read " << path << '\n';
      return 1;
    }
    const std::clock_t start = std::clock();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const double took = double(std::clock() - start) / CLOCKS_PER_SEC;
    if (took > 1.0) {
      std::cerr << path << ": " << took << " s\n";
      ++slow;
    }
  }
  std::cout << files.size() << " files replayed\n";
  return slow == 0 ? 0 : 1;
}
