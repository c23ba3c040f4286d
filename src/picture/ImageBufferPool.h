#pragma once

#include <QImage>
#include <cstddef>
#include <memory>
#include <mutex>

// Keeps one spare pixel buffer between decodes. The buffer of the picture on
// screen comes back here when that picture is released, so a steady run of
// photos alternates between two buffers whose pages are already mapped.
class TImageBufferPool : public std::enable_shared_from_this<TImageBufferPool> {
 public:
  struct Buffer {
    std::unique_ptr<uchar[]> Bytes;
    std::size_t Size = 0;
  };

  Buffer Take(std::size_t size);
  void Give(Buffer buffer);
  // A QImage over `buffer` that returns it here when its last copy goes.
  // Throws TPictureError (TooLarge) when Qt refuses the size.
  QImage Wrap(Buffer buffer, int width, int height, qsizetype bytesPerLine, QImage::Format format);

 private:
  struct Owner {
    std::shared_ptr<TImageBufferPool> Pool;
    Buffer Held;
  };
  static void Release(void* info);

  std::mutex m_mutex;
  Buffer m_spare;
};
