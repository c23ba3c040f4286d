#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "BackgroundTask.h"

class TimgData;
class TPhotoDecoder;

// Makes small pictures of photos, on the thread it is used on: the EXIF
// thumbnail when the photo carries one, else a decode scaled while it
// decodes (a large photo costs a fraction of a full decode); upright
// either way.
class TThumbnailWorker {
 public:
  static constexpr QSize Box{160, 120};

  explicit TThumbnailWorker(QSize box = Box);
  ~TThumbnailWorker();

  // The small picture of the photo at `path`; null when it cannot be read.
  QImage Thumbnail(const QString& path);

  // The camera's own small copy of a photo, upright, without a decode of
  // the photo: a null picture when the file holds none. FullSize is the
  // photo's own size, upright, where its JPEG frame header says it (else
  // empty), with or without a small copy.
  struct TOwnThumbnail {
    QImage Picture;
    QSize FullSize;
  };
  TOwnThumbnail OwnThumbnail(const QString& path);
  // `picture` made no larger than `box`, its shape kept.
  static QImage Fit(QImage picture, QSize box);

 private:
  QSize m_box;
  // The worker's own reader and decoder.
  std::unique_ptr<TimgData> m_reader;
  std::unique_ptr<TPhotoDecoder> m_decoder;
};

// The one source of thumbnails for the window: the photo list and the
// timeline's hover ask it, each for its own size. A photo is read once, at
// Box, on a background worker; smaller sizes are scaled from that picture.
// What each size gave is kept for as long as the source lives. Used on the
// window's thread.
class TThumbnailSource : public QObject {
  Q_OBJECT

 public:
  static constexpr QSize Box = TThumbnailWorker::Box;

  explicit TThumbnailSource(QObject* parent = nullptr);
  ~TThumbnailSource() override;

  // The picture of `path` for `box` when made before (a null image for a
  // photo that gave none); nothing when not made yet.
  std::optional<QImage> Find(const QString& path, QSize box) const;
  // Asks for the picture of `path` for `box` (no larger than Box); ready()
  // brings it. A picture asked for and not yet made is made once.
  void Request(const QString& path, QSize box);
  // Takes back a request not yet begun, as for a row scrolled out of view:
  // false when its picture is being made or was made, and comes anyway.
  bool Withdraw(const QString& path, QSize box);
  // Photos read so far.
  int Reads() const;

 signals:
  // A null image when the file cannot be read as a picture.
  void ready(const QString& path, QSize box, const QImage& thumbnail);

 private:
  struct TJob {
    QString Path;
    QSize Box;
    std::optional<QImage> Read;  // the picture at Box, when read before
  };
  struct TResult {
    TJob Job;
    QImage Read;
    QImage Thumbnail;
  };
  void Drain();
  // Hands the worker's results to the window a few milliseconds' worth at
  // a time: thousands at once (a list scrolled far) would hold its loop.
  void Deliver();
  void Made(const TJob& job, const QImage& read, const QImage& thumbnail);

  // Window's thread only.
  QHash<QString, QList<std::pair<QSize, QImage>>> m_made;
  // The latest pictures read at Box for another size, from which further
  // sizes are scaled; a few, as each is many times a list's picture.
  std::deque<std::pair<QString, QImage>> m_read;
  QSet<QString> m_asked;  // path and size, in flight

  mutable std::mutex m_mutex;
  std::deque<TJob> m_queue;
  std::deque<TResult> m_results;
  bool m_deliveryPosted = false;
  // Read by the worker and not yet handed to the window's thread: a size
  // asked in between is scaled from it, not read again.
  QHash<QString, QImage> m_delivering;
  int m_reads = 0;
  bool m_quit = false;
  TThumbnailWorker m_worker;  // the one background worker's
  TBackgroundWorkers m_workers;
};
