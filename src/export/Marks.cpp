#include "Marks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

std::vector<TSlide> SlidesOf(const std::vector<TExportPhoto>& photos, std::int64_t durationMs) {
  std::vector<TSlide> slides;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const std::int64_t start = photos[i].PositionMs < 0 ? 0 : photos[i].PositionMs;
    if (start >= durationMs) break;
    // A later photo at the same moment (or also before the start) replaces
    // this one.
    if (!slides.empty() && slides.back().StartMs == start) slides.pop_back();
    if (slides.empty()) {
      slides.push_back({i, 0, durationMs});
      continue;
    }
    slides.back().EndMs = start;
    slides.push_back({i, start, durationMs});
  }
  return slides;
}

std::vector<TMark> MarksOf(const std::vector<TExportPhoto>& photos, std::int64_t durationMs) {
  std::vector<TMark> marks;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    std::int64_t start = photos[i].PositionMs;
    if (start >= durationMs) break;
    if (start < 0) {
      // Before the start: shown from 0 unless a later photo is there first.
      if (i + 1 < photos.size() && photos[i + 1].PositionMs <= 0) continue;
      start = 0;
    }
    // The marks of the latest moment before this one end where it starts.
    for (auto mark = marks.rbegin(); mark != marks.rend() && mark->EndMs == durationMs; ++mark)
      if (mark->StartMs < start) mark->EndMs = start;
    marks.push_back({i, start, durationMs});
  }
  return marks;
}

std::vector<TChapter> ChaptersOf(const std::vector<TMark>& marks,
                                 const std::vector<std::string>& titles,
                                 const std::string& recording) {
  std::vector<TChapter> chapters;
  if (marks.empty()) return chapters;
  if (marks.front().StartMs > 0)
    chapters.push_back({FileNameOf(recording), 0, marks.front().StartMs});
  for (const TMark& mark : marks) {
    // Photos of one moment share its chapter: a player lists each moment once.
    if (!chapters.empty() && chapters.back().StartMs == mark.StartMs) {
      chapters.back().Title += " / " + titles[mark.Photo];
      continue;
    }
    chapters.push_back({titles[mark.Photo], mark.StartMs, mark.EndMs});
  }
  return chapters;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChapterTitle(const std::string& path, const std::string& caption) {
  std::string title = FileNameOf(path);
  if (!caption.empty()) title += " - " + caption;
  return title;
}

namespace {

std::string Seconds(std::int64_t ms) {
  char text[40];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03d000", ms / 1000, int(ms % 1000));
  return text;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// A cue text never holds "-->" or a blank line, which would end or break the cue.
std::string CueText(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  for (std::size_t at; (at = text.find("-->")) != std::string::npos;) text.replace(at, 3, "->");
  return text;
}

}  // namespace

std::string VttTime(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", int(ms / 3600000), int(ms / 60000 % 60),
                int(ms / 1000 % 60), int(ms % 1000));
  return text;
}

std::string LabelTrackText(const std::vector<TExportPhoto>& photos,
                           const std::vector<TMark>& marks) {
  std::string text;
  for (const TMark& mark : marks)
    text += Seconds(mark.StartMs) + '\t' + Seconds(mark.EndMs) + '\t' +
            FileNameOf(photos[mark.Photo].Path) + '\n';
  return text;
}

std::string VttText(const std::vector<TChapter>& chapters) {
  std::string text = "WEBVTT\n";
  int number = 0;
  for (const TChapter& chapter : chapters) {
    text += '\n' + std::to_string(++number) + '\n' + VttTime(chapter.StartMs) + " --> " +
            VttTime(chapter.EndMs) + '\n' + CueText(chapter.Title) + '\n';
  }
  return text;
}

std::string CsvText(const std::vector<TExportPhoto>& photos) {
  // The column only where there are raw files: a table of JPEGs reads as
  // it always has.
  const bool raws = std::any_of(photos.begin(), photos.end(),
                                [](const TExportPhoto& photo) { return !photo.RawPath.empty(); });
  std::string text = "photo,camera,capture time,mapped time,position ms";
  text += raws ? ",raw file\n" : "\n";
  for (const TExportPhoto& photo : photos) {
    text += CsvField(FileNameOf(photo.Path)) + ',' + CsvField(photo.Camera) + ',' +
            CsvField(photo.CaptureTime) + ',' + CsvField(photo.MappedTime) + ',' +
            std::to_string(photo.PositionMs);
    if (raws)
      text += ',' + (photo.RawPath.empty() ? std::string() : CsvField(FileNameOf(photo.RawPath)));
    text += '\n';
  }
  return text;
}
