// chronolux-exif: prints what the metadata reader finds in photo files.
//
//   chronolux-exif [--detail] FILE...   facts, listing and kept entries
//   chronolux-exif --time FILE...       one line per file: path, tab, date/time;
//                                       a time from XMP adds a tab and where
//   chronolux-exif --iptc FILE...       per file: path, then name, description
//                                       and text of each IPTC entry
//
// Exits 0 when every file was read (LoadMetadata true, or a time found in
// its XMP), 1 otherwise.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "FileKinds.h"
#include "ImgData.h"
#include "Iptc.h"
#include "PhotoFacts.h"
#include "RawPreview.h"

namespace {

enum class TMode { Full, Time, Iptc };

struct TOptions {
  TMode Mode = TMode::Full;
  bool Detail = false;
  std::vector<std::string> Files;
};

constexpr char Usage[] =
    "Usage: chronolux-exif [--detail] FILE...\n"
    "       chronolux-exif --time FILE...\n"
    "       chronolux-exif --iptc FILE...\n"
    "Prints the metadata the reader finds in each photo (JPEG, TIFF, NEF):\n"
    "  (default)  status, facts, the readable listing and the kept entries\n"
    "  --detail   the listing with tag numbers, sizes and positions\n"
    "  --time     one line per file: path, tab, the capture date/time; when\n"
    "             it comes from XMP (the file's packet or its sidecar), a\n"
    "             tab and where: \"XMP exif:DateTimeOriginal\", \"sidecar\n"
    "             NAME.xmp photoshop:DateCreated\"\n"
    "  --iptc     per file: the path, then one line per IPTC entry:\n"
    "             name, tab, description, tab, text\n"
    "Exits 0 when every file was read, 1 otherwise.\n";

// The reader's texts are single bytes (Latin-1 in the tag tables). They are
// written as UTF-8, with control characters shown as "." so that a crafted
// file cannot drive the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      out += '.';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void PrintLine(std::string_view label, std::string_view value) {
  std::printf("%.*s: %s\n", int(label.size()), label.data(), Printable(value).c_str());
}

// A listing: lines each begun by CR LF, printed one per output line,
// indented.
void PrintListing(std::string_view title, std::string_view listing) {
  std::printf("%.*s:\n", int(title.size()), title.data());
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find("\r\n", at);
    if (end == std::string_view::npos) end = listing.size();
    if (end > at) std::printf("  %s\n", Printable(listing.substr(at, end - at)).c_str());
    at = end + 2;
  }
}

void PrintFacts(const TImageInfo& info) {
  PrintLine("CameraMake", info.CameraMake);
  PrintLine("CameraModel", info.CameraModel);
  PrintLine("DateTimeText", info.DateTimeText);
  PrintLine("PixelWidth", std::to_string(info.PixelWidth));
  PrintLine("PixelHeight", std::to_string(info.PixelHeight));
  PrintLine("VersionText", info.VersionText);
}

void PrintEntries(const TImageInfo& info) {
  std::printf("Entries:\n");
  for (int i = 0; i < info.EntryCount; ++i) {
    const TTagEntry& e = info.EntryList[static_cast<std::size_t>(i)];
    std::printf("  %s\t%s\n", Printable(e.Name).c_str(), Printable(e.DisplayText).c_str());
  }
}

// A camera raw file's previews, smallest first: the one the photo area
// shows is the smallest that covers it.
void PrintRawPreviews(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!IsCameraRawExtension(extension)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  for (const TRawPreview& p : RawPreviews(THeifFile(fd))) {
    if (!text.empty()) text += ", ";
    text += std::to_string(p.Width) + "x" + std::to_string(p.Height) + " at " +
            std::to_string(p.Offset) + " (" + std::to_string(p.Length) + " bytes, orientation " +
            std::to_string(p.Orientation) + ")";
  }
  ::close(fd);
  PrintLine("RawPreviews", text.empty() ? "none" : text);
}

// One file in full: outcome, facts, then each part of what was read.
void PrintFile(const std::string& path, const TimgData& data, bool loaded) {
  std::printf("== %s\n", Printable(path).c_str());
  PrintLine("LoadMetadata", loaded ? "true" : "false");
  PrintLine("StatusText", data.StatusText);
  PrintRawPreviews(path);
  if (!data.ExifInfo) return;
  const TImageInfo& info = *data.ExifInfo;
  PrintFacts(info);
  PrintListing("Listing", info.Listing);
  PrintListing("MakerNoteListing", info.MakerNoteListing);
  PrintEntries(info);
}

// The capture time as the application reads it (a time-only read), with its
// sub-seconds and zone where the file holds them; when the EXIF data has
// none, the XMP time and where it was found. True when the file was read or
// a time found.
bool PrintTime(const std::string& path, TimgData& data) {
  data.ReadCaptureTime(path);
  // As the EXIF data holds it, valid or not.
  const std::string exif = data.PreciseCaptureTime().Text();
  const bool read = data.StatusText == "<none>";
  const TCaptureTimeRead time = ReadCaptureTimeOf(data, path);
  std::string where;
  if (time.Source == TTimeSource::Xmp) where = "XMP " + time.Property;
  if (time.Source == TTimeSource::Sidecar)
    where = "sidecar " + time.Sidecar.substr(time.Sidecar.rfind('/') + 1) + ' ' + time.Property;
  const std::string shown = where.empty() ? exif : time.Time.Text();
  std::printf("%s\t%s", Printable(path).c_str(), Printable(shown).c_str());
  if (!where.empty()) std::printf("\t%s", Printable(where).c_str());
  std::printf("\n");
  return read || !where.empty();
}

// The IPTC datasets of the file's first APP13 segment, read as a caller of
// the reader does: into an IPTC object of its own, through LoadFromFile.
// True when the container read the file.
bool PrintIptc(const std::string& path, TimgData& data) {
  TIPTCdata iptc(&data);
  iptc.LoadFromFile(path);
  std::printf("%s\n", Printable(path).c_str());
  for (std::int32_t i = 0; i < iptc.EntryCount; ++i) {
    const TTagEntry e = iptc.GetEntry(i);
    std::printf("%s\t%s\t%s\n", Printable(e.Name).c_str(), Printable(e.Description).c_str(),
                Printable(e.DisplayText).c_str());
  }
  // LoadMetadata's result is true exactly when it leaves this status.
  return data.StatusText == "<none>";
}

bool ParseArguments(int argc, char** argv, TOptions& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.Files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--detail") {
      options.Detail = true;
    } else if (arg == "--time") {
      options.Mode = TMode::Time;
    } else if (arg == "--iptc") {
      options.Mode = TMode::Iptc;
    } else {
      std::fprintf(stderr, "chronolux-exif: unknown option %s\n", argv[i]);
      return false;
    }
  }
  return !options.Files.empty();
}

int Run(const TOptions& options) {
  TimgData data(ReadModeAll);
  data.Context.ListingDetail = options.Detail ? 1 : 0;
  bool allRead = true;
  for (const std::string& path : options.Files) {
    data.ReadMode = ReadModeAll;
    if (options.Mode == TMode::Iptc) {
      allRead = PrintIptc(path, data) && allRead;
      continue;
    }
    if (options.Mode == TMode::Time) {
      allRead = PrintTime(path, data) && allRead;
      continue;
    }
    const bool loaded = data.LoadMetadata(path);
    allRead = allRead && loaded;
    switch (options.Mode) {
      case TMode::Time:  // printed above, through the time-only read
        break;
      case TMode::Full:
        PrintFile(path, data, loaded);
        break;
      case TMode::Iptc:  // printed above, through the IPTC reader's own load
        break;
    }
  }
  std::fflush(stdout);
  return allRead ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stderr);
    return 1;
  }
  // LoadMetadata never throws; this only guards the printing (memory).
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "chronolux-exif: %s\n", error.what());
    return 1;
  }
}
