/*
 * Makes small pictures of photos and hands them to the window without holding its thread. Request
 * queues a job, the one background worker runs Drain to read or scale it, and Deliver, posted back
 * to the window's thread, passes the results to Made, which keeps each and emits ready. The mutex
 * guards the queue, the results, m_delivering, the read count and both flags; m_made, m_read and
 * m_asked go without it, as the worker does not touch them.
 */
#include "Thumbnails.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <algorithm>

#include "FileReader.h"
#include "ImgData.h"
#include "Orientation.h"
#include "PhotoDecoder.h"

TThumbnailWorker::TThumbnailWorker(QSize box)
    : m_box(box),
      m_reader(std::make_unique<TimgData>(ReadModeWalkOnly)),
      m_decoder(std::make_unique<TPhotoDecoder>()) {}

TThumbnailWorker::~TThumbnailWorker() = default;

QImage TThumbnailWorker::Fit(QImage picture, QSize box) {
  // Only shrinks: a picture within the box keeps its size. For a 160x120 box, 100x200 becomes
  // 60x120.
  if (!picture.isNull() && (picture.width() > box.width() || picture.height() > box.height()))
    picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return picture;
}

QImage TThumbnailWorker::Thumbnail(const QString& path) {
  const auto fit = [&](QImage picture) { return Fit(std::move(picture), m_box); };
  // Nothing but a regular file is opened: a FIFO would hold the worker.
  if (FileTypeOf(QFile::encodeName(path).toStdString()) != TFileType::Regular) return {};
  if (QImage own = OwnThumbnail(path).Picture; !own.isNull()) return fit(std::move(own));
  try {
    // An empty result goes on to Qt's reader below; a throw ends in a null picture instead.
    if (std::optional<TPhotoDecoder::TFitted> fitted = m_decoder->LoadFitted(path, m_box))
      return fit(fitted->Picture);
  } catch (const std::exception&) {
    return {};
  }
  // Kinds the photo area does not show.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // Size and scaling apply before the turn: a 4000x3000 file stored on its side is read at
  // 160x120, turned to 120x160, and fit() then brings it to 90x120.
  if (full.isValid()) reader.setScaledSize(full.scaled(m_box, Qt::KeepAspectRatio));
  return fit(reader.read());
}

TThumbnailWorker::TOwnThumbnail TThumbnailWorker::OwnThumbnail(const QString& path) {
  if (FileTypeOf(QFile::encodeName(path).toStdString()) != TFileType::Regular) return {};
  // No decode of the photo at all. The small copy is stored as the photo
  // is, so the photo's orientation turns it.
  m_reader->ReadMode = ReadModeWalkOnly;
  m_reader->LoadMetadata(QFile::encodeName(path).toStdString());
  const int orientation = m_reader->ExifOrientation();
  const auto [width, height] = m_reader->JpegFrame();
  TOwnThumbnail own{{}, QSize(width, height)};
  // Orientations 5 to 8 swap the sides: a 4000x3000 frame is shown as 3000x4000.
  if (orientation >= 5 && orientation <= 8) own.FullSize.transpose();
  const std::string_view jpeg = m_reader->ExifThumbnail();
  if (jpeg.empty()) return own;
  try {
    // fromRawData does not copy, so the bytes behind `jpeg` must stay valid until the decode is
    // done.
    const QImage small =
        m_decoder->DecodeJpeg(QByteArray::fromRawData(jpeg.data(), qsizetype(jpeg.size())));
    if (!small.isNull()) own.Picture = Upright(small, orientation);
  } catch (const std::exception&) {
    // A damaged small copy counts as none.
  }
  return own;
}

namespace {
// Pictures read at Box kept for sizes asked later.
constexpr std::size_t ReadKept = 64;
// Results handed over in one turn of the window's loop.
constexpr qint64 DeliverBudgetNs = 2'000'000;

QString KeyOf(const QString& path, QSize box) {
  return QString::number(box.width()) + u'x' + QString::number(box.height()) + u' ' + path;
}
}  // namespace

// m_workers is declared last, so all that Drain uses exists before a worker can run.
TThumbnailSource::TThumbnailSource(QObject* parent)
    : QObject(parent), m_workers(1, [this] { Drain(); }) {}

TThumbnailSource::~TThumbnailSource() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_queue.clear();
  }
  // Drain uses the members, so it must have ended before they are destroyed; with the queue
  // cleared, it has at most the picture in hand to finish.
  m_workers.Wait();
}

std::optional<QImage> TThumbnailSource::Find(const QString& path, QSize box) const {
  const auto made = m_made.constFind(path);
  if (made == m_made.cend()) return std::nullopt;
  for (const auto& [size, picture] : *made)
    if (size == box) return picture;
  return std::nullopt;
}

void TThumbnailSource::Request(const QString& path, QSize box) {
  const QString key = KeyOf(path, box);
  // A kept null picture counts as made too, so a photo that failed is not read again for this
  // size. Nothing is emitted on this early return.
  if (m_asked.contains(key) || Find(path, box)) return;
  m_asked.insert(key);
  TJob job{path, box, Find(path, Box)};
  if (!job.Read) {
    for (const auto& [readPath, picture] : m_read)
      if (readPath == path) job.Read = picture;
  }
  {
    // One lock spans the look into m_delivering and the push. Were it released in between, Drain
    // could finish this photo after the look and before the job is queued, and the photo would be
    // read twice.
    std::lock_guard lock(m_mutex);
    if (!job.Read) {
      const auto delivering = m_delivering.constFind(path);
      if (delivering != m_delivering.cend()) job.Read = *delivering;
    }
    m_queue.push_back(std::move(job));
  }
  m_workers.Wake();
}

bool TThumbnailSource::Withdraw(const QString& path, QSize box) {
  {
    std::lock_guard lock(m_mutex);
    const auto job = std::find_if(m_queue.begin(), m_queue.end(), [&](const TJob& queued) {
      return queued.Path == path && queued.Box == box;
    });
    // Drain takes a job off the queue under the same lock, so one still found here has not begun.
    if (job == m_queue.end()) return false;
    m_queue.erase(job);
  }
  m_asked.remove(KeyOf(path, box));
  return true;
}

int TThumbnailSource::Reads() const {
  std::lock_guard lock(m_mutex);
  return m_reads;
}

void TThumbnailSource::Drain() {
  std::unique_lock lock(m_mutex);
  while (!m_quit && !m_queue.empty()) {
    TJob job = std::move(m_queue.front());
    m_queue.pop_front();
    const bool read = !job.Read;
    if (read) ++m_reads;
    // Reading and scaling run unlocked, so that Request and Deliver need not wait for them.
    // m_worker needs no lock, as only the single worker's Drain uses it.
    lock.unlock();
    const QImage picture = read ? m_worker.Thumbnail(job.Path) : *job.Read;
    const QImage thumbnail = TThumbnailWorker::Fit(picture, job.Box);
    lock.lock();
    // Sizes of this photo asked meanwhile are scaled from it, not read again.
    for (TJob& waiting : m_queue)
      if (waiting.Path == job.Path && !waiting.Read) waiting.Read = picture;
    // Must come before the push, which moves job away.
    if (read) m_delivering.insert(job.Path, picture);
    m_results.push_back({std::move(job), picture, thumbnail});
    if (!m_deliveryPosted) {
      m_deliveryPosted = true;
      QMetaObject::invokeMethod(this, &TThumbnailSource::Deliver, Qt::QueuedConnection);
    }
  }
}

void TThumbnailSource::Deliver() {
  QElapsedTimer spent;
  spent.start();
  for (;;) {
    TResult result;
    {
      std::lock_guard lock(m_mutex);
      if (m_results.empty()) {
        // Cleared under the lock that saw the list empty, so a result pushed just afterwards posts
        // a new Deliver and is not stranded.
        m_deliveryPosted = false;
        return;
      }
      // Checked before a result is taken, so the rest keep their order. The flag stays set, and
      // the worker posts no second Deliver beside the timer.
      if (spent.nsecsElapsed() > DeliverBudgetNs) break;
      result = std::move(m_results.front());
      m_results.pop_front();
    }
    Made(result.Job, result.Read, result.Thumbnail);
  }
  // The rest at a later turn, after what else waits (a repaint, a timer):
  // a timer, since an event posted now would be taken in this same turn.
  QTimer::singleShot(1, this, &TThumbnailSource::Deliver);
}

void TThumbnailSource::Made(const TJob& job, const QImage& read, const QImage& thumbnail) {
  // An empty Read marks a job the worker read from the file; only those entered m_delivering.
  if (!job.Read) {
    std::lock_guard lock(m_mutex);
    m_delivering.remove(job.Path);
  }
  m_asked.remove(KeyOf(job.Path, job.Box));
  m_made[job.Path].push_back({job.Box, thumbnail});
  // At Box the thumbnail kept in m_made already serves as the source for other sizes, so only
  // reads made for another size go here.
  if (job.Box != Box && !job.Read) {
    m_read.push_back({job.Path, read});
    if (m_read.size() > ReadKept) m_read.pop_front();
  }
  emit ready(job.Path, job.Box, thumbnail);
}
