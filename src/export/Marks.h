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

// The file name of a path.
std::string FileNameOf(const std::string& path);

// A chapter's title: the file name, and " - " and the caption when there is
// one.
std::string ChapterTitle(const std::string& path, const std::string& caption);

// An Audacity label track: "start<TAB>end<TAB>file name" per slide, seconds
// with six decimals.
std::string LabelTrackText(const std::vector<TExportPhoto>& photos,
                           const std::vector<TSlide>& slides);

// WebVTT chapters: one cue per slide, titled as the video's chapters.
std::string VttText(const std::vector<TSlide>& slides, const std::vector<std::string>& titles);

// The CSV of every photo: photo, camera, capture time as read, mapped
// time, position in ms.
std::string CsvText(const std::vector<TExportPhoto>& photos);

// "HH:MM:SS.mmm" as WebVTT writes a time.
std::string VttTime(std::int64_t ms);
