#include "PhotoLoader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>

#include "Fitting.h"
#include "Thumbnails.h"

TPictureCache::TStamp TPictureCache::StampOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

std::optional<TPhotoDecoder::TFitted> TPictureCache::Find(const QString& path, QSize area,
                                                          TStamp stamp) {
  const auto found = m_index.find({path, area});
  if (found == m_index.end() || !(found->second->Stamp == stamp)) return std::nullopt;
  m_entries.splice(m_entries.begin(), m_entries, found->second);
  return m_entries.front().Picture;
}

bool TPictureCache::Contains(const QString& path, QSize area) const {
  return m_index.contains({path, area});
}

void TPictureCache::Insert(const QString& path, QSize area, TStamp stamp,
                           const TPhotoDecoder::TFitted& picture) {
  const qint64 bytes = BytesOf(picture.Picture);
  if (bytes > m_budget) return;
  TKey key{path, area};
  if (const auto found = m_index.find(key); found != m_index.end()) {
    m_bytes -= BytesOf(found->second->Picture.Picture);
    m_entries.erase(found->second);
    m_index.erase(found);
  }
  while (!m_entries.empty() && m_bytes + bytes > m_budget) {
    m_bytes -= BytesOf(m_entries.back().Picture.Picture);
    m_index.erase(m_entries.back().Key);
    m_entries.pop_back();
  }
  m_entries.push_front({key, stamp, picture});
  m_index.emplace(std::move(key), m_entries.begin());
  m_bytes += bytes;
}

TPhotoLoader::TPhotoLoader(int workers, qint64 budgetBytes, QObject* parent)
    : QObject(parent),
      m_cache(budgetBytes),
      m_quickReader(std::make_unique<TThumbnailWorker>()),
      m_workers(workers, [this] { Drain(); }),
      m_quickWorkers(1, [this] { DrainQuick(); }) {}

TPhotoLoader::~TPhotoLoader() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_workers.Wait();
  m_quickWorkers.Wait();
}

quint64 TPhotoLoader::QueueShow(const QString& path, QSize area) {
  const quint64 ticket = ++m_latestTicket;
  // An older request not yet begun is dropped.
  m_dropped += int(m_shows.size());
  m_shows.clear();
  m_shows.push_back({path, area, ticket, 0});
  m_quick = TJob{path, area, ticket, 0};
  m_showPath = path;
  m_showArea = area;
  return ticket;
}

void TPhotoLoader::QueuePrefetch(const QStringList& paths, QSet<QString>& wanted, QSize area) {
  ++m_prefetchGeneration;
  m_prefetches.clear();
  m_aheadPaths.swap(wanted);
  m_aheadArea = area;
  for (const QString& path : paths)
    if (!m_cache.Contains(path, area))
      m_prefetches.push_back({path, area, 0, m_prefetchGeneration});
}

quint64 TPhotoLoader::Show(const QString& path, QSize area) {
  quint64 ticket;
  QSet<QString> none;
  {
    std::lock_guard lock(m_mutex);
    ticket = QueueShow(path, area);
    // What was decoded ahead for the photo before is stale: a decode of it
    // stops, unless it is this photo's.
    QueuePrefetch({}, none, area);
  }
  m_latestShown = ticket;
  m_quickWorkers.Wake();
  m_workers.Wake();
  return ticket;
}

void TPhotoLoader::Prefetch(const QStringList& paths, QSize area) {
  // Hashed before the lock is taken; the set replaced goes after it is let go.
  QSet<QString> wanted(paths.begin(), paths.end());
  {
    std::lock_guard lock(m_mutex);
    QueuePrefetch(paths, wanted, area);
  }
  m_workers.Wake(int(paths.size()));
}

quint64 TPhotoLoader::ShowAndPrefetch(const QString& path, const QStringList& ahead, QSize area) {
  quint64 ticket;
  QSet<QString> wanted(ahead.begin(), ahead.end());
  {
    std::lock_guard lock(m_mutex);
    ticket = QueueShow(path, area);
    QueuePrefetch(ahead, wanted, area);
  }
  m_latestShown = ticket;
  m_quickWorkers.Wake();
  m_workers.Wake(1 + int(ahead.size()));
  return ticket;
}

qint64 TPhotoLoader::CachedBytes() const {
  std::lock_guard lock(m_mutex);
  return m_cache.Bytes();
}

qint64 TPhotoLoader::Budget() const {
  std::lock_guard lock(m_mutex);
  return m_cache.Budget();
}

bool TPhotoLoader::IsCached(const QString& path, QSize area) const {
  std::lock_guard lock(m_mutex);
  return m_cache.Contains(path, area);
}

int TPhotoLoader::DecodesStarted() const {
  std::lock_guard lock(m_mutex);
  return m_started;
}

int TPhotoLoader::DecodesDropped() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

bool TPhotoLoader::Wanted(const TJob& job) const {
  if (job.Ticket != 0 && job.Ticket == m_latestTicket) return true;
  if (job.Ticket == 0 && job.Generation == m_prefetchGeneration) return true;
  // A request moved past still names a photo that is wanted now: the next
  // Show of it, or the list ahead, would only start it over.
  if (job.Path == m_showPath && job.Area == m_showArea) return true;
  return job.Area == m_aheadArea && m_aheadPaths.contains(job.Path);
}

void TPhotoLoader::Drain() {
  std::unique_lock lock(m_mutex);
  // A decoder and metadata reader for this round, used by no other worker
  // while it lasts.
  std::unique_ptr<TPhotoDecoder> own;
  if (m_decoders.empty()) {
    own = std::make_unique<TPhotoDecoder>();
  } else {
    own = std::move(m_decoders.back());
    m_decoders.pop_back();
  }
  TPhotoDecoder& decoder = *own;
  struct TGiveBack {
    TPhotoLoader* Loader;
    std::unique_ptr<TPhotoDecoder>& Decoder;
    // Under the lock, which the round holds when it ends.
    ~TGiveBack() { Loader->m_decoders.push_back(std::move(Decoder)); }
  } giveBack{this, own};
  for (;;) {
    if (m_quit || (m_shows.empty() && m_prefetches.empty())) return;
    // The photo to show goes before those decoded ahead.
    TJob job;
    const bool show = !m_shows.empty();
    std::deque<TJob>& queue = show ? m_shows : m_prefetches;
    job = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    const TPictureCache::TStamp stamp = TPictureCache::StampOf(job.Path);
    lock.lock();
    if (!Wanted(job)) {
      ++m_dropped;  // moved past while the file was looked at
      continue;
    }

    TOutcome outcome;
    outcome.Path = job.Path;
    outcome.Area = job.Area;
    outcome.Ticket = job.Ticket;
    if (stamp.Size < 0) {
      if (!show) continue;
      outcome.Exists = false;
      Post(std::move(outcome));
      continue;
    }
    if (std::optional<TPhotoDecoder::TFitted> cached = m_cache.Find(job.Path, job.Area, stamp)) {
      if (!show) continue;
      outcome.Picture = std::move(cached);
      Post(std::move(outcome));
      continue;
    }
    // A photo already being decoded is not decoded twice: a Show joins the
    // decode, whose result it then answers with.
    bool joined = false;
    for (TRunning& running : m_running) {
      if (running.Path != job.Path || running.Area != job.Area) continue;
      if (show) running.Answer = job.Ticket;
      joined = true;
    }
    if (joined) continue;

    m_running.push_back({job.Path, job.Area, job.Ticket});
    auto self = std::prev(m_running.end());
    ++m_started;
    lock.unlock();

    // A decode goes on while someone still waits for it: the Show it was
    // made for, a Show that joined it, or the prefetch list it came from.
    const auto stop = [&] {
      std::lock_guard check(m_mutex);
      return m_quit || (self->Answer != m_latestTicket && !Wanted(job));
    };
    bool stopped = false;
    try {
      outcome.Picture = decoder.LoadFitted(job.Path, job.Area, stop);
      if (!outcome.Picture) {
        stopped = stop();
        outcome.Exists = QFileInfo::exists(job.Path);
      }
    } catch (const std::exception& e) {
      outcome.Error = QString::fromUtf8(e.what());
    }

    lock.lock();
    if (outcome.Picture) m_cache.Insert(job.Path, job.Area, stamp, *outcome.Picture);
    if (stopped) ++m_dropped;
    outcome.Ticket = self->Answer;
    m_running.erase(self);
    if (!stopped && outcome.Ticket != 0) Post(std::move(outcome));
  }
}

void TPhotoLoader::DrainQuick() {
  std::unique_lock lock(m_mutex);
  while (!m_quit && m_quick) {
    const TJob job = std::move(*m_quick);
    m_quick.reset();
    if (m_cache.Contains(job.Path, job.Area)) {
      // A cached picture is answered here, at once: the decoding workers may
      // all be busy with photos ahead for as long as a decode takes.
      lock.unlock();
      const TPictureCache::TStamp stamp = TPictureCache::StampOf(job.Path);
      lock.lock();
      std::optional<TPhotoDecoder::TFitted> cached = m_cache.Find(job.Path, job.Area, stamp);
      if (!cached || job.Ticket != m_latestTicket) continue;  // changed: the workers decode it
      std::erase_if(m_shows, [&](const TJob& show) { return show.Ticket == job.Ticket; });
      TOutcome outcome;
      outcome.Ticket = job.Ticket;
      outcome.Path = job.Path;
      outcome.Area = job.Area;
      outcome.Picture = std::move(cached);
      Post(std::move(outcome));
      continue;
    }
    lock.unlock();
    TThumbnailWorker::TOwnThumbnail own = m_quickReader->OwnThumbnail(job.Path);
    lock.lock();
    if (own.Picture.isNull() || job.Ticket != m_latestTicket) continue;
    // A small copy framed in bars for another shape is cut to the photo's.
    const QSize full = own.FullSize.isEmpty() ? own.Picture.size() : own.FullSize;
    const QSize shape = FitPhoto(full, own.Picture.size());
    if (shape.width() < own.Picture.width() - 1 || shape.height() < own.Picture.height() - 1)
      own.Picture = own.Picture.copy((own.Picture.width() - shape.width()) / 2,
                                     (own.Picture.height() - shape.height()) / 2, shape.width(),
                                     shape.height());
    // Scaled here, smoothly, to the size it is drawn at: the window's
    // thread only draws it.
    if (job.Area.isValid() && !job.Area.isEmpty()) {
      lock.unlock();
      own.Picture = own.Picture.scaled(FitPhoto(full, job.Area), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
      lock.lock();
      if (job.Ticket != m_latestTicket) continue;
    }
    TOutcome outcome;
    outcome.Ticket = job.Ticket;
    outcome.Path = job.Path;
    outcome.Area = job.Area;
    outcome.Picture = TPhotoDecoder::TFitted{std::move(own.Picture), full, {}};
    outcome.Placeholder = true;
    Post(std::move(outcome));
  }
}

void TPhotoLoader::Post(TOutcome outcome) {
  // Only the latest request is answered; the window checks again on arrival.
  if (outcome.Ticket != m_latestTicket) return;
  QMetaObject::invokeMethod(
      this, [this, outcome = std::move(outcome)]() mutable { Deliver(std::move(outcome)); },
      Qt::QueuedConnection);
}

void TPhotoLoader::Deliver(TOutcome outcome) {
  // Between posting and now the window may have asked for another photo.
  if (outcome.Ticket != m_latestShown) return;
  // The small copy never replaces the picture it stood in for, and a
  // request answered from the cache is not answered again.
  if (m_answered == outcome.Ticket) return;
  if (!outcome.Placeholder) m_answered = outcome.Ticket;
  emit shown(outcome);
}
