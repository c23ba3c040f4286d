/*
 * Finds the files of a split recording by their names and lays an event's recordings out on one
 * time in milliseconds. Names are parsed into folder, stem, ending and part number, and takes are
 * compared on these. OpenTimeline measures the files with a decoder, merges consecutive parts,
 * then places the takes by clock or order, shifts them so that none starts before 0, and reports
 * overlaps. A take's parts must be given in order and side by side to be merged, since a file is
 * compared only with the last readable one before it.
 */
#include "RecordingTimeline.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "AudioDecoder.h"
#include "MediaError.h"
#include "RecordingClock.h"

namespace fs = std::filesystem;

namespace {

// A file's place in a take: STEM.EXT is part 0, STEM_0001.EXT part 1.
struct TPartName {
  fs::path Folder;
  std::string Stem;
  std::string Ending;  // lower case, with the dot
  int Part = 0;
  int Digits = 0;  // of the number; 0 for the bare first part
};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TPartName PartName(const std::string& path) {
  const fs::path p(path);
  TPartName name{p.parent_path(), p.stem().string(), Lower(p.extension().string())};
  const std::string& stem = name.Stem;
  // The last underscore counts: A_1_0002 is part 2 of the stem A_1. A name such as _0001 has no
  // stem before the underscore and stays whole, as part 0.
  const std::size_t underscore = stem.rfind('_');
  // Up to six digits: longer runs are dates or counters, not part numbers.
  if (underscore == std::string::npos || underscore == 0 || stem.size() - underscore - 1 < 1 ||
      stem.size() - underscore - 1 > 6)
    return name;
  const std::string digits = stem.substr(underscore + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return name;
  // Six digits at most, as checked above, so std::stoi stays within an int.
  name.Part = std::stoi(digits);
  name.Digits = int(digits.size());
  name.Stem = stem.substr(0, underscore);
  return name;
}

// Endings were lowered but stems were not: A.WAV and A_0001.wav are one take, a_0001.wav belongs
// to another.
bool SameTake(const TPartName& a, const TPartName& b) {
  return a.Folder == b.Folder && a.Stem == b.Stem && a.Ending == b.Ending;
}

// Pads the number to the width used in `like`, but to four digits at least: part 7 beside
// STEM_00009 is STEM_00007, and beside the bare STEM it is STEM_0007.
std::string PartPath(const TPartName& like, int part, const std::string& ending) {
  if (part == 0) return (like.Folder / (like.Stem + ending)).string();
  std::string number = std::to_string(part);
  const int digits = std::max(like.Digits, 4);
  if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
  return (like.Folder / (like.Stem + "_" + number + ending)).string();
}

std::string NameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

}  // namespace

TTakeParts FindTakeParts(const std::string& path) {
  const TPartName self = PartName(path);
  // The map sorts by part number, whatever order the folder lists its files in. `path` goes in
  // first and emplace keeps an existing key, so of STEM_1 and STEM_0001, both part 1, the one
  // asked for stays.
  std::map<int, std::string> found{{self.Part, path}};
  std::error_code error;
  // An unreadable folder leaves the file alone: it is still a recording.
  for (fs::directory_iterator it(self.Folder.empty() ? "." : self.Folder, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    // Rebuilt on self.Folder: for a bare file name the iterator walks "." and its paths begin with
    // that, so SameTake would see two different folders.
    const std::string other = (self.Folder / it->path().filename()).string();
    const TPartName name = PartName(other);
    if (SameTake(name, self)) found.emplace(name.Part, other);
  }
  TTakeParts parts;
  const fs::path ending = fs::path(path).extension();
  // Counting starts at the lowest part found, so parts before it are not reported: 1, 2 and 5 give
  // 3 and 4 as missing.
  int expected = found.begin()->first;
  for (const auto& [part, file] : found) {
    for (; expected < part; ++expected) {
      // A take numbered from 1 has no bare part 0 to miss.
      if (expected == 0) continue;
      parts.Missing.push_back(PartPath(self, expected, ending.string()));
    }
    parts.Files.push_back(file);
    expected = part + 1;
  }
  return parts;
}

bool FollowsInTake(const std::string& previous, const std::string& next) {
  const TPartName a = PartName(previous);
  const TPartName b = PartName(next);
  return SameTake(a, b) && b.Part == a.Part + 1;
}

std::vector<std::string> PartsBetween(const std::string& previous, const std::string& next) {
  const TPartName a = PartName(previous);
  const TPartName b = PartName(next);
  std::vector<std::string> missing;
  if (!SameTake(a, b)) return missing;
  // Runs zero times when `next` is the same part or an earlier one, so files given backwards
  // report nothing missing.
  for (int part = a.Part + 1; part < b.Part; ++part)
    missing.push_back(PartPath(b, part, fs::path(next).extension().string()));
  return missing;
}

TOpenedTimeline OpenTimeline(const std::vector<std::string>& files) {
  TOpenedTimeline opened;
  struct TTake {
    TTimelineRecording Recording;
    std::int64_t Frames = 0;
    int Rate = 0;
    QDateTime Clock;
  };
  std::vector<TTake> takes;
  std::string last;  // the last file kept, to join the next part to
  for (const std::string& file : files) {
    std::int64_t frames = 0;
    int rate = 0;
    try {
      AudioDecoder decoder(file);
      frames = decoder.lengthFrames();
      rate = decoder.sampleRate();
    } catch (const MediaError& error) {
      // Left out; the others still make the event.
      opened.Problems.push_back(NameOf(file) + ": cannot be read (" + error.what() +
                                "); it is left out.");
      continue;
    }
    // A non-empty `last` means takes has an entry, since a kept file either joins a take or begins
    // one. A part at another sample rate begins its own take, because Frames is a single sum
    // counted at a single Rate.
    const bool joins = !last.empty() && FollowsInTake(last, file) && takes.back().Rate == rate;
    if (!last.empty() && !joins) {
      for (const std::string& missing : PartsBetween(last, file))
        opened.Problems.push_back(NameOf(missing) + " of the take is missing: " + NameOf(file) +
                                  " is placed on its own.");
    }
    last = file;
    if (joins) {
      takes.back().Recording.Files.push_back(file);
      takes.back().Frames += frames;
      continue;
    }
    // The clock is read from a take's first file only; parts joined later are placed by the frames
    // before them.
    takes.push_back({{{file}, 0}, frames, rate, ReadRecordingStart(QString::fromStdString(file))});
  }

  // Placed in order: by its clock against the first that has one, or
  // after the one before it.
  std::optional<std::pair<QDateTime, std::int64_t>> anchor;
  std::int64_t previousEnd = 0;
  for (TTake& take : takes) {
    // The anchor pairs the first valid clock with the place its take gets in order. A take of 5000
    // ms without a clock, then takes at 12:00:00 and 12:01:00, start at 0, 5000 and 65000.
    std::int64_t start = previousEnd;
    if (take.Clock.isValid()) {
      if (!anchor)
        anchor.emplace(take.Clock, previousEnd);
      else
        start = anchor->second + anchor->first.msecsTo(take.Clock);
    }
    take.Recording.StartMs = start;
    // Rounded up: the next one starts after this one's last sample.
    previousEnd = start + (take.Frames * 1000 + take.Rate - 1) / take.Rate;
  }
  // A clock earlier than the anchor's can give a negative start. Shifting all takes alike keeps
  // the gaps: starts of 0 and -30000 become 30000 and 0.
  std::int64_t earliest = 0;
  for (const TTake& take : takes) earliest = std::min(earliest, take.Recording.StartMs);
  for (TTake& take : takes) take.Recording.StartMs -= earliest;

  for (std::size_t i = 0; i < takes.size(); ++i) {
    const TTake& a = takes[i];
    const std::int64_t aEnd = a.Recording.StartMs + FramesToMs(a.Frames, a.Rate);
    for (std::size_t j = i + 1; j < takes.size(); ++j) {
      const TTake& b = takes[j];
      const std::int64_t bEnd = b.Recording.StartMs + FramesToMs(b.Frames, b.Rate);
      // Zero or less when the two only touch or lie apart. For 0 to 5000 and 4000 to 9000 it is
      // 5000 - 4000 = 1000 ms.
      const std::int64_t overlap =
          std::min(aEnd, bEnd) - std::max(a.Recording.StartMs, b.Recording.StartMs);
      if (overlap <= 0) continue;
      // On equal starts this picks b, the one given later.
      const TTake& later = a.Recording.StartMs > b.Recording.StartMs ? a : b;
      opened.Problems.push_back(NameOf(a.Recording.Files.front()) + " and " +
                                NameOf(b.Recording.Files.front()) + " overlap by " +
                                std::to_string(overlap) + " ms; " +
                                NameOf(later.Recording.Files.front()) + " plays there.");
    }
  }
  // Comes last because the moves take away the file lists that the overlap messages read.
  for (TTake& take : takes) opened.Timeline.Recordings.push_back(std::move(take.Recording));
  return opened;
}
