/*
 * Streams a timeline of recordings into one 16-bit PCM file on disk. The constructor opens the
 * reader before it makes the folder, then has Write put down the header and the samples chunk by
 * chunk, so the file is closed by the time construction ends. The header comes first and takes its
 * sizes from the reader's length in frames, not from a count of what was written. Reader errors
 * leave here as TExportError, the type that the export's callers handle.
 */
#include "JoinedSound.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "ExportJob.h"
#include "MediaError.h"
#include "TimelineReader.h"

namespace fs = std::filesystem;

namespace {

// Appends the low `size` bytes of `value`, lowest first, as RIFF wants: 28 in 4 bytes becomes 1C
// 00 00 00. Higher bytes are dropped.
void Put(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(char(value >> (8 * i) & 0xFF));
}

// RIFF/WAVE with a JUNK chunk the size of ds64, so that a sound past 4 GiB
// becomes RF64 (EBU Tech 3306) by rewriting the header alone.
std::string WavHeader(int rate, int channels, std::uint64_t dataBytes) {
  // The header is 80 bytes long, and the RIFF size counts all but its first 8, so it is dataBytes
  // + 72. Switching at this limit keeps both 32-bit sizes from overflowing.
  const bool rf64 = dataBytes > 0xFFFFFFFFull - 80;
  const std::uint64_t riffBytes = 4 + 8 + 28 + 8 + 16 + 8 + dataBytes;
  std::string h;
  h += rf64 ? "RF64" : "RIFF";
  Put(h, rf64 ? 0xFFFFFFFFu : riffBytes, 4);
  h += "WAVE";
  h += rf64 ? "ds64" : "JUNK";
  Put(h, 28, 4);
  Put(h, rf64 ? riffBytes : 0, 8);
  Put(h, rf64 ? dataBytes : 0, 8);
  // Frames, not single samples: 4000 data bytes in stereo are 1000.
  Put(h, rf64 ? dataBytes / std::uint64_t(2 * channels) : 0, 8);
  Put(h, 0, 4);  // no table
  h += "fmt ";
  Put(h, 16, 4);
  Put(h, 1, 2);  // PCM
  Put(h, std::uint64_t(channels), 2);
  Put(h, std::uint64_t(rate), 4);
  Put(h, std::uint64_t(rate * channels * 2), 4);
  Put(h, std::uint64_t(channels * 2), 2);
  Put(h, 16, 2);
  h += "data";
  Put(h, rf64 ? 0xFFFFFFFFu : dataBytes, 4);
  return h;
}

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool NeedsJoining(const TRecordingTimeline& timeline) {
  return timeline.Recordings.size() > 1 ||
         (timeline.Recordings.size() == 1 && timeline.Recordings[0].Files.size() > 1);
}

TJoinedSound::TJoinedSound(const TRecordingTimeline& timeline, TProgress& progress, double from,
                           double to) {
  std::unique_ptr<TTimelineReader> reader;
  try {
    reader = std::make_unique<TTimelineReader>(timeline);
  } catch (const MediaError& error) {
    throw TExportError(std::string("Cannot read the recordings: ") + error.what() + ".");
  }
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::random_device random;
  // create_directory gives false for a folder that already exists, so m_folder only ever names one
  // made here, and removing it cannot take another's files.
  for (int attempt = 0; attempt < 16 && m_folder.empty(); ++attempt) {
    const fs::path folder = base / ("chronolux-sound-" + std::to_string(random()));
    if (fs::create_directory(folder, error)) m_folder = folder.string();
  }
  if (m_folder.empty())
    throw TExportError("Cannot make a folder for the joined sound in " + base.string() + ".");
  const std::string stem = fs::path(timeline.Recordings.front().Files.front()).stem().string();
  m_path = (fs::path(m_folder) / (stem + ".wav")).string();
  // A failure or a cancel leaves nothing behind.
  try {
    // The destructor does not run for an object whose constructor throws, so the folder has to be
    // removed here.
    Write(*reader, progress, from, to);
  } catch (...) {
    fs::remove_all(m_folder, error);
    throw;
  }
}

void TJoinedSound::Write(TTimelineReader& source, TProgress& progress, double from, double to) {
  TTimelineReader* reader = &source;
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(m_path.c_str(), "wb"));
  const auto fail = [this] {
    throw TExportError("Cannot write the joined sound to " + m_path + " (the disk may be full).");
  };
  if (!file) fail();
  const int rate = reader->sampleRate();
  const int channels = reader->channels();
  const std::uint64_t dataBytes = std::uint64_t(reader->lengthFrames()) * 2u * unsigned(channels);
  const std::string header = WavHeader(rate, channels, dataBytes);
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) fail();

  constexpr std::int64_t kChunk = 16384;
  std::vector<std::int16_t> samples(std::size_t(kChunk * channels));
  std::vector<char> bytes(samples.size() * 2);
  std::int64_t done = 0;
  const std::int64_t length = reader->lengthFrames();
  while (done < length) {
    if (progress.Cancelled()) throw TExportCancelled();
    std::int64_t got = 0;
    try {
      got = reader->read(samples.data(), kChunk);
    } catch (const MediaError& e) {
      throw TExportError(std::string("Cannot decode the recordings: ") + e.what() + ".");
    }
    if (got == 0) break;
    // Little-endian whatever the machine.
    for (std::size_t i = 0; i < std::size_t(got * channels); ++i) {
      // Through uint16_t, a negative sample keeps its two's complement bits: -2 is 0xFFFE, stored
      // as FE FF.
      bytes[2 * i] = char(std::uint16_t(samples[i]) & 0xFF);
      bytes[2 * i + 1] = char(std::uint16_t(samples[i]) >> 8);
    }
    const std::size_t n = std::size_t(got * channels) * 2;
    if (std::fwrite(bytes.data(), 1, n, file.get()) != n) fail();
    done += got;
    progress.Report(from + (to - from) * double(done) / double(length), "recording");
  }
  // Buffered data may fail to reach the disk only now, so both results count. release() keeps the
  // deleter from closing the file a second time; if the flush fails, the deleter still closes it.
  if (std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) fail();
}

TJoinedSound::~TJoinedSound() {
  std::error_code error;
  if (!m_folder.empty()) fs::remove_all(m_folder, error);
}
