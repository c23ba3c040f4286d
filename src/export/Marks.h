#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExportJob.h"

// One picture of the video: photo `Photo` (an index into the time-ordered
// photos) on screen from StartMs to EndMs of the recording.
struct TSlide {
  std::size_t Photo;
  std::int64_t StartMs;
  std::int64_t EndMs;
};

// The slides of photos ordered by position over a recording of durationMs:
// each photo from its moment to the next photo's, the first from the start
// (before the first photo, the first photo is shown). Photos after the end,
// and a photo whose moment the next one shares (it would last no time), get
// no slide; of the photos before the start only the last one shows.
std::vector<TSlide> SlidesOf(const std::vector<TExportPhoto>& photos, std::int64_t durationMs);

// A photo's mark on the recording, for the labels: photo `Photo` from its
// moment StartMs to the next later photo's moment (or the end).
struct TMark {
  std::size_t Photo;
  std::int64_t StartMs;
  std::int64_t EndMs;
};

// One mark per photo ordered by position that lies in a recording of
// durationMs, at its own moment; photos sharing a moment each keep theirs.
// Of the photos before the start, only the one on screen at the start (the
// last, when no photo is at 0) has a mark, from 0.
std::vector<TMark> MarksOf(const std::vector<TExportPhoto>& photos, std::int64_t durationMs);

// A chapter of the video and the WebVTT file.
struct TChapter {
  std::string Title;
  std::int64_t StartMs;
  std::int64_t EndMs;
};

// The chapters over the marks: one per moment, titled with the titles of
// its photos (an index into `titles` per photo); before the first moment, a
// chapter named after the recording's file, as players expect one at 0.
// No chapters without marks.
std::vector<TChapter> ChaptersOf(const std::vector<TMark>& marks,
                                 const std::vector<std::string>& titles,
                                 const std::string& recording);

// The file name of a path.
std::string FileNameOf(const std::string& path);

// A chapter's title: the file name, and " - " and the caption when there is
// one.
std::string ChapterTitle(const std::string& path, const std::string& caption);

// An Audacity label track: "start<TAB>end<TAB>file name" per mark, seconds
// with six decimals.
std::string LabelTrackText(const std::vector<TExportPhoto>& photos,
                           const std::vector<TMark>& marks);

// WebVTT chapters: one cue per chapter.
std::string VttText(const std::vector<TChapter>& chapters);

// The CSV of every photo: photo, camera, capture time as read, mapped
// time, position in ms; where some photo has a camera raw file of the same
// shot, its name after them (empty for a photo of one file).
std::string CsvText(const std::vector<TExportPhoto>& photos);

// "HH:MM:SS.mmm" as WebVTT writes a time.
std::string VttTime(std::int64_t ms);
