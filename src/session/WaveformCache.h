#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "ShutterOnsets.h"

// The peaks of a recording, and the onsets found in the same decode, kept in a small file, named by
// the recording's path, size and modification time: a changed file is decoded again.
namespace WaveformCache {

// Where the window keeps them: Chronolux/waveforms in the user's cache
// folder (~/.cache), whatever names the application carries.
QString Folder();
// The cache file for `recording` inside `cacheDir`; empty when the recording
// cannot be read.
QString FileFor(const QString& recording, const QString& cacheDir);
// The peaks kept for `bucketMs` buckets; nothing when absent or damaged.
std::optional<QByteArray> Load(const QString& cacheFile, int bucketMs);
// The onsets kept beside those peaks; nothing when absent or damaged, or
// when the peaks were kept without them.
std::optional<std::vector<TOnset>> LoadOnsets(const QString& cacheFile, int bucketMs);
// Keeps the peaks, and the onsets when given; a failure only costs a decode
// next time.
void Store(const QString& cacheFile, int bucketMs, const QByteArray& peaks,
           const std::vector<TOnset>* onsets = nullptr);

}  // namespace WaveformCache
