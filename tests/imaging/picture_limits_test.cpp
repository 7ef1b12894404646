// A damaged or hostile picture cannot make the reader take gigabytes: a
// header that claims more pixels than the ceiling, or more than the file's
// bytes could hold, is refused before any pixel memory is taken, and says
// why. Real large pictures (a 54-megapixel photo, a panorama, a 16-bit
// PNG, the smallest files a coder can make of a picture) still read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QtEndian>

#include <iostream>


#include "imaging/picture_helpers.h"
#include "imaging/picture_io.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "support/memory_peaks.h"

using namespace pictureio;

namespace {

using hostile::be32;
using hostile::le16;
using hostile::le32;

// A GIF whose logical screen is width x height, with one 1 x 1 frame.
QByteArray gifWithScreen(quint16 width, quint16 height)
{
    return QByteArray("GIF89a") + le16(width) + le16(height) + QByteArray("\x80\x00\x00", 3) + QByteArray(6, '\0') +
           QByteArray("\x2C", 1) + le16(0) + le16(0) + le16(1) + le16(1) +
           QByteArray("\x00\x02\x02\x44\x01\x00\x3B", 7);
}

// An icon file holding one icon, the PNG `png` (its directory says 256 x
// 256, as it does for every large icon).
QByteArray icoHolding(const QByteArray &png)
{
    return le16(0) + le16(1) + le16(1) + QByteArray("\x00\x00\x00\x00", 4) + le16(1) + le16(32) +
           le32(quint32(png.size())) + le32(22) + png;
}

// A little-endian TIFF of width x height 8-bit grey in one plain strip.
QByteArray tiffClaiming(quint32 width, quint32 height)
{
    QByteArray entries;
    int n = 0;
    const auto tag = [&](int t, int type, quint32 value) {
        entries += le16(quint16(t)) + le16(quint16(type)) + le32(1) + le32(value);
        ++n;
    };
    tag(256, 4, width);
    tag(257, 4, height);
    tag(258, 3, 8);
    tag(259, 3, 1);
    tag(262, 3, 1);
    tag(273, 4, 8);
    tag(277, 3, 1);
    tag(278, 4, height);
    tag(279, 4, width * height);
    return QByteArray("II*\0", 4) + le32(8) + le16(quint16(n)) + entries + le32(0) + QByteArray(40, '\0');
}

// A lossless WebP whose header says width x height.
QByteArray webpClaiming(quint32 width, quint32 height)
{
    const QByteArray data = QByteArray("\x2F") + le32((width - 1) | ((height - 1) << 14)) + QByteArray(20, '\0');
    return QByteArray("RIFF") + le32(quint32(12 + data.size())) + QByteArray("WEBPVP8L") + le32(quint32(data.size())) +
           data;
}

// An MNG: its reader reports no size before it decodes.
QByteArray mngClaiming(quint32 width, quint32 height)
{
    return QByteArray("\x8AMNG\r\n\x1A\n", 8) +
           hostile::pngChunk("MHDR", be32(width) + be32(height) + be32(1) + be32(0) + be32(0) + be32(0) + be32(1)) +
           hostile::pngChunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5)) +
           hostile::pngChunk("IDAT", QByteArray::fromHex("789c63606060000000040001")) + hostile::pngChunk("IEND", {}) +
           hostile::pngChunk("MEND", {});
}

QByteArray encoded(const QImage &picture, const char *format, bool progressive = false, bool optimized = false,
                   int quality = -1)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter writer(&b, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setOptimizedWrite(optimized);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

// A photo-like picture: smooth shading with fine detail, filled a row at
// a time (large pictures would take long pixel by pixel).
QImage photoLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x / 7 + y / 3) & 0xFF, (x * 3 + y) & 0xFF, ((x ^ y) * 5) & 0xFF);
    }
    return img;
}

class PictureLimits : public ::testing::Test
{
protected:
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("picture-limits")); }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir + u'/' + name;
        EXPECT_TRUE(pics::writeBytes(p, bytes));
        return p;
    }
    QString dir;
};

struct Hostile
{
    const char *name;
    QByteArray bytes;
    Refusal why;
};

std::ostream &operator<<(std::ostream &os, Refusal r)
{
    return os << int(r);
}

} // namespace

TEST_F(PictureLimits, AHeaderClaimingTooMuchIsRefusedWithItsReason)
{
    const Hostile cases[] = {
        // Beyond the ceiling, whatever the bytes.
        {"JPEG of 20000 x 20000 without its scan data", hostile::jpegClaiming(20000, 20000), Refusal::TooManyPixels},
        {"arithmetic-coded JPEG of 20000 x 20000", hostile::jpegClaiming(20000, 20000, 0xC9),
         Refusal::TooManyPixels},
        {"PNG of 20000 x 20000", hostile::pngClaiming(20000, 20000), Refusal::TooManyPixels},
        {"24-bit BMP of exactly 2^31 bytes of pixels", hostile::bmpClaiming(21845, 32768), Refusal::TooManyPixels},
        {"top-down BMP beyond the ceiling", hostile::bmpClaiming(20000, -20000, 8), Refusal::TooManyPixels},
        {"BMP wider than its cut-short check looks", hostile::bmpClaiming(200000000, 1, 1), Refusal::TooManyPixels},
        {"GIF whose screen is 20000 x 20000", gifWithScreen(20000, 20000), Refusal::TooManyPixels},
        {"icon holding a PNG of 20000 x 20000", icoHolding(hostile::pngClaiming(20000, 20000)),
         Refusal::TooManyPixels},
        {"TIFF of 20000 x 20000", tiffClaiming(20000, 20000), Refusal::TooManyPixels},
        {"PPM of 20000 x 20000", QByteArray("P6\n20000 20000\n255\n") + QByteArray(30, '\0'), Refusal::TooManyPixels},
        {"WebP of 16384 x 16384", webpClaiming(16384, 16384), Refusal::TooManyPixels},
        // Sides read as 32-bit numbers whose product does not fit in 64
        // bits, and beyond the format's own 2^31-1.
        {"PNG of 3.5 x 10^9 x 3.5 x 10^9", hostile::pngClaiming(3500000000u, 3500000000u), Refusal::TooManyPixels},
        {"PNG of 2^32-1 x 2^32-1", hostile::pngClaiming(0xFFFFFFFFu, 0xFFFFFFFFu), Refusal::TooManyPixels},
        {"icon holding a PNG of 3.5 x 10^9 x 3.5 x 10^9", icoHolding(hostile::pngClaiming(3500000000u, 3500000000u)),
         Refusal::TooManyPixels},
        // Below the ceiling, but more than the bytes could hold.
        {"JPEG of 12000 x 12000 without its scan data", hostile::jpegClaiming(12000, 12000), Refusal::Damaged},
        {"PNG of 12000 x 12000 in 69 bytes", hostile::pngClaiming(12000, 12000), Refusal::Damaged},
        {"icon holding a PNG of 12000 x 12000", icoHolding(hostile::pngClaiming(12000, 12000)), Refusal::Damaged},
        {"PPM of 12000 x 12000 in 48 bytes", QByteArray("P6\n12000 12000\n255\n") + QByteArray(30, '\0'),
         Refusal::Damaged},
        {"PGM text of 12000 x 12000", QByteArray("P2\n12000 12000\n255\n0 0 0\n"), Refusal::Damaged},
        // A small picture whose chunk claims more bytes than the file has
        // left: the decoder took 2 GB for it before it found them missing.
        {"87-byte PNG whose text chunk before its data claims 2^31-1 bytes", hostile::pngWithTextClaiming2GiB(false),
         Refusal::Damaged},
        {"87-byte PNG whose text chunk after its data claims 2^31-1 bytes", hostile::pngWithTextClaiming2GiB(true),
         Refusal::Damaged},
        {"icon holding that PNG", icoHolding(hostile::pngWithTextClaiming2GiB(false)), Refusal::Damaged},
        {"XPM of 12000 x 12000", QByteArray("/* XPM */\nstatic char *x[] = {\n\"12000 12000 1 1\",\n\"a c #000000\",\n\"a\"};\n"),
         Refusal::Damaged},
        // A reader that reports no size before it decodes: nothing can be
        // judged first (this one took 2.6 GB), and one that decodes to
        // report it.
        {"MNG of 20000 x 20000", mngClaiming(20000, 20000), Refusal::Unreadable},
        {"Apple icon holding a PNG of 20000 x 20000",
         QByteArray("icns") + be32(8 + 8 + 69) + QByteArray("ic10") + be32(8 + 69) + hostile::pngClaiming(20000, 20000),
         Refusal::Unreadable},
        {"XBM of 20000 x 20000", QByteArray("#define x_width 20000\n#define x_height 20000\nstatic char x_bits[] = {0x00};\n"),
         Refusal::Unreadable},
    };
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.name);
        Refusal why = Refusal::None;
        EXPECT_TRUE(decodePicture(c.bytes, &why).isNull());
        EXPECT_EQ(why, c.why);
        const QString path = file(QStringLiteral("hostile.pic"), c.bytes);
        why = Refusal::None;
        EXPECT_TRUE(readPicture(path, &why).isNull());
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(headerRefusal(path), c.why);
        // Nor does the video tool get it (it would take the memory in its
        // own process).
        if (c.why != Refusal::Unreadable)
            EXPECT_TRUE(stillForTool(path, dir + QStringLiteral("/copy.png")).isEmpty());
    }
}

TEST_F(PictureLimits, TheHostileFilesAreRefusedBeforeTheirMemoryIsTaken)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"JPEG of 20000 x 20000", hostile::jpegClaiming(20000, 20000)},
        {"JPEG under the ceiling", hostile::jpegClaiming(12000, 12000)},
        {"69-byte PNG", hostile::pngClaiming(20000, 20000)},
        {"PNG under the ceiling", hostile::pngClaiming(12000, 12000)},
        {"BMP of 2^31 bytes", hostile::bmpClaiming(21845, 32768)},
        {"MNG", mngClaiming(20000, 20000)},
        {"87-byte PNG, text chunk of 2^31-1 bytes before its data", hostile::pngWithTextClaiming2GiB(false)},
        {"87-byte PNG, text chunk of 2^31-1 bytes after its data", hostile::pngWithTextClaiming2GiB(true)},
        {"icon holding a PNG of 3.5 x 10^9 x 3.5 x 10^9", icoHolding(hostile::pngClaiming(3500000000u, 3500000000u))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("hostile.pic"), c.bytes);
        const memorypeaks::Peaks p = memorypeaks::of([&] { return !readPicture(path).isNull(); });
        ASSERT_GE(p.residentKb, 0) << "the child did not report";
        std::cout << "[ memory   ] " << c.name << " (" << c.bytes.size() << " bytes): peak resident +"
                  << p.residentKb / 1024 << " MB, peak address space +" << p.addressKb / 1024 << " MB\n";
        EXPECT_FALSE(p.result);
        EXPECT_LT(p.residentKb, 50 * 1024);
        // Nor reserved untouched (the PNG decoder did that, 1.6 GB).
        EXPECT_LT(p.addressKb, 256 * 1024);
    }
}

TEST_F(PictureLimits, AJpegIsJudgedByTheFrameTheDecoderReads)
{
    // The header checks follow a JPEG's markers as libjpeg does (the
    // installed one, tried file by file): a comment or application segment
    // whose length is below 2 is passed right behind its length, restart
    // markers and TEM stand alone, and a second start marker, an end
    // marker before the frame and a frame type it cannot decode end the
    // read at their marker. A header the decoder reads on through is
    // judged by its real frame, before the decoder takes the memory.
    const QByteArray huge = hostile::jpegClaiming(20000, 20000);
    const QByteArray damaged = hostile::jpegClaiming(13000, 13000);
    const auto afterStart = [](const QByteArray &jpeg, const char *bytes, int n) {
        return QByteArray(jpeg).insert(2, QByteArray(bytes, n));
    };
    const Hostile cases[] = {
        {"a comment of length 0 before a frame of 13000 x 13000", afterStart(damaged, "\xFF\xFE\x00\x00", 4),
         Refusal::Damaged},
        {"an application segment of length 1 before it", afterStart(damaged, "\xFF\xE1\x00\x01", 4),
         Refusal::Damaged},
        {"a line count segment before it", afterStart(damaged, "\xFF\xDC\x00\x04\x00\x10", 6), Refusal::Damaged},
        {"a restart marker and TEM before it", afterStart(damaged, "\xFF\xD0\xFF\x01", 4), Refusal::Damaged},
        {"a comment of length 0 before a frame of 20000 x 20000", afterStart(huge, "\xFF\xFE\x00\x00", 4),
         Refusal::TooManyPixels},
        {"a second start marker before it", afterStart(huge, "\xFF\xD8", 2), Refusal::Unreadable},
        {"an end marker before it", afterStart(huge, "\xFF\xD9", 2), Refusal::Unreadable},
        {"a lossless frame of 20000 x 20000", hostile::jpegClaiming(20000, 20000, 0xC3), Refusal::Unreadable},
        {"a hierarchical frame of 20000 x 20000", hostile::jpegClaiming(20000, 20000, 0xC5), Refusal::Unreadable},
    };
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.name);
        Refusal why = Refusal::None;
        EXPECT_TRUE(decodePicture(c.bytes, &why).isNull());
        EXPECT_EQ(why, c.why);
        const QString path = file(QStringLiteral("hostile.jpg"), c.bytes);
        const memorypeaks::Peaks p = memorypeaks::of([&] {
            Refusal r = Refusal::None;
            return readPicture(path, &r).isNull() && r == c.why;
        });
        ASSERT_GE(p.residentKb, 0) << "the child did not report";
        EXPECT_TRUE(p.result);
        EXPECT_LT(p.residentKb, 50 * 1024);
        EXPECT_LT(p.addressKb, 256 * 1024);
        EXPECT_EQ(headerRefusal(path), c.why);
    }
}

TEST_F(PictureLimits, RealLargeAndExtremePicturesStillRead)
{
    // The smallest files their coders make: a flat grey picture as an
    // optimised progressive JPEG (about one bit a block, the floor's own
    // measure) and as a PNG at the strongest compression (close to
    // deflate's best ratio).
    QImage grey(4096, 4096, QImage::Format_Grayscale8);
    grey.fill(128);
    const QByteArray flatJpeg = encoded(grey, "jpeg", true, true, 75);
    QImage flatColour(4096, 4096, QImage::Format_RGB32);
    flatColour.fill(QColor(90, 140, 200));
    const QByteArray flatColourJpeg = encoded(flatColour, "jpeg", true, true, 75);
    const QByteArray flatPng = encoded(grey, "png", false, false, 0);
    QImage rgba64(320, 200, QImage::Format_RGBA64);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            rgba64.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 200), quint16(y * 300), 40000, 65535 - x * 100));
    const QByteArray png16 = encoded(rgba64, "png");
    ASSERT_EQ(png16.at(24), 16) << "a 16-bit PNG";
    const QByteArray panorama = encoded(photoLike(30000, 3000), "jpeg", false, false, 60);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        QSize shown;
    };
    const Case cases[] = {
        {"flat progressive grey JPEG", flatJpeg, QSize(4096, 4096)},
        {"flat progressive colour JPEG", flatColourJpeg, QSize(4096, 4096)},
        {"flat PNG", flatPng, QSize(4096, 4096)},
        {"16-bit PNG", png16, QSize(320, 200)},
        {"panorama", panorama, QSize(30000, 3000)},
        // A camera's panorama stored on its side shows upright.
        {"panorama turned by its EXIF", fixtures::withExifOrientation(panorama, 6), QSize(3000, 30000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::cout << "[ size     ] " << c.name << ": " << c.bytes.size() << " bytes\n";
        Refusal why = Refusal::Unreadable;
        const QImage img = decodePicture(c.bytes, &why);
        EXPECT_EQ(img.size(), c.shown);
        EXPECT_EQ(why, Refusal::None);
    }
    const QImage deep = decodePicture(png16);
    EXPECT_EQ(deep.pixelColor(100, 50).rgba64(), rgba64.pixelColor(100, 50).rgba64()) << "16 bits kept";
}

TEST_F(PictureLimits, A54MegapixelPhotoStillReads)
{
    const QImage shot = photoLike(9000, 6000);
    const QString path = file(QStringLiteral("photo.jpg"), encoded(shot, "jpeg", false, false, 85));
    const memorypeaks::Peaks p = memorypeaks::of([&] {
        const QImage img = readPicture(path);
        return img.size() == QSize(9000, 6000) && qAbs(qRed(img.pixel(4500, 3000)) - qRed(shot.pixel(4500, 3000))) < 16;
    });
    std::cout << "[ memory   ] 9000 x 6000 JPEG (" << QFileInfo(path).size() / 1024 << " kB): peak resident +"
              << p.residentKb / 1024 << " MB\n";
    EXPECT_TRUE(p.result);
    Refusal why = Refusal::Unreadable;
    EXPECT_EQ(readPicture(path, &why).size(), QSize(9000, 6000));
    EXPECT_EQ(why, Refusal::None);
    EXPECT_EQ(headerRefusal(path), Refusal::None);
}

TEST_F(PictureLimits, AFileThatIsNoPictureIsUnreadableAsBefore)
{
    Refusal why = Refusal::None;
    EXPECT_TRUE(decodePicture(QByteArray("no picture at all"), &why).isNull());
    EXPECT_EQ(why, Refusal::Unreadable);
    why = Refusal::None;
    EXPECT_TRUE(readPicture(dir + QStringLiteral("/missing.png"), &why).isNull());
    EXPECT_EQ(why, Refusal::Unreadable);
    // A copy cut short keeps its reason: it cannot be read.
    const QByteArray jpeg = encoded(photoLike(320, 240), "jpeg");
    why = Refusal::None;
    EXPECT_TRUE(decodePicture(jpeg.left(jpeg.size() / 2), &why).isNull());
    EXPECT_EQ(why, Refusal::Unreadable);
}

TEST_F(PictureLimits, PngsAsTheirWritersMakeThemStillRead)
{
    // The chunk walk must not refuse what the real writers make: libpng's
    // many data chunks and text chunks (through Qt), ffmpeg's pixel
    // formats, an animated PNG's frame chunks, and bytes a tool appended
    // after the end chunk.
    QImage photo = photoLike(1500, 1000);
    photo.setText(QStringLiteral("Comment"), QStringLiteral("a text chunk before the data"));
    const QByteArray qtPng = encoded(photo, "png");
    ASSERT_GT(qtPng.size(), 3 * 8192) << "several data chunks";

    struct Case
    {
        const char *name;
        QStringList ffmpegOutput; // the output options of an ffmpeg run; empty: the bytes below
        QByteArray bytes;
        QSize shown;
    };
    const QStringList still{QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-pix_fmt")};
    const Case cases[] = {
        {"Qt's PNG with a text chunk", {}, qtPng, QSize(1500, 1000)},
        {"Qt's PNG with bytes after its end chunk", {}, qtPng + QByteArray("appended by a tool"), QSize(1500, 1000)},
        {"ffmpeg's RGB PNG", still + QStringList{QStringLiteral("rgb24")}, {}, QSize(64, 48)},
        {"ffmpeg's RGBA PNG", still + QStringList{QStringLiteral("rgba")}, {}, QSize(64, 48)},
        {"ffmpeg's 16-bit grey PNG", still + QStringList{QStringLiteral("gray16be")}, {}, QSize(64, 48)},
        {"ffmpeg's palette PNG", still + QStringList{QStringLiteral("pal8")}, {}, QSize(64, 48)},
        {"ffmpeg's animated PNG",
         {QStringLiteral("-frames:v"), QStringLiteral("3"), QStringLiteral("-plays"), QStringLiteral("0"),
          QStringLiteral("-f"), QStringLiteral("apng")},
         {},
         QSize(64, 48)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = dir + QStringLiteral("/real.png");
        if (c.ffmpegOutput.isEmpty()) {
            path = file(QStringLiteral("real.png"), c.bytes);
        } else {
            QFile::remove(path);
            ASSERT_TRUE(fixtures::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                        QStringLiteral("-i"), QStringLiteral("testsrc2=s=64x48:r=5")} +
                                            c.ffmpegOutput + QStringList{path}));
        }
        EXPECT_EQ(headerRefusal(path), Refusal::None);
        Refusal why = Refusal::Unreadable;
        EXPECT_EQ(readPicture(path, &why).size(), c.shown);
        EXPECT_EQ(why, Refusal::None);
    }
}
