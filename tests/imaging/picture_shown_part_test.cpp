// The part of a picture that shows on a frame when it is laid at its own
// size on the frame's top-left corner: pixel for pixel the corner of the
// picture as the reader shows it, for photos stored on their side, for
// every kind of JPEG the partial decode takes and for the formats read
// whole; refused as the reader refuses; and written for the steps that
// follow only when the picture reaches beyond the frame.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>

#include "imaging/picture_io.h"
#include "imaging/picture_shown_part.h"
#include "picture_helpers.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "support/memory_peaks.h"

namespace {

// A photo-like picture: a gradient with a pattern that changes every pixel,
// so a shift, a turn or a mirror of the part shows in its pixels.
QImage busy(int w, int h)
{
    QImage img = pics::gradient(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x * 7 + y * 13) % 11 < 3)
                img.setPixel(x, y, qRgb((x * 5) & 0xFF, (255 - y) & 0xFF, (x ^ y) & 0xFF));
    return img;
}

bool writeJpeg(const QString &path, const QImage &img, bool progressive, int quality = 90)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(img);
}

// A JPEG of `shown` stored for `orientation` with that EXIF tag.
QString orientedJpeg(const QString &dir, const QString &name, const QImage &shown, int orientation)
{
    const QString p = dir + u'/' + name + QStringLiteral(".jpg");
    return fixtures::makeOrientedJpeg(p, shown, orientation) ? p : QString();
}

QImage corner(const QImage &whole, int frameWidth, int frameHeight)
{
    return whole.copy(0, 0, std::min(whole.width(), frameWidth), std::min(whole.height(), frameHeight));
}

} // namespace

TEST(ShownPart, IsTheCornerOfThePictureAsShownPixelForPixel)
{
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part"));
    // Odd sizes: the part's edges fall inside the JPEG's 16-pixel blocks
    // and their subsampled colour.
    const QImage shown = busy(203, 151);
    QStringList pictures;
    for (int o = 0; o <= 8; ++o)
        pictures << orientedJpeg(dir, QStringLiteral("photo o%1").arg(o), shown, o);
    const QString progressive = dir + QStringLiteral("/progressive.jpg");
    ASSERT_TRUE(writeJpeg(progressive, shown, true));
    const QString grey = dir + QStringLiteral("/grey.jpg");
    ASSERT_TRUE(writeJpeg(grey, shown.convertToFormat(QImage::Format_Grayscale8), false));
    const QString cmyk = dir + QStringLiteral("/cmyk.jpg");
    ASSERT_TRUE(fixtures::makeCmykJpeg(cmyk, 200, 152, 10, 200, 30, 5));
    const QString png = dir + QStringLiteral("/alpha.png");
    ASSERT_TRUE(pics::gradient(203, 151, true).save(png));
    const QString deep = dir + QStringLiteral("/deep.png");
    ASSERT_TRUE(shown.convertToFormat(QImage::Format_RGBA64).save(deep));
    const QString bmp = dir + QStringLiteral("/frame.bmp");
    ASSERT_EQ(pictureio::savePicture(shown, bmp, pictureio::Bmp, 0), pictureio::WriteResult::Ok);
    const QString gif = fixtures::quartersGif(dir, 203, 151);
    pictures << progressive << grey << cmyk << png << deep << bmp << gif;

    // Smaller than the picture both ways, one way each, and larger.
    const QSize frames[] = {{64, 48}, {64, 400}, {400, 48}, {17, 9}, {203, 151}, {640, 480}};
    for (const QString &p : pictures) {
        ASSERT_FALSE(p.isEmpty());
        const QImage whole = pictureio::readPicture(p);
        ASSERT_FALSE(whole.isNull()) << p.toStdString();
        for (const QSize &f : frames) {
            SCOPED_TRACE(QFileInfo(p).fileName().toStdString() + " on " + std::to_string(f.width()) + "x" +
                         std::to_string(f.height()));
            pictureio::Refusal why = pictureio::Refusal::Unreadable;
            const QImage part = shownpart::readShownPart(p, f.width(), f.height(), &why);
            EXPECT_EQ(why, pictureio::Refusal::None);
            const QImage want = corner(whole, f.width(), f.height());
            ASSERT_EQ(part.size(), want.size());
            EXPECT_EQ(part.format(), want.format());
            EXPECT_TRUE(part == want);
        }
        EXPECT_EQ(shownpart::shownSize(p), whole.size()) << p.toStdString();
    }
}

TEST(ShownPart, RefusesWhatTheReaderRefuses)
{
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-refused"));
    QByteArray photo;
    {
        QBuffer b(&photo);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(busy(300, 200).save(&b, "JPEG", 90));
    }
    struct Case
    {
        const char *name;
        QByteArray bytes;
        pictureio::Refusal why;
    };
    const Case cases[] = {
        // A copy cut short: its first rows are whole, and still the reader
        // does not take it for the photo.
        {"cut.jpg", photo.left(photo.size() * 3 / 4), pictureio::Refusal::Unreadable},
        {"huge.jpg", hostile::jpegClaiming(60000, 60000), pictureio::Refusal::TooManyPixels},
        {"damaged.jpg", hostile::jpegClaiming(10000, 10000), pictureio::Refusal::Damaged},
        {"none.jpg", QByteArray("not a picture"), pictureio::Refusal::Unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir + u'/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(pics::writeBytes(p, c.bytes));
        pictureio::Refusal reader = pictureio::Refusal::None;
        ASSERT_TRUE(pictureio::readPicture(p, &reader).isNull());
        ASSERT_EQ(reader, c.why);
        pictureio::Refusal why = pictureio::Refusal::None;
        EXPECT_TRUE(shownpart::readShownPart(p, 64, 48, &why).isNull());
        EXPECT_EQ(why, c.why);
        // The steps after it get the picture itself, and judge it.
        const QString part = dir + QStringLiteral("/part.png");
        ASSERT_TRUE(pics::writeBytes(part, "stale"));
        EXPECT_EQ(shownpart::shownPartFile(p, part, 64, 48), p);
        EXPECT_FALSE(QFileInfo::exists(part));
    }
}

TEST(ShownPart, APhotosPartTakesThePartsMemoryNotThePhotos)
{
    // A 4000 x 3000 photo is 48 MB decoded; its 640 x 360 corner, under 1.
    // Stored on its side (orientation 6), the corner lies at the bottom of
    // the stored rows.
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-memory"));
    const QImage shown = fixtures::quartersPicture(4000, 3000);
    for (int o : {1, 6}) {
        SCOPED_TRACE(o);
        const QString p = orientedJpeg(dir, QStringLiteral("big o%1").arg(o), shown, o);
        ASSERT_FALSE(p.isEmpty());
        const memorypeaks::Peaks whole = memorypeaks::of([&] { return !pictureio::readPicture(p).isNull(); });
        const memorypeaks::Peaks part =
            memorypeaks::of([&] { return shownpart::readShownPart(p, 640, 360).size() == QSize(640, 360); });
        ASSERT_TRUE(whole.result);
        ASSERT_TRUE(part.result);
        EXPECT_GT(whole.residentKb, 40 * 1024);
        EXPECT_LT(part.residentKb, 12 * 1024) << "whole: " << whole.residentKb << " kB";
    }
}

TEST(ShownPart, WritesThePartOnlyForAPictureBeyondTheFrame)
{
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-file"));
    const QString part = dir + QStringLiteral("/part.png");
    const QString photo = orientedJpeg(dir, QStringLiteral("photo o8"), busy(120, 90), 8);
    const QString alpha = dir + QStringLiteral("/alpha.png");
    ASSERT_TRUE(pics::gradient(120, 90, true).save(alpha));
    const QString grey = dir + QStringLiteral("/grey.png");
    ASSERT_TRUE(busy(120, 90).convertToFormat(QImage::Format_Grayscale8).save(grey));
    struct Case
    {
        QString picture;
        QSize frame;
        bool written;
    };
    const Case cases[] = {
        {photo, {64, 48}, true},  {photo, {64, 90}, true},  {photo, {200, 60}, true},
        {photo, {120, 90}, false}, {photo, {320, 240}, false}, {alpha, {100, 100}, true},
        {grey, {50, 200}, true},   {photo, {0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QFileInfo(c.picture).fileName().toStdString() + " on " + std::to_string(c.frame.width()) +
                     "x" + std::to_string(c.frame.height()));
        ASSERT_TRUE(pics::writeBytes(part, "stale"));
        const QString got = shownpart::shownPartFile(c.picture, part, c.frame.width(), c.frame.height());
        EXPECT_EQ(got, c.written ? part : c.picture);
        EXPECT_EQ(QFileInfo::exists(part), c.written);
        if (!c.written)
            continue;
        // Without loss, in 8 bits a channel, with the alpha where there is
        // one: what every later step makes of the picture's corner.
        const QImage whole = pictureio::readPicture(c.picture);
        const QImage want = corner(whole, c.frame.width(), c.frame.height());
        const QImage written = pictureio::readPicture(part);
        EXPECT_EQ(pics::formatOf(part), QByteArray("png"));
        ASSERT_EQ(written.size(), want.size());
        EXPECT_EQ(written.hasAlphaChannel(), whole.hasAlphaChannel());
        EXPECT_TRUE(written.convertToFormat(QImage::Format_ARGB32) == want.convertToFormat(QImage::Format_ARGB32));
    }
    // A picture named like the part file is never written over.
    EXPECT_EQ(shownpart::shownPartFile(photo, photo, 64, 48), photo);
    EXPECT_FALSE(pictureio::readPicture(photo).isNull());
}
