// The waveform and the shutter onsets from one decode: the same in parallel
// segments as in one run, and kept together so that a shutter run after the
// waveform decodes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "../support/ShutterRecording.h"
#include "Progress.h"
#include "RecordingPass.h"
#include "ShutterOnsets.h"
#include "Waveform.h"
#include "WaveformCache.h"

namespace {

// Forty seconds of room noise with clicks and claps, at 44.1 kHz.
QString MakeScene(const QTemporaryDir& dir) {
  shuttertest::TRecording recording(40000, 44100, 3);
  recording.AddNoise(0.004f);
  for (double at = 700; at < 39000; at += 1913) recording.AddClick(at);
  for (double at = 1500; at < 39000; at += 7777) recording.AddClap(at);
  const QString wav = dir.filePath(QStringLiteral("scene.wav"));
  recording.WriteWav(wav.toStdString());
  return wav;
}

QString Encode(const QString& wav, const QString& out, const QStringList& codec) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-i"), wav} +
                   codec + QStringList{out});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  return out;
}

struct TFound {
  QByteArray Peaks;
  std::vector<TOnset> Onsets;
  TRecordingPassEnd End;
  std::int64_t Measured = 0;  // segments whose onset filtering ran beside the decoding
};

TFound Pass(const QString& path, int workers) {
  TFound found;
  Waveform::TPeakSink peaks(Waveform::TSink{});
  TOnsetSink onsets;
  TProgress progress;
  TRecordingPassOptions options;
  options.Workers = workers;
  options.SegmentSeconds = 1;
  found.End = RunRecordingPass(path.toStdString(), {&peaks, &onsets}, progress, options);
  peaks.Finish();
  found.Peaks = peaks.Peaks();
  found.Measured = onsets.Detector() ? onsets.Detector()->TakenAsMeasured() : -1;
  found.Onsets = onsets.Finish();
  return found;
}

TEST(RecordingPassTest, SegmentedPeaksAndOnsetsEqualOneRunInEveryFormat) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString wav = MakeScene(dir);
  struct TCase {
    QString Path;
    bool Segmented;
  };
  const TCase cases[] = {
      {wav, true},
      {Encode(wav, dir.filePath(QStringLiteral("scene.mp3")),
              {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"),
               QStringLiteral("6")}),
       true},
      // Decoded in one run whatever is asked: its noise bands come from a
      // generator that runs over the whole stream.
      {Encode(wav, dir.filePath(QStringLiteral("scene.m4a")),
              {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
               QStringLiteral("96k")}),
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    ASSERT_FALSE(c.Path.isEmpty()) << "ffmpeg could not make the recording";
    const TFound serial = Pass(c.Path, 1);
    const TFound segmented = Pass(c.Path, 4);
    ASSERT_TRUE(serial.End.Complete && segmented.End.Complete);
    EXPECT_EQ(segmented.End.Stitched, c.Segmented ? segmented.End.Segments : 0);
    EXPECT_EQ(segmented.Measured, segmented.End.Stitched);
    EXPECT_EQ(serial.Measured, 0);
    // The clicks are there to be found: equal onsets are not two empty lists.
    EXPECT_GE(serial.Onsets.size(), 20u);
    EXPECT_NEAR(double(serial.Peaks.size()), 4000, 2);
    EXPECT_EQ(segmented.Peaks, serial.Peaks);
    ASSERT_EQ(segmented.Onsets.size(), serial.Onsets.size());
    for (std::size_t i = 0; i < serial.Onsets.size(); ++i) {
      EXPECT_EQ(segmented.Onsets[i].TimeMs, serial.Onsets[i].TimeMs) << i;
      EXPECT_EQ(segmented.Onsets[i].StrengthDb, serial.Onsets[i].StrengthDb) << i;
    }
  }
}

// Counts the reports a job makes: a read from the cache makes none.
struct TCountedProgress {
  int Reports = 0;
  TProgress Progress{[this](int, const std::string&) { ++Reports; }};
};

TEST(RecordingPassTest, TheShutterRunTakesTheOnsetsTheWaveformKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString wav = MakeScene(dir);
  const QString cache = dir.filePath(QStringLiteral("cache"));
  const std::vector<TOnset> direct = DetectOnsetsInFile(wav.toStdString());
  ASSERT_FALSE(direct.empty());

  TCountedProgress drawing;
  QByteArray drawn;
  Waveform::TSink sink{[](qint64) {}, [&](qint64, const QByteArray& peaks) { drawn += peaks; }};
  Waveform::Compute(wav, cache, drawing.Progress, sink);
  EXPECT_GT(drawing.Reports, 0);

  TCountedProgress shutter;
  const std::vector<TOnset> kept = Waveform::Onsets(wav, cache, shutter.Progress);
  EXPECT_EQ(shutter.Reports, 0) << "decoded again";
  ASSERT_EQ(kept.size(), direct.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].TimeMs, direct[i].TimeMs);
    EXPECT_EQ(kept[i].StrengthDb, direct[i].StrengthDb);
  }

  // The other way round: a shutter run first leaves the waveform drawn from
  // the cache.
  const QString other = dir.filePath(QStringLiteral("other.wav"));
  ASSERT_TRUE(QFile::copy(wav, other));
  TCountedProgress first;
  EXPECT_EQ(Waveform::Onsets(other, cache, first.Progress).size(), direct.size());
  EXPECT_GT(first.Reports, 0);
  TCountedProgress again;
  QByteArray cached;
  Waveform::TSink cachedSink{[](qint64) {},
                             [&](qint64, const QByteArray& peaks) { cached += peaks; }};
  Waveform::Compute(other, cache, again.Progress, cachedSink);
  EXPECT_EQ(again.Reports, 0);
  EXPECT_EQ(cached, drawn);
}

TEST(RecordingPassTest, ADamagedOrOlderCacheFileIsNeverTrusted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("kept.peaks"));
  const std::vector<TOnset> onsets = {{12.5, 20.25f}, {900, 14}, {1234.75, 30.5f}};
  WaveformCache::Store(file, Waveform::BucketMs, QByteArray(300, char(9)), &onsets);
  ASSERT_TRUE(WaveformCache::LoadOnsets(file, Waveform::BucketMs));
  EXPECT_EQ(WaveformCache::LoadOnsets(file, Waveform::BucketMs)->size(), 3u);
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QByteArray whole = read.readAll();
  read.close();

  // Peaks kept without onsets are peaks only.
  const QString peaksOnly = dir.filePath(QStringLiteral("peaks-only.peaks"));
  WaveformCache::Store(peaksOnly, Waveform::BucketMs, QByteArray(300, char(9)));
  EXPECT_TRUE(WaveformCache::Load(peaksOnly, Waveform::BucketMs));
  EXPECT_FALSE(WaveformCache::LoadOnsets(peaksOnly, Waveform::BucketMs));

  const auto write = [&](const QByteArray& bytes) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
  };
  // Cut anywhere, with bytes after it, as the first version wrote it, or
  // with an onset count far beyond what follows.
  QByteArray older = whole;
  older[7] = 1;
  QByteArray huge = whole;
  const qsizetype count = whole.size() - 3 * 16 - 4;
  huge[count] = char(0x7f);
  std::vector<QByteArray> damaged = {whole + "x", older, huge};
  for (qsizetype cut = 0; cut < whole.size(); cut += 7) damaged.push_back(whole.left(cut));
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    ASSERT_TRUE(write(bytes));
    EXPECT_FALSE(WaveformCache::Load(file, Waveform::BucketMs));
    EXPECT_FALSE(WaveformCache::LoadOnsets(file, Waveform::BucketMs));
  }
}

}  // namespace
