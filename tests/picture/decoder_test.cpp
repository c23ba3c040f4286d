// The photo decoder: JPEG, bitmaps, their errors and caps, the buffers it
// reuses, and the fit of a picture into an area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

// jpeglib.h and jerror.h need FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "FileBytes.h"
#include "Fitting.h"
#include "MpfBuilder.h"
#include "PhotoDecoder.h"
#include "PhotoFixtures.h"
#include "QtPrinters.h"
#include "RawBuilder.h"

namespace {

class PhotoDecoderTest : public testing::Test {
 protected:
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  QString Write(const QString& name, const QByteArray& bytes) {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  QByteArray BitmapBytes(const QImage& image) {
    const QString path = Path(QStringLiteral("encode.bmp"));
    EXPECT_TRUE(image.save(path, "BMP"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  // The decoder's error text, or "" when it did not fail.
  QString ErrorOf(const QString& path) {
    try {
      m_decoder.Load(path);
    } catch (const TPictureError& e) {
      return e.Message();
    }
    return {};
  }

  QTemporaryDir m_dir;
  TPhotoDecoder m_decoder;
};

// Colours survive the decode within JPEG's loss, on both halves.
void ExpectTwoColours(const QImage& image) {
  const QRgb left = image.pixel(image.width() / 8, image.height() / 2);
  const QRgb right = image.pixel(image.width() * 7 / 8, image.height() / 2);
  EXPECT_GT(qRed(left), 230);
  EXPECT_LT(qBlue(left), 25);
  EXPECT_GT(qBlue(right), 230);
  EXPECT_LT(qRed(right), 25);
}

TEST_F(PhotoDecoderTest, DecodesJpegUnderEveryJpegExtension) {
  const QByteArray jpeg = EncodeJpeg(TwoColourPicture(64, 48));
  for (const char* name : {"photo.jpg", "PHOTO.JPG", "Photo.Jpe", "photo.jpeg", "a.b.JpEg"}) {
    const std::optional<QImage> image = m_decoder.Load(Write(QString::fromLatin1(name), jpeg));
    ASSERT_TRUE(image.has_value()) << name;
    EXPECT_EQ(image->size(), QSize(64, 48)) << name;
    EXPECT_EQ(image->format(), QImage::Format_RGB32) << name;
    ExpectTwoColours(*image);
  }
}

TEST_F(PhotoDecoderTest, CameraRawFilesShowTheirLargestPreviewUpright) {
  const QByteArray thumb = EncodeJpeg(TwoColourPicture(16, 8));
  const QByteArray preview = EncodeJpeg(TwoColourPicture(64, 32));
  const auto bytes = [](const QByteArray& b) { return b.toStdString(); };
  const auto raw = [this](const char* name, const std::string& file) {
    return Write(QString::fromLatin1(name), QByteArray::fromStdString(file));
  };
  // Orientation 6: the stored picture is turned a quarter clockwise.
  const std::string nef = rawtest::RawWithPreviews(bytes(thumb), bytes(preview), 6, 6);
  const std::optional<QImage> upright = m_decoder.Load(raw("a.NEF", nef));
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->size(), QSize(32, 64));
  // Orientation 1: the preview as stored, its colours intact.
  const std::string cr2 = rawtest::RawWithPreviews(bytes(thumb), bytes(preview), 6, 1);
  const std::optional<QImage> asStored = m_decoder.Load(raw("b.cr2", cr2));
  ASSERT_TRUE(asStored);
  EXPECT_EQ(asStored->size(), QSize(64, 32));
  ExpectTwoColours(*asStored);
  // Fitted to an area, from the preview.
  const std::optional<TPhotoDecoder::TFitted> fitted =
      m_decoder.LoadFitted(raw("c.nef", nef), QSize(16, 16));
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->FullSize, QSize(32, 64));
  EXPECT_LE(fitted->Picture.height(), 16);
  // A video frame of the raw file: its preview, turned by IFD0 unless the
  // caller says otherwise.
  const QByteArray nefBytes = QByteArray::fromStdString(nef);
  EXPECT_EQ(m_decoder.DecodeForFrame(nefBytes, 0, QSize(64, 64)).size(), QSize(32, 64));
  EXPECT_EQ(m_decoder.DecodeForFrame(nefBytes, 1, QSize(64, 64)).size(), QSize(64, 32));
  // A RAF shows its JPEG.
  const std::optional<QImage> raf = m_decoder.Load(raw("d.raf", rawtest::RafFile(bytes(preview))));
  ASSERT_TRUE(raf);
  EXPECT_EQ(raf->size(), QSize(64, 32));
  // A raw file without a preview that can be shown fails with a reason.
  EXPECT_EQ(ErrorOf(raw("e.arw", rawtest::RawFile())),
            QStringLiteral("The raw file holds no preview that can be shown"));
  // Nor does any other raw kind with nothing in it.
  for (const char* name : {"f.cr3", "g.mrw", "h.crw"})
    EXPECT_EQ(ErrorOf(raw(name, "x")),
              QStringLiteral("The raw file holds no preview that can be shown"))
        << name;
}

TEST_F(PhotoDecoderTest, GreyscaleStaysEightBit) {
  QImage grey(40, 30, QImage::Format_Grayscale8);
  grey.fill(200);
  const std::optional<QImage> image = m_decoder.Load(Write("grey.jpg", EncodeJpeg(grey, true)));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->format(), QImage::Format_Grayscale8);
  EXPECT_EQ(image->size(), QSize(40, 30));
  EXPECT_NEAR(qGray(image->pixel(39, 29)), 200, 3);
}

TEST_F(PhotoDecoderTest, LoadsBitmaps) {
  const std::optional<QImage> image =
      m_decoder.Load(Write("photo.BMP", BitmapBytes(TwoColourPicture(30, 20))));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(30, 20));
  EXPECT_EQ(image->pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image->pixel(29, 19), qRgb(0, 0, 255));
}

TEST_F(PhotoDecoderTest, OtherExtensionsAndMissingFilesShowNothing) {
  const QByteArray jpeg = EncodeJpeg(TwoColourPicture(8, 8));
  for (const char* name : {"photo.png", "photo.gif", "photo.ico", "photo", "photo.jpg.txt"})
    EXPECT_FALSE(m_decoder.Load(Write(QString::fromLatin1(name), jpeg)).has_value()) << name;
  EXPECT_FALSE(m_decoder.Load(Path("moved-away.jpg")).has_value());
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.jpg"));
  EXPECT_FALSE(m_decoder.Load(Path("folder.jpg")).has_value());
}

TEST_F(PhotoDecoderTest, WrongContentFailsWithTheChosenDecodersError) {
  const QByteArray jpeg = EncodeJpeg(TwoColourPicture(16, 16));
  const QByteArray bmp = BitmapBytes(TwoColourPicture(16, 16));
  // libjpeg's number, then its own words (and why, when the data ran out).
  EXPECT_EQ(
      ErrorOf(Write("bitmap-inside.jpg", bmp)),
      QStringLiteral("JPEG error #%1: Not a JPEG file: starts with 0x42 0x4d").arg(JERR_NO_SOI));
  EXPECT_EQ(ErrorOf(Write("empty.jpg", {})),
            QStringLiteral("JPEG error #%1: Empty input file").arg(JERR_INPUT_EMPTY));
  EXPECT_EQ(ErrorOf(Write("jpeg-inside.bmp", jpeg)), QStringLiteral("Bitmap image is not valid"));
  EXPECT_EQ(ErrorOf(Write("empty.bmp", {})), QStringLiteral("Bitmap image is not valid"));
  // A header with no frame after it.
  EXPECT_EQ(ErrorOf(Write("header-only.jpg", jpeg.left(20))),
            QStringLiteral("JPEG error #%1: JPEG datastream contains no image; "
                           "Premature end of JPEG file")
                .arg(JERR_NO_IMAGE));
}

TEST_F(PhotoDecoderTest, TruncatedScanIsShownAsFarAsItGoes) {
  // libjpeg only warns about missing scan data and fills the rest.
  const QByteArray jpeg = EncodeJpeg(TwoColourPicture(256, 256));
  const std::optional<QImage> image =
      m_decoder.Load(Write("cut.jpg", jpeg.left(jpeg.size() * 2 / 3)));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(256, 256));
  EXPECT_GT(qRed(image->pixel(10, 10)), 230);
}

TEST_F(PhotoDecoderTest, RefusesHugeDeclaredSizesBeforeDecoding) {
  const QByteArray small = EncodeJpeg(TwoColourPicture(16, 16));
  // 65000 x 65000 and one pixel row over 2^28 (16384 x 16385).
  EXPECT_EQ(ErrorOf(Write("bomb.jpg", WithDeclaredSize(small, 65000, 65000))),
            TooLargeMessage(65000, 65000));
  EXPECT_EQ(ErrorOf(Write("edge.jpg", WithDeclaredSize(small, 16384, 16385))),
            TooLargeMessage(16384, 16385));

  // A bitmap header declaring 20000 x 20000 pixels over a tiny file.
  QByteArray bmp = BitmapBytes(TwoColourPicture(4, 4));
  auto put32 = [&bmp](int at, qint32 v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  put32(18, 20000);
  put32(22, 20000);
  // Qt's bitmap reader may refuse such a header itself, as not valid.
  EXPECT_THAT(
      ErrorOf(Write("bomb.bmp", bmp)),
      testing::AnyOf(TooLargeMessage(20000, 20000), QStringLiteral("Bitmap image is not valid")));
}

TEST_F(PhotoDecoderTest, RefusesAHugeFileUnread) {
  // Sparse: the file system holds no gigabyte for it.
  const QString path = Write("huge.jpg", EncodeJpeg(TwoColourPicture(8, 8)));
  QFile file(path);
  ASSERT_TRUE(file.resize(TPhotoDecoder::MaxFileBytes + 1));
  EXPECT_EQ(ErrorOf(path), FileTooLargeMessage(TPhotoDecoder::MaxFileBytes + 1));
}

TEST_F(PhotoDecoderTest, UnreadableFileFailsWithTheSystemsText) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const QString path = Write("locked.jpg", EncodeJpeg(TwoColourPicture(8, 8)));
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
  EXPECT_TRUE(ErrorOf(path).startsWith(QStringLiteral("Cannot open file")));
}

TEST_F(PhotoDecoderTest, AFifoOrFolderIsNotReadAsAPhoto) {
  // A FIFO without a writer would block the read for good.
  const QString fifo = Path("fifo.jpg");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(ErrorOf(fifo), fifo + QStringLiteral(" is not a regular file"));
  ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.heic"));
  try {
    ReadWholeFile(Path("folder.heic"));
    ADD_FAILURE() << "a folder was read as a file";
  } catch (const TPictureError& e) {
    EXPECT_EQ(e.Kind(), TPictureError::TKind::Unreadable);
  }
}

TEST_F(PhotoDecoderTest, NextDecodeLeavesTheShownPictureIntact) {
  const QString red = Write("red.jpg", EncodeJpeg(TwoColourPicture(64, 64)));
  QImage blueOnly(64, 64, QImage::Format_RGB32);
  blueOnly.fill(qRgb(0, 0, 255));
  const QString blue = Write("blue.jpg", EncodeJpeg(blueOnly));

  std::optional<QImage> shown = m_decoder.Load(red);
  ASSERT_TRUE(shown.has_value());
  const uchar* shownBits = shown->constBits();
  for (int round = 0; round < 3; ++round) {
    const std::optional<QImage> next = m_decoder.Load(blue);
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(next->constBits(), shownBits);
    EXPECT_GT(qBlue(next->pixel(5, 5)), 230);
  }
  ExpectTwoColours(*shown);

  // Once a picture is released its buffer serves the next decode.
  const std::optional<QImage> a = m_decoder.Load(blue);
  const uchar* aBits = a->constBits();
  std::optional<QImage> b = m_decoder.Load(red);
  b.reset();
  const std::optional<QImage> c = m_decoder.Load(red);
  EXPECT_NE(c->constBits(), aBits);
  ExpectTwoColours(*c);
}

struct FitCase {
  QSize Picture;
  QSize Area;
  QSize Expected;
};

TEST(FitPhoto, LargestSizeThatKeepsTheAspect) {
  const QSize area(567, 462);
  const FitCase cases[] = {
      {{4000, 3000}, area, {567, 425}},        // landscape: full width
      {{3000, 4000}, area, {346, 462}},        // portrait: full height
      {{300, 200}, area, {567, 378}},          // enlarged
      {{1000, 1000}, area, {462, 462}},        // square counts as portrait
      {{1000, 1000}, {300, 500}, {300, 300}},  // square in a tall area: width-bound
      {{1000, 900}, area, {513, 462}},         // landscape but height-bound
      {{100, 1000}, {40, 462}, {40, 400}},     // portrait but width-bound
      {{0, 100}, area, area},                  // no width: the whole area
      {{100, 0}, area, area},
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(FitPhoto(c.Picture, c.Area), c.Expected)
        << c.Picture.width() << "x" << c.Picture.height();
}

}  // namespace

namespace {

// The video's decode: RGB bytes, reduced no further than still fills the
// frame's box where the fit meets it (the exact n/8 of the side, not the
// rounded-up size), then turned upright.
// A camera's preview that covers the photo's fit in the frame is decoded
// in place of the primary; one too small, of another shape or damaged is
// not.
TEST(DecodeForFrame, ACameraPreviewThatCoversTheFitIsDecodedInsteadOfThePrimary) {
  const auto solid = [](int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return EncodeJpeg(image, false, 90).toStdString();
  };
  const QRgb green = qRgb(0, 255, 0), magenta = qRgb(255, 0, 255), cyan = qRgb(0, 255, 255);
  const std::string large = solid(480, 320, magenta);
  const std::string small = solid(240, 160, cyan);
  const std::string wide = solid(480, 270, qRgb(255, 255, 0));
  const std::string cutSmall = small.substr(0, small.size() * 2 / 3);
  struct TCase {
    const char* What;
    std::vector<TMpfPicture> Previews;
    int Orientation;
    QSize Box;
    QRgb Colour;
  };
  const TCase cases[] = {
      {"the smallest that covers", {{0x010002, large}, {0x010001, small}}, 1, {192, 108}, cyan},
      {"the one that covers", {{0x010002, large}, {0x010001, small}}, 1, {384, 216}, magenta},
      {"none covers", {{0x010002, large}}, 1, {960, 540}, green},
      {"another shape", {{0x010002, wide}}, 1, {192, 108}, green},
      {"a damaged preview", {{0x010001, cutSmall}}, 1, {192, 108}, green},
      {"on its side", {{0x010001, small}}, 6, {192, 108}, cyan},
  };
  TPhotoDecoder decoder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const QByteArray file =
        QByteArray::fromStdString(WithMpfIndex(solid(960, 640, green), c.Previews));
    const QImage picture = decoder.DecodeForFrame(file, c.Orientation, c.Box);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    // Upright, and still filling the box where the fit meets it.
    EXPECT_EQ(picture.width() > picture.height(), c.Orientation < 5);
    const QSize fit = FitPhoto(c.Orientation < 5 ? QSize(960, 640) : QSize(640, 960), c.Box);
    EXPECT_GE(picture.width(), fit.width());
    EXPECT_GE(picture.height(), fit.height());
    const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_NEAR(qRed(middle), qRed(c.Colour), 12) << std::hex << middle;
    EXPECT_NEAR(qGreen(middle), qGreen(c.Colour), 12) << std::hex << middle;
    EXPECT_NEAR(qBlue(middle), qBlue(c.Colour), 12) << std::hex << middle;
  }
}

TEST(DecodeForFrame, ReducesOnlyAsFarAsTheBoxIsStillFilled) {
  struct TCase {
    QSize Stored;
    int Orientation;
    QSize Box;
    QSize Expected;
  };
  const TCase cases[] = {
      {{768, 400}, 1, {192, 108}, {192, 100}},  // 2/8 fills the width exactly
      {{767, 400}, 1, {192, 108}, {288, 150}},  // 2/8 would round up to 192: 3/8
      {{400, 800}, 1, {192, 108}, {100, 200}},  // height-bound: 108 / 800 needs 2/8
      {{800, 600}, 6, {192, 108}, {150, 200}},  // on its side: the box turns too
      {{100, 60}, 1, {192, 108}, {100, 60}},    // smaller than the box: full size
  };
  TPhotoDecoder decoder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Stored.width() << "x" << c.Stored.height() << " @" << c.Orientation);
    const QImage picture = decoder.DecodeForFrame(
        EncodeJpeg(TwoColourPicture(c.Stored.width(), c.Stored.height())), c.Orientation, c.Box);
    EXPECT_EQ(picture.size(), c.Expected);
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
  }
  // Greyscale comes out as RGB bytes too, and a declared giant is refused.
  QImage grey(40, 30, QImage::Format_Grayscale8);
  grey.fill(200);
  const QImage fromGrey = decoder.DecodeForFrame(EncodeJpeg(grey, true), 1, {192, 108});
  EXPECT_EQ(fromGrey.format(), QImage::Format_RGB888);
  EXPECT_NEAR(qGreen(fromGrey.pixel(5, 5)), 200, 3);
  try {
    decoder.DecodeForFrame(WithDeclaredSize(EncodeJpeg(TwoColourPicture(16, 16)), 60000, 60000), 1,
                           {192, 108});
    ADD_FAILURE() << "a picture of 60000 x 60000 pixels was decoded";
  } catch (const TPictureError& e) {
    EXPECT_EQ(e.Kind(), TPictureError::TKind::TooLarge);
    EXPECT_EQ(e.Message(), TooLargeMessage(60000, 60000));
  }
}

}  // namespace
