#include "SlideFrames.h"

#include <QImage>
#include <QThread>
#include <algorithm>

#include "ExportJob.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

struct TSwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

void Blank(AVFrame* frame) {
  for (int y = 0; y < frame->height; ++y)
    std::fill_n(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], frame->width, 16);
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < frame->height / 2; ++y)
      std::fill_n(frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane], frame->width / 2,
                  128);
}

// Fits pictures into frames; one per thread, its scaler kept from picture
// to picture.
class TFramePainter {
 public:
  TFramePainter(int width, int height) : m_width(width), m_height(height) {}

  // The picture fitted into a new frame, centred, black around it.
  TAvFrame Paint(const QImage& image) {
    TAvFrame frame = BlankFrame(m_width, m_height);
    // The scaler reads RGB bytes; the decoder gives them for the video.
    const QImage picture = image.format() == QImage::Format_RGB888
                               ? image
                               : image.convertToFormat(QImage::Format_RGB888);
    const double scale =
        std::min(double(m_width) / picture.width(), double(m_height) / picture.height());
    // Even sizes and places: the chroma planes have half the lines.
    const int w = std::clamp(int(picture.width() * scale / 2 + 0.5) * 2, 2, m_width);
    const int h = std::clamp(int(picture.height() * scale / 2 + 0.5) * 2, 2, m_height);
    const int x = (m_width - w) / 4 * 2;
    const int y = (m_height - h) / 4 * 2;
    // Lanczos: a filter made for shrinking, which keeps fine detail.
    SwsContext* sws = sws_getCachedContext(m_scaler.release(), picture.width(), picture.height(),
                                           AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_LANCZOS,
                                           nullptr, nullptr, nullptr);
    if (!sws) throw TExportError("Cannot scale a picture.");
    m_scaler.reset(sws);
    const std::uint8_t* source[1] = {picture.constBits()};
    const int sourceStride[1] = {int(picture.bytesPerLine())};
    std::uint8_t* target[3] = {
        frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + x,
        frame->data[1] + std::ptrdiff_t(y / 2) * frame->linesize[1] + x / 2,
        frame->data[2] + std::ptrdiff_t(y / 2) * frame->linesize[2] + x / 2,
    };
    sws_scale(sws, source, sourceStride, 0, picture.height(), target, frame->linesize);
    return frame;
  }

 private:
  int m_width, m_height;
  std::unique_ptr<SwsContext, TSwsFree> m_scaler;
};

// Slides in work or waiting: as many as the budget holds, each with its
// decode and its frame, but never fewer than two, so that one picture
// decodes while the one before is encoded. A thread keeps one picture
// buffer from decode to decode, and there are no more threads than slides
// in work, so the count holds that buffer too.
std::size_t WindowOf(const TPictureSource& source, int width, int height) {
  const std::int64_t frameBytes = std::int64_t(width) * height * 3 / 2;
  const std::int64_t each = std::max<std::int64_t>(source.PictureBytes, 0) + frameBytes;
  return std::size_t(std::max<std::int64_t>(VideoDecodeBudget / each, 2));
}

std::size_t WorkersOf(const TPictureSource& source, std::size_t window, std::size_t slides) {
  // The cores this process may use (a CPU mask counts), as the window's
  // background work counts them.
  const std::size_t cores = std::size_t(std::max(1, QThread::idealThreadCount()));
  const std::size_t asked = source.Workers > 0 ? std::size_t(source.Workers) : cores;
  // More threads than the window lets work would only wait.
  return std::max<std::size_t>(std::min({asked, window, slides}), 1);
}

}  // namespace

void TAvFrameFree::operator()(AVFrame* frame) const {
  av_frame_free(&frame);
}

TAvFrame BlankFrame(int width, int height) {
  TAvFrame frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw TExportError("Cannot make a picture.");
  Blank(frame.get());
  return frame;
}

TSlideFrames::TSlideFrames(std::size_t slides, const TPictureSource& source, int width, int height)
    : m_queue(WindowOf(source, width, height), slides) {
  const std::size_t workers = WorkersOf(source, WindowOf(source, width, height), slides);
  for (std::size_t i = 0; i < workers; ++i)
    m_workers.emplace_back([this, source, width, height] { Work(source, width, height); });
}

TSlideFrames::~TSlideFrames() {
  m_queue.Cancel();
  m_workers.clear();
}

TSlideFrames::TFrame TSlideFrames::Next() {
  std::optional<TFrame> frame = m_queue.Take();
  if (!frame) throw TExportError("The video's pictures ended early.");
  return std::move(*frame);
}

void TSlideFrames::Work(const TPictureSource& source, int width, int height) {
  std::optional<std::size_t> slide;
  try {
    const TPictureDecode decode = source.MakeDecode();
    TFramePainter painter(width, height);
    while ((slide = m_queue.Claim())) {
      TSlidePicture picture = decode(*slide);
      TFrame frame{nullptr, std::move(picture.Problem)};
      if (!picture.Picture.isNull()) frame.Frame = painter.Paint(picture.Picture);
      // The decoded picture goes before the frame waits for its turn.
      picture.Picture = QImage();
      m_queue.Put(*slide, std::move(frame));
    }
  } catch (...) {
    // The export ends at this slide, with this failure; a failure before
    // any claim ends it at the first slide not yet handed out.
    if (!slide) slide = m_queue.Claim();
    if (slide) m_queue.Fail(*slide, std::current_exception());
  }
}
