#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrderedQueue.h"
#include "VideoExport.h"

struct AVFrame;

struct TAvFrameFree {
  void operator()(AVFrame* frame) const;
};
using TAvFrame = std::unique_ptr<AVFrame, TAvFrameFree>;

// A frame of `width` x `height` in YUV 4:2:0, black.
TAvFrame BlankFrame(int width, int height);

// The slides' pictures as video frames (YUV 4:2:0, the picture fitted and
// centred, black around it), decoded and scaled on several threads and
// handed out in slide order. The threads run ahead of the taker by no more
// than the decode budget allows; they stop when this is destroyed.
class TSlideFrames {
 public:
  struct TFrame {
    TAvFrame Frame;  // null when the slide's picture could not be decoded
    std::string Problem;
  };

  TSlideFrames(std::size_t slides, const TPictureSource& source, int width, int height);
  ~TSlideFrames();
  TSlideFrames(const TSlideFrames&) = delete;
  TSlideFrames& operator=(const TSlideFrames&) = delete;

  // The next slide's frame, once it is made. Throws what making it threw
  // (TExportError).
  TFrame Next();

 private:
  void Work(const TPictureSource& source, int width, int height);

  TOrderedQueue<TFrame> m_queue;
  std::vector<std::jthread> m_workers;
};
