#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ExportJob.h"
#include "Marks.h"
#include "Progress.h"

// The constant rate factor of the video's pictures: still photos keep
// their fine detail at it.
constexpr int VideoStillCrf = 18;

// The length of the recording's sound in ms, as the player counts it (from
// the first decoded sample, the encoder delay trimmed). Throws TExportError
// when the file does not open or holds no sound stream.
std::int64_t RecordingDurationMs(const std::string& recording);

// Each slide's picture, asked for in order; null when it could not be
// decoded (the previous picture stays), the reason then in `problem`.
using TPictureSource = std::function<const QImage*(std::size_t slide, std::string& problem)>;

// Writes an MP4 at `path`: the recording's sound (copied when MP4 carries
// it: AAC, MP3, ALAC, timed so that the player's first sample is at 0; else
// the player's decoded samples encoded as AAC) and one H.264 key frame per
// slide, held until the next (variable frame rate), fitted into a
// 16:9 frame of `height` lines with black borders, and the chapters.
// Progress goes from `from` to `to`. Throws TExportError, or
// TExportCancelled once `progress` is cancelled; the file at `path` is then incomplete, for the
// caller to remove.
void WriteVideo(const std::string& recording, const std::string& path, int height,
                const std::vector<TSlide>& slides, const std::vector<TChapter>& chapters,
                const TPictureSource& pictures, TProgress& progress, double from, double to,
                std::vector<std::string>& problems);
