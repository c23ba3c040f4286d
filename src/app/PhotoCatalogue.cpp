#include "PhotoCatalogue.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "AppError.h"
#include "ImgData.h"
#include "SyncState.h"
#include "TextParsing.h"

namespace {

// Reads the text from left to right; every step either moves on or fails.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : m_text(text) {}

  bool AtEnd() const { return m_pos >= m_text.size(); }

  // Skips blanks; true when there was at least one.
  bool Blanks() {
    const std::size_t start = m_pos;
    while (!AtEnd() && m_text[m_pos] == ' ') ++m_pos;
    return m_pos > start;
  }

  bool Char(char c) {
    if (AtEnd() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }

  // A number of minDigits to maxDigits decimal digits.
  bool Number(int minDigits, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (!AtEnd() && digits < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      value = value * 10 + (m_text[m_pos] - '0');
      ++m_pos;
      ++digits;
    }
    return digits >= minDigits;
  }

  // The rest holds only blanks and dots. The reader writes each control
  // byte of a value as "."; a date padded with zero bytes beyond its
  // terminator (some writers fill the whole field) ends in dots.
  bool OnlyPaddingLeft() const {
    return std::all_of(m_text.begin() + std::ptrdiff_t(m_pos), m_text.end(),
                       [](char c) { return c == ' ' || c == '.'; });
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

// Day 0 of the date-time values.
const qint64 DayZeroJulian = QDate(1899, 12, 30).toJulianDay();

// Older cameras keep their serial number only in the maker note, which the
// time-only read does not open: for the makers whose notes hold one, a
// second, full read tells two bodies of one model apart. The reader keeps
// the results of that read.
std::string MakerNoteSerial(TimgData& reader, const std::string& path, const std::string& make) {
  struct TKeeper {
    std::string_view Make;  // the first letters of the make, in upper case
    const char* Entry;
  };
  static constexpr TKeeper Keepers[] = {{"CANON", "CameraSerialNumber"}, {"OLYMP", "SerialNumber"}};
  std::string start = make.substr(0, 5);
  for (char& c : start) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const TKeeper& keeper : Keepers) {
    if (start != keeper.Make) continue;
    const std::int32_t mode = reader.ReadMode;
    // Entries hold their texts only when rendered: a whole read.
    reader.ReadMode = ReadModeAll;
    reader.LoadMetadata(path);
    reader.ReadMode = mode;
    if (!reader.ExifInfo || !reader.ExifFound()) return {};
    const TTagEntry entry = reader.ExifInfo->EntryByName(keeper.Entry);
    // A text as written (its display is quoted), a number as shown.
    if (entry.ValueType != 2) return std::string(Trim(entry.DisplayText));
    const std::string_view raw = entry.RawValue;
    return std::string(Trim(raw.substr(0, raw.find('\0'))));
  }
  return {};
}

}  // namespace

double ParseExifDateTime(std::string_view text) {
  // Date format "yyyy:mm:dd", time format "hh:nn:ss", ':' separating the
  // fields of both, a blank between them. As a regional date reader does,
  // it allows blanks around, one-digit fields and a missing time or
  // missing seconds; the year has its four digits.
  TScanner scan(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  scan.Blanks();
  if (!scan.Number(4, 4, year) || !scan.Char(':') || !scan.Number(1, 2, month) || !scan.Char(':') ||
      !scan.Number(1, 2, day))
    return 0;
  const bool blank = scan.Blanks();
  if (blank && !scan.AtEnd() && !scan.OnlyPaddingLeft()) {
    if (!scan.Number(1, 2, hour) || !scan.Char(':') || !scan.Number(1, 2, minute)) return 0;
    if (scan.Char(':') && !scan.Number(1, 2, second)) return 0;
  }
  if (!scan.OnlyPaddingLeft()) return 0;

  // QDate accepts no month 13, no 31 April, no 29 February outside leap
  // years; year 0 does not exist.
  if (year < 1 || !QDate::isValid(year, month, day)) return 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  const qint64 days = QDate(year, month, day).toJulianDay() - DayZeroJulian;
  const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000;
  return double(days) + double(ms) / MsPerDay;
}

bool MatchesJpgPattern(std::string_view name) {
  constexpr std::string_view ext = ".jpg";
  if (name.size() < ext.size()) return false;
  const std::string_view tail = name.substr(name.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
  });
}

bool MatchesHeifPattern(std::string_view name) {
  for (const std::string_view ext : {".heic", ".heif", ".hif"}) {
    if (name.size() < ext.size()) continue;
    const std::string_view tail = name.substr(name.size() - ext.size());
    if (std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        }))
      return true;
  }
  return false;
}

std::vector<std::string> ListFolderPhotos(const std::string& folder) {
  namespace fs = std::filesystem;
  const auto failed = [&](const std::error_code& ec) {
    return TAppError(
        QStringLiteral("Cannot list the folder %1: %2")
            .arg(QString::fromStdString(folder), QString::fromLocal8Bit(ec.message().c_str())));
  };

  struct TFound {
    QString Key;  // the name case-folded
    std::string Name;
    std::string Path;
  };
  std::vector<TFound> found;
  std::error_code ec;
  // Hidden files (a leading dot) are listed like any other.
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) throw failed(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw failed(ec);
    const std::string name = it->path().filename().string();
    if (name.empty() || name == "." || name == ".." ||
        (!MatchesJpgPattern(name) && !MatchesHeifPattern(name)))
      continue;
    // A directory named like a photo is skipped; a link is judged by what it
    // points to. An entry whose kind cannot be told is kept: reading it then
    // finds no time.
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    found.push_back({QString::fromStdString(name).toCaseFolded(), name, it->path().string()});
  }
  if (ec) throw failed(ec);

  // A camera numbers its files in the order it takes them; the listing of
  // this file system comes in no useful order.
  // Names that differ only in case (two files here) keep a fixed order.
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    if (const int c = a.Key.compare(b.Key); c != 0) return c < 0;
    return a.Name < b.Name;
  });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (TFound& f : found) paths.push_back(std::move(f.Path));
  return paths;
}

double ReadShotTime(TimgData& reader, const std::string& path) {
  return ParseExifDateTime(reader.ReadCaptureTime(path));
}

void ReadPhotoFacts(TimgData& reader, tpic& photo) {
  photo.ShotTime = ReadShotTime(reader, photo.FileName);
  photo.ZoneMinutes.reset();
  photo.CameraKey.clear();
  photo.SubSeconds = false;
  if (!reader.ExifInfo || !reader.ExifFound()) return;
  const TImageInfo& info = *reader.ExifInfo;
  const std::string make = info.CameraMake;
  const std::string model = info.CameraModel;
  std::string serial = info.BodySerialNumber;
  if (photo.ShotTime != 0) {
    const TCaptureTime precise = reader.PreciseCaptureTime();
    photo.SubSeconds = !precise.SubSec.empty();
    if (photo.SubSeconds)
      photo.ShotTime =
          MsToDateTime(DateTimeToMs(photo.ShotTime) + SubSecMilliseconds(precise.SubSec));
    photo.ZoneMinutes = ParseZone(precise.Zone);
  }
  // Last: it reads the file again, over the time-only read's results.
  if (serial.empty() && info.HasMakerNote) serial = MakerNoteSerial(reader, photo.FileName, make);
  photo.CameraKey = CameraKey(make, model, serial);
}
