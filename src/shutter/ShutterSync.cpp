#include "ShutterSync.h"

#include <cctype>
#include <map>

#include "ImgData.h"

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

constexpr std::int64_t DaysFrom1899To1970 = 25569;

bool Digits(const std::string& text, std::size_t at, std::size_t n, int& value) {
  if (at + n > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool DaysInMonthOk(int y, int m, int d) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= Days[m - 1] + (m == 2 && leap ? 1 : 0);
}

}  // namespace

std::optional<std::int64_t> CaptureTimeMs(const std::string& dateTime,
                                          const std::string& subSeconds) {
  int y, mo, d, h, mi, s;
  if (!Digits(dateTime, 0, 4, y) || !Digits(dateTime, 5, 2, mo) || !Digits(dateTime, 8, 2, d) ||
      !Digits(dateTime, 11, 2, h) || !Digits(dateTime, 14, 2, mi) || !Digits(dateTime, 17, 2, s))
    return std::nullopt;
  if (dateTime[4] != ':' || dateTime[7] != ':' || dateTime[10] != ' ' || dateTime[13] != ':' ||
      dateTime[16] != ':')
    return std::nullopt;
  if (y < 1 || !DaysInMonthOk(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const std::int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d)) + DaysFrom1899To1970;
  std::int64_t ms = ((days * 24 + h) * 60 + mi) * 60000 + std::int64_t(s) * 1000;
  // SubSecTimeOriginal holds the digits after the decimal point.
  int scale = 100;
  for (char c : subSeconds) {
    if (c == ' ') break;
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    ms += (c - '0') * scale;
    scale /= 10;
  }
  return ms;
}

std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess,
                                                 const std::function<bool(double)>& progress) {
  struct TRead {
    std::string Name;
    std::string Path;
    std::string DateTime;
    std::string SubSeconds;
  };
  std::map<std::string, std::vector<TRead>> byCamera;
  TimgData reader;
  for (const std::string& path : photoPaths) {
    reader.ReadMode = ReadModeAll;
    // The outcome matters less than the time: a file read with complaints
    // may still have given it.
    reader.LoadMetadata(path);
    if (!reader.ExifInfo || reader.CaptureTime().empty()) continue;
    const TImageInfo& info = *reader.ExifInfo;
    std::string name = info.CameraMake;
    if (!info.CameraModel.empty()) name += (name.empty() ? "" : " ") + info.CameraModel;
    // Two bodies of one model keep clocks of their own.
    std::string key;
    if (!info.CameraMake.empty() || !info.CameraModel.empty() || !info.BodySerialNumber.empty())
      key = info.CameraMake + '\x1f' + info.CameraModel + '\x1f' + info.BodySerialNumber;
    byCamera[key].push_back(
        {name, path, reader.CaptureTime(), info.FindEntryText("SubSecTimeOriginal")});
  }

  std::vector<TCameraShutter> cameras;
  for (const auto& [key, reads] : byCamera) {
    TCameraShutter entry;
    entry.Camera = reads.front().Name;
    entry.Key = key;
    // Sub-seconds count only when every photo has them: a camera writes them
    // always or never, and a mix would misplace the ones without.
    bool allSub = true;
    for (const TRead& read : reads) allSub = allSub && !read.SubSeconds.empty();
    for (const TRead& read : reads) {
      const auto ms = CaptureTimeMs(read.DateTime, allSub ? read.SubSeconds : "");
      if (!ms) continue;
      entry.Paths.push_back(read.Path);
      entry.Times.TimesMs.push_back(*ms);
    }
    entry.Times.SubSeconds = allSub;
    if (!entry.Paths.empty()) cameras.push_back(std::move(entry));
  }

  bool stopped = false;
  const std::vector<TOnset> onsets = DetectOnsetsInFile(recording, [&](double done) {
    if (progress && !progress(done)) stopped = true;
    return !stopped;
  });
  if (stopped) return {};
  for (TCameraShutter& camera : cameras) camera.Match = MatchShutter(camera.Times, onsets, guess);
  return cameras;
}
