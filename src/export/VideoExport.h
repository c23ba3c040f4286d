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

// A slide's picture, or why there is none.
struct TSlidePicture {
  QImage Picture;  // null when it could not be decoded (the previous picture stays)
  std::string Problem;
};
// Decodes the picture of a slide.
using TPictureDecode = std::function<TSlidePicture(std::size_t slide)>;

// Where the video's pictures come from. They are decoded on several
// threads, each with the decode it makes for itself (a decoder is used by
// one thread at a time), and no more of them are in work or waiting than
// fit in VideoDecodeBudget, counting `PictureBytes` each.
struct TPictureSource {
  std::function<TPictureDecode()> MakeDecode;
  int Workers = 0;                // threads; 0: one per core
  std::int64_t PictureBytes = 0;  // the most one decode holds: its file and its picture
};

// The memory the video's pictures may take while they are decoded or wait
// for their moment, whatever the number of cores.
constexpr std::int64_t VideoDecodeBudget = std::int64_t(512) << 20;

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
