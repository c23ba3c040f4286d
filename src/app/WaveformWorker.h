#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>

// Computes the waveform of a recording on its own thread, with a decoder of
// its own: one peak per bucket of BucketMs (the loudest sample, 0..255).
// Requests carry a generation; work for an older generation stops at the
// next chunk and its results are never sent. Results are queued signals
// carrying values.
class TWaveformWorker : public QObject {
  Q_OBJECT

 public:
  static constexpr int BucketMs = 10;

  // Called from the window's thread: everything before `generation` is stale.
  void supersede(quint64 generation) { m_latest.store(generation); }

 public slots:
  // Reads the peaks from the cache in `cacheDir` when they are there, else
  // decodes `path` and keeps them there. An empty `cacheDir` keeps nothing.
  void compute(quint64 generation, const QString& path, const QString& cacheDir);

 signals:
  // The recording has `buckets` buckets; peaks follow in order.
  void started(quint64 generation, qint64 buckets);
  void peaksReady(quint64 generation, qint64 first, const QByteArray& peaks);
  void finished(quint64 generation);
  void failed(quint64 generation, const QString& reason);

 private:
  bool stale(quint64 generation) const { return m_latest.load() != generation; }
  void decode(quint64 generation, const QString& path, const QString& cacheFile);

  std::atomic<quint64> m_latest{0};
};
