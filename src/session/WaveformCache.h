#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The peaks of a recording kept in a small file, named by the recording's
// path, size and modification time: a changed file is decoded again.
namespace WaveformCache {

// Where the window keeps them: Chronolux/waveforms in the user's cache
// folder (~/.cache), whatever names the application carries.
QString Folder();
// The cache file for `recording` inside `cacheDir`; empty when the recording
// cannot be read.
QString FileFor(const QString& recording, const QString& cacheDir);
// The peaks kept for `bucketMs` buckets; nothing when absent or damaged.
std::optional<QByteArray> Load(const QString& cacheFile, int bucketMs);
// Keeps the peaks; a failure only costs a decode next time.
void Store(const QString& cacheFile, int bucketMs, const QByteArray& peaks);

}  // namespace WaveformCache
