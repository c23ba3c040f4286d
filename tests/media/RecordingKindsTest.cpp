// What the open dialog offers as recordings is what the player reads: each
// kind made by ffmpeg here, under its ending, opens with its length.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "AudioDecoder.h"
#include "RecordingKinds.h"

namespace {

// Holds the list of offered endings to what the decoder can do, and the dialog's pattern string to
// that list. The first test has ffmpeg make two seconds of stereo sine for each ending and opens
// the result with AudioDecoder. The second checks the form of the endings and looks each one up in
// the patterns.
TEST(RecordingKinds, EveryOfferedKindOpensWithItsLength) {
  QTemporaryDir dir;
  for (const std::string_view ending : RecordingEndings()) {
    const QString path =
        dir.filePath(QStringLiteral("take") + QString::fromLatin1(ending.data(), ending.size()));
    SCOPED_TRACE(path.toStdString());
    // ffmpeg's own codec for the container its ending names.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"),
                  QStringLiteral("-ac"), QStringLiteral("2"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    // Caught inside the loop, so one kind that does not open is reported and the remaining endings
    // are still tried.
    try {
      AudioDecoder decoder(path.toStdString());
      // Divided by the decoder's own rate, so the length in seconds holds even if a codec does not
      // keep the 48 kHz.
      const double seconds = double(decoder.lengthFrames()) / decoder.sampleRate();
      EXPECT_NEAR(seconds, 2.0, 0.1);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "does not open: " << e.what();
    }
  }
}

TEST(RecordingKinds, PatternsNameEachEndingOnce) {
  const std::string patterns = RecordingPatterns();
  std::set<std::string_view> seen;
  for (const std::string_view ending : RecordingEndings()) {
    EXPECT_TRUE(seen.insert(ending).second) << ending;
    EXPECT_EQ(ending.front(), '.');
    for (const char c : ending) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ending;
    // The closing semicolon makes the match a whole pattern, so that \".aif\" would not be found
    // in \"*.aiff\"; the one added to the patterns lets the last entry match too.
    EXPECT_NE((patterns + ';').find("*" + std::string(ending) + ";"), std::string::npos)
        << ending << " in " << patterns;
  }
  EXPECT_EQ(patterns.find(";;"), std::string::npos);
}

}  // namespace
