// Camera raw files through the one decoder: the preview that covers the
// area, upright; the raw data at half size (LibRaw) where none does; only
// the chosen preview read; damaged previews and raw headers refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>

#include "PhotoDecoder.h"
#include "PhotoFixtures.h"
#include "PhotoKinds.h"
#include "QtPrinters.h"
#include "RawBuilder.h"

namespace {

class RawDecoderTest : public testing::Test {
 protected:
  QString Write(const char* name, const std::string& bytes) {
    const QString path = m_dir.filePath(QString::fromLatin1(name));
    WriteFile(path, QByteArray::fromStdString(bytes));
    return path;
  }
  QString ErrorOf(const QString& path, QSize area = {}) {
    try {
      m_decoder.LoadFitted(path, area);
    } catch (const TPictureError& e) {
      return e.Message();
    }
    return {};
  }

  QTemporaryDir m_dir;
  TPhotoDecoder m_decoder;
};

std::string Jpeg(const QImage& image) {
  return EncodeJpeg(image).toStdString();
}
std::string Plain(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return Jpeg(image);
}
QRgb Middle(const QImage& image) {
  return image.pixel(image.width() / 2, image.height() / 2);
}

TEST_F(RawDecoderTest, Cr3CrwAndMrwShowTheirPreviewUpright) {
  const std::string wide = Jpeg(TwoColourPicture(64, 32));
  struct Case {
    const char* Name;
    std::string File;
    QSize Upright;
  };
  const Case cases[] = {
      // A CR3's orientation stands in its IFD0 block, which the reader reads.
      {"a.cr3", rawtest::Cr3File(rawtest::Cr3Blocks(), wide), QSize(64, 32)},
      {"b.crw", rawtest::CrwFile(1078060455, 0, 0, wide, 90), QSize(32, 64)},
      {"c.CRW", rawtest::CrwFile(1078060455, 0, 0, wide, 0), QSize(64, 32)},
      {"d.mrw", rawtest::MrwFile(rawtest::MrwTiff(Plain(16, 8, qRgb(0, 255, 0)), wide, 8)),
       QSize(32, 64)},
  };
  for (const Case& c : cases) {
    // Collected, offered and dropped as photos.
    EXPECT_EQ(PhotoKindOf(c.Name), TPhotoKind::CameraRaw) << c.Name;
    const std::optional<QImage> picture = m_decoder.Load(Write(c.Name, c.File));
    ASSERT_TRUE(picture) << c.Name;
    EXPECT_EQ(picture->size(), c.Upright) << c.Name;
    // Red on the left of the stored picture: at the top of one turned a
    // quarter clockwise (6), at the bottom of one turned anticlockwise (8).
    const QRgb topOrLeft =
        c.Upright.width() > c.Upright.height() ? picture->pixel(4, 16) : picture->pixel(16, 4);
    const bool redFirst = c.Upright.width() > c.Upright.height() || c.Name[0] == 'b';
    EXPECT_EQ(qRed(topOrLeft) > 200, redFirst) << c.Name;
  }
}

TEST_F(RawDecoderTest, ACr3IsShownFromItsJpegTrackWhereItsPreviewIsTooSmall) {
  const QString path =
      Write("track.cr3", rawtest::Cr3File(rawtest::Cr3Blocks(), Plain(64, 32, qRgb(255, 0, 0)),
                                          Plain(128, 64, qRgb(0, 0, 255))));
  const std::optional<TPhotoDecoder::TFitted> small = m_decoder.LoadFitted(path, QSize(64, 64));
  ASSERT_TRUE(small);
  EXPECT_GT(qRed(Middle(small->Picture)), 200);
  EXPECT_EQ(small->FullSize, QSize(128, 64));
  const std::optional<TPhotoDecoder::TFitted> large = m_decoder.LoadFitted(path, QSize(200, 100));
  ASSERT_TRUE(large);
  EXPECT_GT(qBlue(Middle(large->Picture)), 200);
  EXPECT_EQ(large->Picture.size(), QSize(128, 64));
}

TEST_F(RawDecoderTest, TheSmallestPreviewThatCoversTheAreaIsShown) {
  const std::string small = Plain(80, 60, qRgb(255, 0, 0));
  const std::string large = Plain(640, 480, qRgb(0, 0, 255));
  const QString path = Write("two.nef", rawtest::RawWithPreviews(small, large, 6, 1));
  struct Case {
    QSize Area;
    bool Small;
  };
  for (const Case c : {Case{QSize(80, 80), true}, Case{QSize(40, 30), true},
                       Case{QSize(81, 200), false}, Case{QSize(1280, 800), false}}) {
    const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(path, c.Area);
    ASSERT_TRUE(fitted) << c.Area.width();
    EXPECT_EQ(qRed(Middle(fitted->Picture)) > 200, c.Small) << c.Area.width();
    // The photo's size is the largest preview's, whichever is shown.
    EXPECT_EQ(fitted->FullSize, QSize(640, 480)) << c.Area.width();
  }
  // A thumbnail of another shape (bars around the picture) is never shown.
  const std::string square = Plain(80, 80, qRgb(255, 0, 0));
  const QString bars = Write("bars.nef", rawtest::RawWithPreviews(square, large, 6, 1));
  const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(bars, QSize(40, 30));
  ASSERT_TRUE(fitted);
  EXPECT_GT(qBlue(Middle(fitted->Picture)), 200);
}

TEST_F(RawDecoderTest, RawDataAtHalfSizeWhereNoPreviewCovers) {
  // No preview at all: LibRaw's half-size picture, red left and blue right.
  const std::optional<QImage> whole = m_decoder.Load(Write("a.dng", rawtest::DngFile(64, 48)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), QSize(32, 24));
  EXPECT_GT(qRed(whole->pixel(4, 12)), qBlue(whole->pixel(4, 12)));
  EXPECT_GT(qBlue(whole->pixel(28, 12)), qRed(whole->pixel(28, 12)));

  // A green preview of 8x6: shown where it covers, the raw data elsewhere.
  const QString both = Write("b.dng", rawtest::DngFile(64, 48, Plain(8, 6, qRgb(0, 255, 0))));
  const std::optional<TPhotoDecoder::TFitted> small = m_decoder.LoadFitted(both, QSize(8, 6));
  ASSERT_TRUE(small);
  EXPECT_GT(qGreen(Middle(small->Picture)), 200);
  const std::optional<TPhotoDecoder::TFitted> large = m_decoder.LoadFitted(both, QSize(320, 240));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->FullSize, QSize(32, 24));
  EXPECT_LT(qGreen(large->Picture.pixel(4, 12)), 200);

  // A stop asked for ends the decode with nothing.
  std::atomic<int> asked{0};
  const auto stop = [&] { return ++asked > 0; };
  EXPECT_FALSE(m_decoder.LoadFitted(both, QSize(320, 240), stop));
  EXPECT_GT(asked.load(), 0);
}

TEST_F(RawDecoderTest, OnlyThePreviewIsReadFromALargeFile) {
  // A raw file larger than any photo read whole: its preview still shows.
  const std::string preview = Plain(64, 48, qRgb(0, 0, 255));
  const QString path = Write("huge.cr2", rawtest::RawWithPreviews(preview, preview, 6, 1));
  ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), MaxPictureFileBytes + (1 << 20)), 0);
  const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(path, QSize(64, 48));
  ASSERT_TRUE(fitted);
  EXPECT_GT(qBlue(Middle(fitted->Picture)), 200);
}

TEST_F(RawDecoderTest, AVideoFrameOfARawFileReadsOnlyItsPreview) {
  // Sideways as IFD0 says when the caller knows no orientation; the raw
  // data past the cap of a whole read is never read.
  const std::string preview = Plain(64, 48, qRgb(0, 0, 255));
  const QString path = Write("frame.nef", rawtest::RawWithPreviews(preview, preview, 6, 6));
  ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), MaxPictureFileBytes + (1 << 20)), 0);
  const QImage frame = m_decoder.DecodeForFrame(path, 0, QSize(96, 128));
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.size(), QSize(48, 64));
  EXPECT_GT(qBlue(Middle(frame)), 200);
  // A JPEG under a raw name is its own picture; a raw file without a
  // preview says so.
  const QString named = Write("plain.nef", Plain(40, 30, qRgb(255, 0, 0)));
  EXPECT_EQ(m_decoder.DecodeForFrame(named, 1, QSize(40, 30)).size(), QSize(40, 30));
  const QString bare = Write("bare.dng", rawtest::DngFile(16, 16));
  EXPECT_THROW(m_decoder.DecodeForFrame(bare, 1, QSize(40, 30)), TPictureError);
}

TEST_F(RawDecoderTest, DamagedPreviewsAndRawHeadersAreRefusedWithAReason) {
  const QString none = QStringLiteral("The raw file holds no preview that can be shown");
  const QByteArray good = EncodeJpeg(TwoColourPicture(64, 32));
  // A preview claiming 2^32 pixels is not taken: nothing is allocated.
  const std::string huge = WithDeclaredSize(good, 65535, 65535).toStdString();
  EXPECT_EQ(ErrorOf(Write("huge.raf", rawtest::RafFile(huge))), none);
  // ... and a sound one beside it is shown.
  const std::optional<QImage> beside =
      m_decoder.Load(Write("beside.nef", rawtest::RawWithPreviews(huge, good.toStdString(), 6, 1)));
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->size(), QSize(64, 32));
  // Raw data cut short in its last rows: LibRaw refuses it, nothing shown.
  std::string lastRows = rawtest::DngFile(64, 48);
  lastRows.resize(lastRows.size() - 64 * 2 * 4);
  EXPECT_EQ(ErrorOf(Write("rows.dng", lastRows), QSize(100, 100)), none);
  // A raw header whose data is not in the file gives no picture of zeros.
  std::string cut = rawtest::DngFile(64, 48);
  cut.resize(500);  // the directory and a few rows of its 6144 bytes of data
  EXPECT_EQ(ErrorOf(Write("cut.dng", cut), QSize(100, 100)), none);
  // A preview cut inside its scan shows what it holds, with a warning.
  std::string damaged = good.toStdString();
  const std::size_t scan = damaged.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  damaged.resize(scan + (damaged.size() - scan) / 2);
  const std::optional<TPhotoDecoder::TFitted> part =
      m_decoder.LoadFitted(Write("part.raf", rawtest::RafFile(damaged)), {});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Picture.size(), QSize(64, 32));
  EXPECT_FALSE(part->Warning.isEmpty());
}

}  // namespace
