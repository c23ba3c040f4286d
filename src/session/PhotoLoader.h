#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "BackgroundTask.h"
#include "PhotoDecoder.h"

class TThumbnailWorker;

// Decoded pictures by file and area, the least recently used dropped first
// once their bytes pass the budget. Not thread-safe by itself.
class TPictureCache {
 public:
  explicit TPictureCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

  // What tells one version of a file from another: its size and time of
  // last change.
  struct TStamp {
    qint64 Size = -1;
    qint64 Modified = 0;
    bool operator==(const TStamp&) const = default;
  };
  static TStamp StampOf(const QString& path);

  // The picture made for this area from the file as `stamp` says it is,
  // now the most recently used; none if it is not held.
  std::optional<TPhotoDecoder::TFitted> Find(const QString& path, QSize area, TStamp stamp);
  bool Contains(const QString& path, QSize area) const;
  // Keeps the picture, dropping the least recently used ones beyond the
  // budget; a picture larger than the whole budget is not kept.
  void Insert(const QString& path, QSize area, TStamp stamp, const TPhotoDecoder::TFitted& picture);

  qint64 Bytes() const { return m_bytes; }
  qint64 Budget() const { return m_budget; }
  int Count() const { return int(m_entries.size()); }

  static qint64 BytesOf(const QImage& picture) { return picture.sizeInBytes(); }

 private:
  struct TKey {
    QString Path;
    QSize Area;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& key) const {
      return qHashMulti(0, key.Path, key.Area.width(), key.Area.height());
    }
  };
  struct TEntry {
    TKey Key;
    TStamp Stamp;
    TPhotoDecoder::TFitted Picture;
  };
  // Dropped whole under the lock the window's thread also takes: a lookup
  // per photo must not walk every picture held.
  std::list<TEntry> m_entries;  // most recently used first
  std::unordered_map<TKey, std::list<TEntry>::iterator, TKeyHash> m_index;
  qint64 m_budget;
  qint64 m_bytes = 0;
};

// Decodes photos for the photo area on background workers, each with a
// decoder and metadata reader of its own while it runs. The window asks for
// one photo at a time: a newer request replaces an older one, which is
// dropped before it starts or stopped while it decodes. A worker of its own,
// which no decode holds up, answers a cached photo at once and a photo not
// cached first with the camera's small copy of it, where it has one. (Even
// the coarsest DCT scale decodes every coefficient of a baseline JPEG: a
// photo without a small copy has nothing quicker to give than its picture.)
// The photos ahead of the one shown can be decoded ahead.
class TPhotoLoader : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 DefaultBudget = qint64(256) << 20;

  explicit TPhotoLoader(int workers = 2, qint64 budgetBytes = DefaultBudget,
                        QObject* parent = nullptr);
  ~TPhotoLoader() override;

  // What came of a request to show a photo.
  struct TOutcome {
    quint64 Ticket = 0;
    QString Path;
    QSize Area;
    // The picture; none for a missing file, a kind not shown, or a failure.
    std::optional<TPhotoDecoder::TFitted> Picture;
    bool Exists = true;  // the file was there
    QString Error;       // the decoder's failure, if any
    // The camera's small copy, scaled up, until the picture comes: another
    // outcome with the same ticket always follows.
    bool Placeholder = false;
  };

  // Asks for the photo at `path` fitted to `area`; replaces any request not
  // yet answered, and the photos to decode ahead (a click moves on). The answer comes through
  // shown(), from the cache when the file has not changed since its picture was made (a worker
  // looks: the window's thread never touches the file). Returns the request's ticket.
  quint64 Show(const QString& path, QSize area);
  // Decodes these photos ahead, in this order, while the workers have
  // nothing to show; replaces the previous list.
  void Prefetch(const QStringList& paths, QSize area);
  // Show and Prefetch as one step: a decode of a photo that either the old
  // or the new requests want is never stopped in between.
  quint64 ShowAndPrefetch(const QString& path, const QStringList& ahead, QSize area);

  // A request to show is not yet answered.
  bool Pending() const { return m_answered != m_latestShown; }
  qint64 CachedBytes() const;
  qint64 Budget() const;
  bool IsCached(const QString& path, QSize area) const;
  // Decodes begun, and those given up because they were no longer wanted.
  int DecodesStarted() const;
  int DecodesDropped() const;

 signals:
  // The answer to the latest Show; older answers are never given.
  void shown(const TPhotoLoader::TOutcome& outcome);

 private:
  struct TJob {
    QString Path;
    QSize Area;
    quint64 Ticket = 0;      // of a Show; 0 for a prefetch
    quint64 Generation = 0;  // of the prefetch list
  };
  // A worker's round: takes jobs until none is left.
  void Drain();
  // The small-copy worker's round: answers the latest Show, if its picture
  // is neither cached nor answered yet.
  void DrainQuick();
  // Under the lock.
  quint64 QueueShow(const QString& path, QSize area);
  // Takes `wanted` (the set of `paths`), giving back the set it replaces.
  void QueuePrefetch(const QStringList& paths, QSet<QString>& wanted, QSize area);
  // Whether the photo of the job is still wanted: it is the one to show or
  // one of those to decode ahead. Under the lock.
  bool Wanted(const TJob& job) const;
  void Deliver(TOutcome outcome);
  // Sends the answer to the window's thread; under the lock.
  void Post(TOutcome outcome);

  mutable std::mutex m_mutex;
  std::deque<TJob> m_shows;     // at most one: the latest
  std::optional<TJob> m_quick;  // the latest Show, for its small copy
  std::deque<TJob> m_prefetches;
  // Jobs being decoded, and the ticket each must answer when done (a Show
  // of a photo already being decoded ahead waits for that decode).
  struct TRunning {
    QString Path;
    QSize Area;
    quint64 Answer = 0;
  };
  std::list<TRunning> m_running;
  TPictureCache m_cache;
  quint64 m_latestTicket = 0;  // under the lock: the latest Show
  quint64 m_prefetchGeneration = 0;
  // What the latest Show and Prefetch asked for, under the lock: work on a
  // photo still named here goes on whoever asked for it first.
  QString m_showPath;
  QSize m_showArea;
  QSet<QString> m_aheadPaths;  // looked up at every check of a decode's stop
  QSize m_aheadArea;
  int m_started = 0;
  int m_dropped = 0;
  bool m_quit = false;
  // Decoders not in use, under the lock: a worker takes one for its round,
  // so the buffers of the last decodes serve the next.
  std::vector<std::unique_ptr<TPhotoDecoder>> m_decoders;

  // Window thread only.
  quint64 m_latestShown = 0;
  quint64 m_answered = 0;

  // Used by the small-copy worker alone.
  std::unique_ptr<TThumbnailWorker> m_quickReader;

  // Last: the workers end before what they use goes.
  TBackgroundWorkers m_workers;
  TBackgroundWorkers m_quickWorkers;
};

Q_DECLARE_METATYPE(TPhotoLoader::TOutcome)
