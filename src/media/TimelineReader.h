#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PcmSource.h"
#include "RecordingTimeline.h"

// An event's recordings read as one sound on event time, at one rate and
// channel count: files at another rate are resampled, mono is spread to
// both channels and stereo mixed for a mono event; gaps read as silence and
// where recordings overlap the one that starts later is heard. The parts of
// a take follow each other sample-exact, each decoded with its encoder delay
// and padding trimmed, so a compressed take joins without a gap. Streams
// like the decoder: seeks are exact where no resampling is involved.
class TTimelineReader : public TPcmSource {
 public:
  // Opens every file; throws MediaError naming the file that fails. A rate
  // or channel count of 0 takes the highest among the files.
  explicit TTimelineReader(const TRecordingTimeline& timeline, int rate = 0, int channels = 0);
  ~TTimelineReader() override;
  TTimelineReader(const TTimelineReader&) = delete;
  TTimelineReader& operator=(const TTimelineReader&) = delete;

  int sampleRate() const override { return m_rate; }
  int channels() const override { return m_channels; }
  std::int64_t lengthFrames() const override { return m_length; }
  std::int64_t read(std::int16_t* out, std::int64_t maxFrames) override;
  void seek(std::int64_t frame) override;
  std::int64_t nextFrame() const override { return m_next; }
  bool atEnd() const override { return m_next >= m_length; }

  // Where each file lies on the timeline, in frames at sampleRate().
  struct TPlace {
    std::string File;
    std::size_t Recording = 0;  // index in the timeline
    std::int64_t Start = 0;
    std::int64_t Length = 0;
  };
  std::vector<TPlace> places() const;
  // The first frame after `frame` at which a recording starts; lengthFrames()
  // when none does.
  std::int64_t nextRecordingStart(std::int64_t frame) const;

 private:
  class TSegment;
  TSegment* segmentAt(std::int64_t frame, std::int64_t& until) const;

  std::vector<std::unique_ptr<TSegment>> m_segments;
  int m_rate = 0;
  int m_channels = 0;
  std::int64_t m_length = 0;
  std::int64_t m_next = 0;
};
