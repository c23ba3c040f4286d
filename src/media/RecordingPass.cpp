#include "RecordingPass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "AudioDecoder.h"

namespace {

// Frames read between checks for a cancel.
constexpr std::int64_t ChunkFrames = 16384;
// Frames before each segment's start that its decoder also gives, to be
// compared with the end of the segment before. The decoder's own seek has
// already warmed it up; this proves it.
constexpr std::int64_t CheckFrames = 4096;
// Segments decoded ahead of the one handed on, beyond one per worker:
// memory stays bounded whatever the length.
constexpr int AheadSpare = 2;

// Codecs whose decoder, after a seek and the warm-up, holds what it holds in
// a decode from the start: their state reaches back a bounded way (PCM,
// FLAC's predictor, an MP3 frame's bit reservoir and overlap, Vorbis' and
// Opus' overlap). AAC and AC-3 are not among them: FFmpeg fills AAC's
// noise-substituted bands and AC-3's empty ones from one generator that
// runs over the whole stream, so no segment but the first decodes as in
// one run.
bool SegmentsExactly(const std::string& codec) {
  if (codec.starts_with("pcm_")) return true;
  for (const char* name : {"flac", "mp3", "vorbis", "opus"})
    if (codec == name) return true;
  return false;
}

void Begin(const std::vector<TRecordingSink*>& sinks, const AudioDecoder& decoder) {
  for (TRecordingSink* sink : sinks)
    sink->Begin(decoder.sampleRate(), decoder.channels(), decoder.lengthFrames());
}

void Hand(const std::vector<TRecordingSink*>& sinks, std::int64_t first,
          const std::int16_t* samples, std::int64_t frames) {
  if (frames <= 0) return;
  for (TRecordingSink* sink : sinks) sink->Take(first, samples, frames);
}

void Report(TProgress& progress, std::int64_t done, std::int64_t length, const std::string& stage) {
  progress.Report(double(done) / double(std::max<std::int64_t>(length, 1)), stage);
}

// One decoder from the start; frames before `from` were handed on already
// and are only decoded again. `begin`: the sinks have not begun yet.
bool DecodeInOneRun(AudioDecoder& decoder, std::int64_t from, bool begin,
                    const std::vector<TRecordingSink*>& sinks, TProgress& progress,
                    const std::string& stage) {
  if (begin) Begin(sinks, decoder);
  // The measuring open may have left it elsewhere.
  decoder.seek(0);
  const int channels = decoder.channels();
  const std::int64_t length = decoder.lengthFrames();
  std::vector<std::int16_t> samples(std::size_t(ChunkFrames * channels));
  std::int64_t frame = 0;
  while (!decoder.atEnd()) {
    if (progress.Cancelled()) return false;
    const std::int64_t got = decoder.read(samples.data(), ChunkFrames);
    if (got <= 0) break;
    const std::int64_t skip = std::clamp<std::int64_t>(from - frame, 0, got);
    Hand(sinks, frame + skip, samples.data() + skip * channels, got - skip);
    frame += got;
    Report(progress, frame, length, stage);
  }
  return !progress.Cancelled();
}

struct TSegment {
  std::int64_t From = 0;  // the first frame decoded, CheckFrames before the start but for the first
  std::int64_t Start = 0;
  std::vector<std::int16_t> Samples;                                 // frames From on
  std::vector<std::unique_ptr<TRecordingSink::TPrepared>> Prepared;  // by sink
};

// Segments decoded by several workers, taken in order by the pass's thread.
class TSegmentedPass {
 public:
  TSegmentedPass(const std::string& path, const std::vector<TRecordingSink*>& sinks,
                 std::int64_t length, std::int64_t segmentFrames, int workers, TProgress& progress)
      : m_path(path),
        m_sinks(sinks),
        m_length(length),
        m_segmentFrames(segmentFrames),
        m_count((length + segmentFrames - 1) / segmentFrames),
        m_ahead(workers + AheadSpare),
        m_progress(progress) {
    for (int w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
  }
  ~TSegmentedPass() {
    Stop();
    for (std::thread& worker : m_workers) worker.join();
  }

  std::int64_t Count() const { return m_count; }

  // The next segment in order; waits for it. Rethrows a worker's failure.
  TSegment Next() {
    std::unique_lock lock(m_mutex);
    // A cancel comes without a notification: look again now and then.
    while (!m_failure && !m_done.contains(m_handed) && !Cancelled())
      m_changed.wait_for(lock, std::chrono::milliseconds(50));
    if (m_failure) std::rethrow_exception(m_failure);
    if (!m_done.contains(m_handed)) return {};
    TSegment segment = std::move(m_done.at(m_handed));
    m_done.erase(m_handed++);
    m_changed.notify_all();
    return segment;
  }

  // A segment's buffer, handed on, for another segment: buffers that stay
  // mapped spare the page faults of a fresh one each time.
  void GiveBack(std::vector<std::int16_t> samples) {
    samples.clear();
    std::lock_guard lock(m_mutex);
    m_spare.push_back(std::move(samples));
  }

  void Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped.store(true);
    m_changed.notify_all();
  }

 private:
  bool Cancelled() const { return m_stopped || m_progress.Cancelled(); }

  void Work() {
    try {
      AudioDecoder decoder(m_path);
      for (;;) {
        std::int64_t i = 0;
        {
          std::unique_lock lock(m_mutex);
          while (!Cancelled() && m_claimed < m_count && m_claimed >= m_handed + m_ahead)
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
          if (Cancelled() || m_claimed >= m_count) return;
          i = m_claimed++;
        }
        TSegment segment = Decode(decoder, i);
        std::lock_guard lock(m_mutex);
        m_done.emplace(i, std::move(segment));
        m_changed.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(m_mutex);
      if (!m_failure) m_failure = std::current_exception();
      m_changed.notify_all();
    }
  }

  TSegment Decode(AudioDecoder& decoder, std::int64_t i) {
    TSegment segment;
    segment.Start = i * m_segmentFrames;
    segment.From = i > 0 ? std::max<std::int64_t>(segment.Start - CheckFrames, 0) : 0;
    const std::int64_t end = std::min(m_length, segment.Start + m_segmentFrames);
    const int channels = decoder.channels();
    decoder.seek(segment.From);
    {
      std::lock_guard lock(m_mutex);
      if (!m_spare.empty()) {
        segment.Samples = std::move(m_spare.back());
        m_spare.pop_back();
      }
    }
    segment.Samples.resize(std::size_t((end - segment.From) * channels));
    std::int64_t got = 0;
    while (got < end - segment.From && !Cancelled()) {
      const std::int64_t n = decoder.read(segment.Samples.data() + got * channels,
                                          std::min(ChunkFrames, end - segment.From - got));
      if (n <= 0) break;
      got += n;
    }
    segment.Samples.resize(std::size_t(got * channels));
    const std::int64_t before = segment.Start - segment.From;
    if (got > before && !Cancelled())
      for (const TRecordingSink* sink : m_sinks)
        segment.Prepared.push_back(
            sink->Prepare(segment.Start, segment.Samples.data(), before, got - before));
    return segment;
  }

  const std::string m_path;
  const std::vector<TRecordingSink*> m_sinks;
  const std::int64_t m_length;
  const std::int64_t m_segmentFrames;
  const std::int64_t m_count;
  const std::int64_t m_ahead;
  TProgress& m_progress;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::int64_t m_claimed = 0;  // segments given to workers
  std::int64_t m_handed = 0;   // segments taken by Next()
  std::map<std::int64_t, TSegment> m_done;
  std::vector<std::vector<std::int16_t>> m_spare;
  std::exception_ptr m_failure;
  std::atomic<bool> m_stopped = false;  // read by the workers between chunks
  std::vector<std::thread> m_workers;
};

}  // namespace

int UsableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, int(std::thread::hardware_concurrency()));
}

TRecordingPassEnd RunRecordingPass(const std::string& path,
                                   const std::vector<TRecordingSink*>& sinks, TProgress& progress,
                                   const TRecordingPassOptions& options) {
  TRecordingPassEnd end;
  if (progress.Cancelled()) return end;
  // This decoder measures the recording and, where the segments cannot be
  // trusted or are not worth it, decodes it all.
  AudioDecoder decoder(path);
  const std::int64_t length = decoder.lengthFrames();
  const std::int64_t segmentFrames = std::max<std::int64_t>(
      std::int64_t(std::max(options.SegmentSeconds, 1)) * decoder.sampleRate(), CheckFrames * 4);
  const std::int64_t segments = (length + segmentFrames - 1) / segmentFrames;
  const int cores = options.Workers > 0 ? options.Workers : UsableCores();
  const int workers = options.SegmentAnyCodec || SegmentsExactly(decoder.codecName())
                          ? int(std::min<std::int64_t>(cores, segments))
                          : 1;
  if (workers < 2) {
    end.Complete = DecodeInOneRun(decoder, 0, true, sinks, progress, options.Stage);
    return end;
  }

  Begin(sinks, decoder);
  const int channels = decoder.channels();
  TSegmentedPass pass(path, sinks, length, segmentFrames, workers, progress);
  end.Segments = pass.Count();
  std::vector<std::int16_t> tail;  // the last CheckFrames frames handed on
  std::int64_t handed = 0;         // frames handed on
  for (std::int64_t i = 0; i < pass.Count(); ++i) {
    TSegment segment = pass.Next();
    if (progress.Cancelled()) return end;
    const std::size_t checked = std::size_t((segment.Start - segment.From) * channels);
    // A segment that does not start exactly where the one before ended
    // (a decoder whose state differs after a seek, a recording shorter than
    // measured) is not stitched in.
    const bool joins =
        segment.Start == handed && segment.Samples.size() >= checked &&
        (checked == 0 ||
         (tail.size() == checked && std::equal(tail.begin(), tail.end(), segment.Samples.begin())));
    if (!joins) {
      pass.Stop();
      end.Complete = DecodeInOneRun(decoder, handed, false, sinks, progress, options.Stage);
      return end;
    }
    const std::int64_t frames = std::int64_t(segment.Samples.size() - checked) / channels;
    if (frames > 0)
      for (std::size_t k = 0; k < sinks.size(); ++k)
        sinks[k]->TakePrepared(
            handed, segment.Samples.data() + checked, frames,
            k < segment.Prepared.size() ? std::move(segment.Prepared[k]) : nullptr);
    handed += frames;
    ++end.Stitched;
    const std::size_t keep =
        std::min<std::size_t>(segment.Samples.size(), std::size_t(CheckFrames * channels));
    tail.assign(segment.Samples.end() - std::ptrdiff_t(keep), segment.Samples.end());
    pass.GiveBack(std::move(segment.Samples));
    Report(progress, handed, length, options.Stage);
  }
  end.Complete = !progress.Cancelled();
  return end;
}
