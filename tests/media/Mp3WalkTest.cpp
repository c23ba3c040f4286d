// The open's walk over MP3 frame headers against its reading of every packet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "Recordings.h"

namespace {

namespace fs = std::filesystem;

// Encodes one piece of music to MP3 in a dozen ways, opens each result twice, once with the
// decoder's default and once told to read packets, and demands equal results from both. The
// fixture owns a scratch folder that the encodes and the damaged copies go into. The first test
// expects the header walk to be taken; the second spoils a good encode in memory, writes it out
// and expects the fallback to packets.
std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
  // The stream is a temporary, closed by the end of the statement, so a decoder can open the file
  // at once.
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class Mp3WalkTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_dir = fs::temp_directory_path() / ("mp3walk-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Encodes the test music with `command`, where IN and OUT stand for the files.
  fs::path Encode(const std::string& name, std::string command) {
    const fs::path out = m_dir / name;
    // A command must hold both words: for a missing one find returns npos and replace throws. The
    // quotes keep a path with spaces one shell word.
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"IN", Recording("music.wav")}, {"OUT", out.string()}})
      command.replace(command.find(word), word.size(), "'" + value + "'");
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    return out;
  }

  // Both ways of measuring agree on the length, the index and the samples.
  void ExpectSameAsPackets(const fs::path& path, bool byHeaders) {
    AudioDecoder walked(path.string());
    AudioDecoder read(path.string(), AudioDecoder::Mp3Scan::Packets);
    // Without this check an open that fell back to packets would pass the comparisons below and
    // show nothing about the walk.
    EXPECT_EQ(walked.measuredByHeaders(), byHeaders);
    EXPECT_FALSE(read.measuredByHeaders());
    EXPECT_GT(read.lengthFrames(), 0);
    EXPECT_EQ(walked.lengthFrames(), read.lengthFrames());
    EXPECT_TRUE(walked.packetIndex() == read.packetIndex());
    // An exact seek near the end goes by the index.
    const std::int64_t at = read.lengthFrames() * 9 / 10 + 7;
    // DecodeRest reads on from the current frame, so both must stand on the same one: of 100,000
    // frames, 90,007.
    walked.seek(at);
    read.seek(at);
    EXPECT_EQ(DecodeRest(walked), DecodeRest(read));
  }

  fs::path m_dir;
};

TEST_F(Mp3WalkTest, HeaderWalkAgreesWithThePacketsAcrossEncodings) {
  const std::pair<const char*, const char*> cases[] = {
      {"cbr.mp3", "lame --quiet -b 128 IN OUT"},
      {"vbr.mp3", "lame --quiet -V 4 IN OUT"},
      {"vbr-noheader.mp3", "lame --quiet -V 4 -t IN OUT"},
      {"mono32.mp3", "lame --quiet --resample 32 -m m -b 96 IN OUT"},
      {"vbr48.mp3", "lame --quiet --resample 48 -V 2 IN OUT"},
      {"mpeg2-22k-mono.mp3", "lame --quiet --resample 22.05 -m m -V 6 IN OUT"},
      {"mpeg25-11k.mp3", "lame --quiet --resample 11.025 -b 32 IN OUT"},
      {"id3v2.mp3", "lame --quiet -V 4 --add-id3v2 --pad-id3v2 --tt Title IN OUT"},
      {"id3v1.mp3", "lame --quiet -b 160 --id3v1-only --tt Title IN OUT"},
      {"ffmpeg-vbr.mp3", "ffmpeg -y -i IN -c:a libmp3lame -q:a 4 OUT"},
      {"ffmpeg-noxing.mp3", "ffmpeg -y -i IN -c:a libmp3lame -q:a 4 -write_xing 0 OUT"},
      {"ffmpeg-22k-mono.mp3", "ffmpeg -y -i IN -ar 22050 -ac 1 -c:a libmp3lame -b:a 48k OUT"},
  };
  for (const auto& [name, command] : cases) {
    SCOPED_TRACE(name);
    ExpectSameAsPackets(Encode(name, command), true);
  }
}

TEST_F(Mp3WalkTest, DamagedOrCutFilesAreReadPacketByPacket) {
  const std::vector<char> good = ReadAll(Encode("good.mp3", "lame --quiet -V 4 IN OUT"));
  // Keeps the edits below inside the file: the zeros end at byte 9400, and the shortest copy still
  // has over 16,000 bytes.
  ASSERT_GT(good.size(), 20000u);
  std::vector<char> broken = good;
  std::fill(broken.begin() + 9000, broken.begin() + 9400, '\0');
  std::vector<char> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 100));
  // A header frame that claims more frames than there are.
  std::vector<char> short_(good.begin(), good.end() - 4000);
  const std::pair<const char*, const std::vector<char>*> cases[] = {
      {"broken.mp3", &broken}, {"cut.mp3", &cut}, {"short.mp3", &short_}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteAll(m_dir / name, *bytes);
    ExpectSameAsPackets(m_dir / name, false);
  }
}

}  // namespace
