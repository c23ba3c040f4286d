/*
 * Lends pixel buffers to QImages and takes them back through Qt's cleanup callback: Take, Wrap,
 * then Release, which calls Give. The mutex guards the one spare.
 */
#include "ImageBufferPool.h"

#include "PictureError.h"

TImageBufferPool::Buffer TImageBufferPool::Take(std::size_t size) {
  std::lock_guard lock(m_mutex);
  // The move leaves Size as it was, so null Bytes is what marks the spare as gone.
  if (m_spare.Bytes && m_spare.Size >= size) return std::move(m_spare);
  // Too small to reuse: free it before taking the larger one.
  m_spare = {};
  return {std::unique_ptr<uchar[]>(new uchar[size]), size};
}

void TImageBufferPool::Give(Buffer buffer) {
  std::lock_guard lock(m_mutex);
  if (!m_spare.Bytes || buffer.Size > m_spare.Size) m_spare = std::move(buffer);
}

QImage TImageBufferPool::Wrap(Buffer buffer, int width, int height, qsizetype bytesPerLine,
                              QImage::Format format) {
  // The owner's shared pointer keeps the pool alive while the image exists.
  auto* owner = new Owner{shared_from_this(), std::move(buffer)};
  QImage image(owner->Held.Bytes.get(), width, height, bytesPerLine, format, &Release, owner);
  if (image.isNull()) {
    Release(owner);
    throw TPictureError(TPictureError::TKind::TooLarge, TooLargeMessage(width, height));
  }
  return image;
}

void TImageBufferPool::Release(void* info) {
  auto* owner = static_cast<Owner*>(info);
  owner->Pool->Give(std::move(owner->Held));
  delete owner;
}
