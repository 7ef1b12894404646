// Phone photos stored on their side: the reader, the header look-up and the
// upright copy the video tool is given, for every EXIF orientation.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include "imaging/picture_helpers.h"
#include "imaging/picture_io.h"
#include "support/media_fixtures.h"

using namespace pictureio;
using T = QImageIOHandler::Transformation;

namespace {

// The picture as shown: 64 x 48, so a quarter turn shows in the sizes.
constexpr int kW = 64, kH = 48;

// Orientation 0 is a photo without any EXIF segment.
const int kOrientations[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// The turn the reader is to report for an EXIF value, as the tag defines
// it (a mirror is left-right, a flip top-bottom).
QImageIOHandler::Transformations expectedTurn(int orientation)
{
    switch (orientation) {
    case 2: return T::TransformationMirror;
    case 3: return T::TransformationRotate180;
    case 4: return T::TransformationFlip;
    case 5: return T::TransformationFlipAndRotate90;
    case 6: return T::TransformationRotate90;
    case 7: return T::TransformationMirrorAndRotate90;
    case 8: return T::TransformationRotate270;
    default: return T::TransformationNone;
    }
}

class PictureOrientation : public ::testing::Test
{
protected:
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("orientation")); }
    QString photo(int orientation, bool bigEndian = true)
    {
        const QString p = dir + QStringLiteral("/photo%1%2.jpg").arg(orientation).arg(bigEndian ? "M" : "I");
        EXPECT_TRUE(fixtures::makeOrientedJpeg(p, fixtures::quartersPicture(kW, kH), orientation, bigEndian));
        return p;
    }
    QString dir;
};

} // namespace

TEST_F(PictureOrientation, FixtureStoresThePictureTurnedAway)
{
    // The stored pixels really are the camera's layout: the sideways ones
    // stored as 48 x 64, and only orientation 0 and 1 upright as stored.
    for (int o : kOrientations) {
        QImageReader raw(photo(o));
        raw.setAutoTransform(false);
        const QImage stored = raw.read();
        ASSERT_FALSE(stored.isNull()) << o;
        EXPECT_EQ(stored.size(), o >= 5 ? QSize(kH, kW) : QSize(kW, kH)) << o;
        EXPECT_EQ(fixtures::quartersMismatch(stored, stored.rect()).empty(), o <= 1) << o;
    }
}

TEST_F(PictureOrientation, ReaderShowsEveryOrientationUpright)
{
    for (bool bigEndian : {true, false}) {
        for (int o : kOrientations) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (bigEndian ? " MM" : " II"));
            const QString p = photo(o, bigEndian);
            EXPECT_EQ(pictureOrientation(p), expectedTurn(o));
            EXPECT_EQ(swapsSides(pictureOrientation(p)), o >= 5);
            const QImage shown = readPicture(p);
            ASSERT_EQ(shown.size(), QSize(kW, kH));
            EXPECT_EQ(fixtures::quartersMismatch(shown, shown.rect()), "");
            // Read again, the picture comes from the decode cache: still
            // the one as shown.
            const QImage again = decodePicture(pics::fileBytes(p));
            ASSERT_EQ(again.size(), QSize(kW, kH));
            EXPECT_EQ(fixtures::quartersMismatch(again, again.rect()), "");
        }
    }
}

TEST_F(PictureOrientation, TiffOrientationTagIsShownUprightToo)
{
    for (int o : kOrientations) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        const QString p = dir + QStringLiteral("/photo%1.tif").arg(o);
        QImageWriter writer(p, "tiff");
        if (o != 0)
            writer.setTransformation(expectedTurn(o));
        ASSERT_TRUE(writer.write(fixtures::storedForOrientation(fixtures::quartersPicture(kW, kH), o)));
        EXPECT_EQ(pictureOrientation(p), expectedTurn(o));
        const QImage shown = readPicture(p);
        ASSERT_EQ(shown.size(), QSize(kW, kH));
        EXPECT_EQ(fixtures::quartersMismatch(shown, shown.rect(), 8), "");
    }
}

TEST_F(PictureOrientation, NoOrientationForOtherFilesAndOtherFormats)
{
    const QString png = dir + QStringLiteral("/plain.png");
    ASSERT_TRUE(fixtures::quartersPicture(kW, kH).save(png, "PNG"));
    const QString text = dir + QStringLiteral("/notes.jpg");
    ASSERT_TRUE(pics::writeBytes(text, "no picture at all"));
    for (const QString &p : {png, text, dir + QStringLiteral("/missing.jpg"), dir, QString()})
        EXPECT_EQ(pictureOrientation(p), T::TransformationNone) << p.toStdString();
    // An orientation value outside 1..8 turns nothing.
    const QString odd = dir + QStringLiteral("/odd.jpg");
    ASSERT_TRUE(fixtures::makeOrientedJpeg(odd, fixtures::quartersPicture(kW, kH), 9));
    EXPECT_EQ(pictureOrientation(odd), T::TransformationNone);
    EXPECT_EQ(readPicture(odd).size(), QSize(kW, kH));
}

TEST_F(PictureOrientation, ToolGetsThePictureItselfOrAnUprightCopy)
{
    const QString copy = dir + QStringLiteral("/Copy.png");
    for (int o : kOrientations) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        QFile::remove(copy);
        const QString p = photo(o);
        const QByteArray before = pics::fileBytes(p);
        const QString given = stillForTool(p, copy);
        EXPECT_EQ(pics::fileBytes(p), before) << "the user's picture is never touched";
        if (o <= 1) {
            // Stored as shown: today's path, the user's file itself, and
            // nothing written.
            EXPECT_EQ(given, p);
            EXPECT_FALSE(QFileInfo::exists(copy));
            continue;
        }
        ASSERT_EQ(given, copy);
        EXPECT_EQ(pics::formatOf(copy), QByteArray("png"));
        EXPECT_EQ(pictureOrientation(copy), T::TransformationNone);
        // The video tool reads the copy upright.
        const QImage frame = fixtures::frameImage(copy, 0);
        ASSERT_EQ(frame.size(), QSize(kW, kH));
        EXPECT_EQ(fixtures::quartersMismatch(frame, frame.rect()), "");
    }
    // A copy left by an earlier picture is replaced, never reused.
    const QString six = photo(6);
    ASSERT_EQ(stillForTool(six, copy), copy);
    const QString eight = dir + QStringLiteral("/other8.jpg");
    QImage other = fixtures::quartersPicture(kW, kH).mirrored(true, false);
    ASSERT_TRUE(fixtures::makeOrientedJpeg(eight, other, 8));
    ASSERT_EQ(stillForTool(eight, copy), copy);
    EXPECT_NE(fixtures::quartersMismatch(readPicture(copy), QRect(0, 0, kW, kH)), "");
    EXPECT_EQ(fixtures::quartersMismatch(readPicture(copy).mirrored(true, false), QRect(0, 0, kW, kH)), "");
}

TEST_F(PictureOrientation, ToolGetsNothingWhenTheCopyCannotBeWritten)
{
    const QString p = photo(6);
    EXPECT_EQ(stillForTool(p, dir + QStringLiteral("/no such folder/Copy.png")), QString());
}

TEST_F(PictureOrientation, GreyAndCmykPhotosAreTurnedToo)
{
    // A grey JPEG stored for orientation 8: the reader and the tool's copy
    // show the quarters' grey levels where the upright picture has them,
    // and the copy stays grey.
    const QImage shown = fixtures::quartersPicture(kW, kH);
    const QString grey = dir + QStringLiteral("/grey o8.jpg");
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(fixtures::storedForOrientation(shown, 8).convertToFormat(QImage::Format_Grayscale8).save(&buffer, "JPEG", 95));
        ASSERT_TRUE(pics::writeBytes(grey, fixtures::withExifOrientation(jpeg, 8)));
    }
    const QImage upright = shown.convertToFormat(QImage::Format_Grayscale8);
    const QString copy = stillForTool(grey, dir + QStringLiteral("/grey-upright.png"));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(fixtures::runFfprobe({QStringLiteral("-show_entries"), QStringLiteral("stream=pix_fmt"),
                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), copy}),
              QStringLiteral("gray"));
    for (const QImage &read : {readPicture(grey), fixtures::frameImage(copy, 0)}) {
        ASSERT_EQ(read.size(), QSize(kW, kH));
        for (int q = 0; q < 4; ++q) {
            const QPoint middle(kW * (q % 2 ? 3 : 1) / 4, kH * (q / 2 ? 3 : 1) / 4);
            EXPECT_NEAR(qGray(read.pixel(middle)), qGray(upright.pixel(middle)), 12) << q;
        }
    }

    // A CMYK JPEG (as printing programs write them) stored 64x48 for
    // orientation 6: read, and handed to the tool, 48x64 in its colour.
    const QString cmyk = dir + QStringLiteral("/cmyk o6.jpg");
    ASSERT_TRUE(fixtures::makeCmykJpeg(cmyk, 64, 48, 0, 255, 255, 0));
    ASSERT_TRUE(pics::writeBytes(cmyk, fixtures::withExifOrientation(pics::fileBytes(cmyk), 6)));
    EXPECT_EQ(pictureOrientation(cmyk), T::TransformationRotate90);
    const QImage read = readPicture(cmyk);
    EXPECT_EQ(read.size(), QSize(48, 64));
    EXPECT_TRUE(fixtures::nearColor(read.pixelColor(24, 32), Qt::red, 10)) << fixtures::colorText(read.pixelColor(24, 32));
    const QImage tool = fixtures::frameImage(stillForTool(cmyk, dir + QStringLiteral("/cmyk-upright.png")), 0);
    EXPECT_EQ(tool.size(), QSize(48, 64));
}

TEST_F(PictureOrientation, AGifGoesToTheToolAsACopyItCanLoop)
{
    // The tool's GIF reader takes no "-loop": a GIF still is handed over as
    // a PNG of its picture, which the tool loops.
    const QString gif = fixtures::quartersGif(dir, kW, kH);
    ASSERT_FALSE(gif.isEmpty());
    const QString copy = dir + QStringLiteral("/Copy.png");
    ASSERT_EQ(stillForTool(gif, copy), copy);
    EXPECT_EQ(pics::formatOf(copy), QByteArray("png"));
    const QString looped = dir + QStringLiteral("/looped.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-t"),
                                     QStringLiteral("0.4"), QStringLiteral("-i"), copy, QStringLiteral("-pix_fmt"),
                                     QStringLiteral("yuv420p"), looped}));
    EXPECT_EQ(fixtures::quartersMismatch(fixtures::frameImage(looped, 0.2), QRect(0, 0, kW, kH)), "");
    // Other stills stored as shown go as they are.
    const QString png = dir + QStringLiteral("/plain.png");
    ASSERT_TRUE(fixtures::quartersPicture(kW, kH).save(png, "PNG"));
    EXPECT_EQ(stillForTool(png, copy), png);
    const QString bmp = dir + QStringLiteral("/plain.bmp");
    ASSERT_EQ(savePicture(fixtures::quartersPicture(kW, kH), bmp, Bmp, 0), WriteResult::Ok);
    EXPECT_EQ(stillForTool(bmp, copy), bmp);
}
