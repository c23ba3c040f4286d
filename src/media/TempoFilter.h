#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// Plays interleaved signed 16-bit PCM faster or slower with the pitch kept,
// through FFmpeg's atempo filter. Output frame n stands for input frame
// n * speed: the filter keeps the two aligned, so a count of output frames
// tells the recording's time.
class TempoFilter {
 public:
  // Throws MediaError when the filter cannot be set up.
  TempoFilter(int sampleRate, int channels, double speed);
  ~TempoFilter();
  TempoFilter(const TempoFilter&) = delete;
  TempoFilter& operator=(const TempoFilter&) = delete;

  double speed() const { return m_speed; }
  // Hands in `frames` frames of input.
  void push(const std::int16_t* in, std::int64_t frames);
  // No more input comes: what the filter still holds is given out.
  void finish();
  bool finished() const { return m_finished; }
  // Takes up to maxFrames frames of output; fewer when the filter needs more
  // input (or, once finished, has no more).
  std::int64_t pull(std::int16_t* out, std::int64_t maxFrames);
  // Finished and everything given out.
  bool drained() const { return m_drained && m_offset >= m_held.size(); }
  // Output frames the filter has ready or will give for what it holds, roughly.
  std::int64_t heldFrames() const;

 private:
  bool fetch();

  int m_rate;
  int m_channels;
  double m_speed;
  AVFilterGraph* m_graph = nullptr;
  AVFilterContext* m_source = nullptr;
  AVFilterContext* m_sink = nullptr;
  AVFrame* m_frame = nullptr;
  std::int64_t m_pts = 0;
  bool m_finished = false;
  bool m_drained = false;
  // Output taken from the filter and not yet pulled: samples from m_offset on.
  std::vector<std::int16_t> m_held;
  std::size_t m_offset = 0;
};
