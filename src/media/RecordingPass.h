#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Progress.h"

// Takes a recording's samples in order, a block at a time, on the thread
// that runs the pass: whatever reads the whole recording (the waveform, the
// shutter onsets) is one sink of a single decode.
class TRecordingSink {
 public:
  // What a sink worked out from one segment on its own.
  struct TPrepared {
    virtual ~TPrepared() = default;
  };

  virtual ~TRecordingSink() = default;
  // Before the first block: the decoder's rate, channels and length.
  virtual void Begin(int rate, int channels, std::int64_t lengthFrames) = 0;
  // `frames` interleaved frames of 16-bit samples, the first being frame
  // `first`; blocks follow each other without gap or overlap.
  virtual void Take(std::int64_t first, const std::int16_t* samples, std::int64_t frames) = 0;

  // Work on one segment that needs nothing from the segments before it,
  // done on the segment's decoder thread, for several segments at once:
  // `samples` holds `before` frames decoded ahead of frame `first` (the
  // decoder's warm-up), then the segment's `frames` frames. What it gives
  // comes back with the segment, in order, to TakePrepared.
  virtual std::unique_ptr<TPrepared> Prepare(std::int64_t first, const std::int16_t* samples,
                                             std::int64_t before, std::int64_t frames) const {
    (void)first, (void)samples, (void)before, (void)frames;
    return nullptr;
  }
  // A segment with what Prepare gave for it (which may be nothing).
  virtual void TakePrepared(std::int64_t first, const std::int16_t* samples, std::int64_t frames,
                            std::unique_ptr<TPrepared> prepared) {
    (void)prepared;
    Take(first, samples, frames);
  }
};

struct TRecordingPassOptions {
  // Decoders working at once; 0: the cores this process may run on.
  int Workers = 0;
  // The recording is decoded in segments of this many seconds, each by a
  // decoder of its own, and handed on in order.
  int SegmentSeconds = 20;
  // The stage the pass reports its progress under.
  std::string Stage;
  // Segments for every codec, the check at each seam alone keeping the
  // result exact: for tests of that check.
  bool SegmentAnyCodec = false;
};

// How a pass ended.
struct TRecordingPassEnd {
  bool Complete = false;  // false: cancelled, the sinks had a prefix
  // The segments the recording was cut into, when it was (0: one run), and
  // those decoded apart and stitched in; the rest came from one run.
  std::int64_t Segments = 0;
  std::int64_t Stitched = 0;
};

// Decodes the recording at `path` once, as AudioDecoder reads it from the
// start, and hands every frame in order to each sink. Codecs whose decoder
// state settles after a seek (PCM, FLAC, MP3, Vorbis, Opus) are decoded in
// parallel segments: each decoder seeks to a little before its segment,
// and the frames before the segment's start are checked against the end
// of the segment before, so that a segment that would not join exactly is
// never stitched in (the rest is then decoded in one run from the start).
// Others (AAC, AC-3) are decoded in one run.
// Cancelled through `progress`, it stops at the next block. Throws
// MediaError when the recording cannot be read.
TRecordingPassEnd RunRecordingPass(const std::string& path,
                                   const std::vector<TRecordingSink*>& sinks, TProgress& progress,
                                   const TRecordingPassOptions& options = {});

// The cores this process may run on (its CPU affinity), at least 1.
int UsableCores();
