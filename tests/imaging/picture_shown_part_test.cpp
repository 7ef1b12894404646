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
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

// The part of picture `p` on a frame of size `f`, and the part file, as the
// whole read `whole` (refused for `reader`) has them: the same verdict and
// reason, the whole read's corner, and a part file only for a picture that
// reaches beyond the frame.
void expectThePartOfTheWholeRead(const QString &p, const QString &partFile, QSize f, const QImage &whole,
                                 pictureio::Refusal reader)
{
    SCOPED_TRACE("on " + std::to_string(f.width()) + "x" + std::to_string(f.height()));
    pictureio::Refusal why = whole.isNull() ? pictureio::Refusal::None : pictureio::Refusal::Unreadable;
    const QImage part = shownpart::readShownPart(p, f.width(), f.height(), &why);
    EXPECT_EQ(why, reader);
    EXPECT_EQ(part.isNull(), whole.isNull());
    const QImage want = corner(whole, f.width(), f.height());
    if (!whole.isNull() && !part.isNull())
        EXPECT_TRUE(part == want);
    ASSERT_TRUE(pics::writeBytes(partFile, "stale"));
    const bool beyond = !whole.isNull() && want.size() != whole.size();
    EXPECT_EQ(shownpart::shownPartFile(p, partFile, f.width(), f.height()).toStdString(),
              (beyond ? partFile : p).toStdString());
    EXPECT_EQ(QFileInfo::exists(partFile), beyond);
}

QByteArray jpegBytes(const QImage &img, bool progressive)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter writer(&b, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(img) ? bytes : QByteArray();
}

// A JPEG's segments up to its first scan, walked by their lengths: where
// the first segment with `marker` starts, and where the coded data of the
// first scan starts (`marker` 0xDA gives the scan header's start).
struct JpegLayout
{
    qsizetype segment = -1, length = 0, scanData = -1;
};

JpegLayout jpegLayout(const QByteArray &jpeg, uchar marker)
{
    JpegLayout at;
    qsizetype i = 2;
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        const uchar m = uchar(jpeg[i + 1]);
        const qsizetype length = (qsizetype(uchar(jpeg[i + 2])) << 8) | uchar(jpeg[i + 3]);
        if (m == marker && at.segment < 0) {
            at.segment = i;
            at.length = 2 + length;
        }
        i += 2 + length;
        if (m == 0xDA) {
            at.scanData = i;
            break;
        }
    }
    return at;
}

QByteArray segmentOf(const QByteArray &jpeg, uchar marker)
{
    const JpegLayout at = jpegLayout(jpeg, marker);
    return at.segment < 0 ? QByteArray() : jpeg.mid(at.segment, at.length);
}

// A comment segment holding `body`.
QByteArray comment(const QByteArray &body)
{
    const qsizetype length = body.size() + 2;
    return QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// Where a JPEG's first frame header starts, baseline or progressive.
qsizetype frameAt(const QByteArray &jpeg)
{
    const qsizetype baseline = jpegLayout(jpeg, 0xC0).segment;
    return baseline >= 0 ? baseline : jpegLayout(jpeg, 0xC2).segment;
}

// The first frame header of `jpeg` under `marker`, claiming `size`.
QByteArray frameHeaderAs(const QByteArray &jpeg, uchar marker, QSize size)
{
    const qsizetype at = frameAt(jpeg);
    if (at < 0)
        return {};
    QByteArray frame = jpeg.mid(at, 2 + ((qsizetype(uchar(jpeg[at + 2])) << 8) | uchar(jpeg[at + 3])));
    frame[1] = char(marker);
    qToBigEndian(quint16(size.height()), frame.data() + 5);
    qToBigEndian(quint16(size.width()), frame.data() + 7);
    return frame;
}

// Where damage is put in a JPEG of one scan: in front of its end marker,
// below every row of the picture, or at the start of the scan's coded
// data, where the decoder stops and fills every row with grey.
enum class Place { BeforeTheEnd, IntoTheScan };

QByteArray inserted(const QByteArray &jpeg, const QByteArray &damage, Place place)
{
    QByteArray bytes = jpeg;
    if (place == Place::BeforeTheEnd)
        return bytes.insert(bytes.size() - 2, damage);
    const qsizetype data = jpegLayout(jpeg, 0xDA).scanData;
    return data < 0 ? QByteArray() : bytes.insert(data, damage);
}

// A download cut inside the scan and begun again: the copy up to
// `percent` of the coded data (at least its first byte), then the whole
// file once more.
QByteArray restartedDownload(const QByteArray &jpeg, int percent)
{
    const qsizetype data = jpegLayout(jpeg, 0xDA).scanData;
    if (data < 0)
        return {};
    const qsizetype cut = data + std::max<qsizetype>(1, (jpeg.size() - 2 - data) * percent / 100);
    return jpeg.left(cut) + jpeg;
}

// A GIF of `frame` laid at `at` on a logical screen of `screen` (a side of
// 0: the screen gives none), with `before` in front of the frame's image
// descriptor.
QByteArray gifOnScreen(const QImage &frame, QSize screen, QPoint at, const QByteArray &before = {})
{
    QByteArray gif = pictureio::encodePicture(frame, pictureio::Gif, 0);
    if (gif.size() < 13)
        return {};
    gif.replace(6, 4, hostile::le16(quint16(screen.width())) + hostile::le16(quint16(screen.height())));
    const uchar flags = uchar(gif[10]);
    qsizetype i = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    while (i < gif.size() && gif[i] == '!') {
        i += 2;
        while (i < gif.size() && gif[i] != 0)
            i += 1 + uchar(gif[i]);
        ++i;
    }
    if (i + 10 > gif.size() || gif[i] != ',')
        return {};
    gif.replace(i + 1, 4, hostile::le16(quint16(at.x())) + hostile::le16(quint16(at.y())));
    return gif.insert(i, before);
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
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(busy(300, 200).save(&b, "PNG"));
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
        // A PNG whose text chunk claims more bytes than the file has, before
        // its picture and after it, and a PNG cut short.
        {"lying-chunk.png", hostile::pngWithTextClaiming2GiB(false), pictureio::Refusal::Damaged},
        {"lying-chunk-after.png", hostile::pngWithTextClaiming2GiB(true), pictureio::Refusal::Damaged},
        {"cut.png", png.left(png.size() * 3 / 4), pictureio::Refusal::Damaged},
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
        // Read again, after the part: no decoded picture kept from the
        // first reads stands in for a refusal.
        reader = pictureio::Refusal::None;
        EXPECT_TRUE(pictureio::readPicture(p, &reader).isNull());
        EXPECT_EQ(reader, c.why);
        // The steps after it get the picture itself, and judge it.
        const QString part = dir + QStringLiteral("/part.png");
        ASSERT_TRUE(pics::writeBytes(part, "stale"));
        EXPECT_EQ(shownpart::shownPartFile(p, part, 64, 48), p);
        EXPECT_FALSE(QFileInfo::exists(part));
    }
}

TEST(ShownPart, JudgesTheWholeStreamAsTheReaderDoes)
{
    // The reader refuses a JPEG for what its stream holds anywhere up to
    // its end marker; a decode that stops at the part's last row meets
    // none of what lies below it, and damage at the start of the scan only
    // greys the part's rows on the way (the decoder stops at the marker
    // and acts on it at the end).
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-stream"));
    const QString p = dir + QStringLiteral("/photo.jpg");
    const QString partFile = dir + QStringLiteral("/part.png");
    const QImage shown = busy(37, 23);
    struct Base
    {
        const char *name;
        int orientation;
        bool progressive;
    };
    // Stored as shown (the part at the top of the stored rows), on its
    // side both ways (the part at the bottom, or at the top's far end),
    // and progressive (its scans are all read before the first row).
    const Base bases[] = {{"upright", 0, false}, {"o6", 6, false}, {"o8", 8, false}, {"progressive", 0, true}};
    const QSize frames[] = {{13, 9}, {37, 9}, {13, 23}, {64, 48}};
    for (const Base &base : bases) {
        const QByteArray jpeg =
            fixtures::withExifOrientation(jpegBytes(fixtures::storedForOrientation(shown, base.orientation),
                                                    base.progressive),
                                          base.orientation);
        ASSERT_FALSE(jpeg.isEmpty());
        QByteArray frameHeader = segmentOf(jpeg, base.progressive ? 0xC2 : 0xC0);
        ASSERT_FALSE(frameHeader.isEmpty());
        QByteArray lossless = frameHeader;
        lossless[1] = char(0xC3);
        struct Damage
        {
            const char *name;
            QByteArray bytes;
            // What the reader makes of it in a file of one scan.
            bool refused;
        };
        const Damage damages[] = {
            {"a second frame header", frameHeader, true},
            {"a lossless frame header", lossless, true},
            {"a Huffman table segment of length 1", QByteArray("\xFF\xC4\x00\x01", 4), true},
            {"a second start of image", QByteArray("\xFF\xD8", 2), true},
            {"a Huffman table of 4080 codes", QByteArray("\xFF\xC4\x00\x13\x00", 5) + QByteArray(16, char(0xFF)),
             true},
            {"an unknown marker", QByteArray("\xFF\xF0\x00\x04\x00\x00", 6), true},
            {"a second scan", segmentOf(jpeg, 0xDA), true},
            {"a quantisation table numbered 5", QByteArray("\xFF\xDB\x00\x43\x05", 5) + QByteArray(64, '\x01'),
             true},
            {"a comment", QByteArray("\xFF\xFE\x00\x05hey", 7), false},
        };
        struct Variant
        {
            std::string name;
            QByteArray bytes;
            bool refused;
        };
        std::vector<Variant> variants{{"as it is", jpeg, false}};
        for (const Damage &d : damages) {
            variants.push_back({std::string(d.name) + " before the end", inserted(jpeg, d.bytes, Place::BeforeTheEnd),
                                d.refused});
            variants.push_back({std::string(d.name) + " into the scan", inserted(jpeg, d.bytes, Place::IntoTheScan),
                                d.refused});
        }
        // Cut above the part's first stored row and below its last.
        variants.push_back({"download begun again after the scan's first byte", restartedDownload(jpeg, 0), true});
        variants.push_back({"download begun again after 90% of the scan", restartedDownload(jpeg, 90), true});

        for (const Variant &v : variants) {
            SCOPED_TRACE(std::string(base.name) + ", " + v.name);
            ASSERT_FALSE(v.bytes.isEmpty());
            ASSERT_TRUE(pics::writeBytes(p, v.bytes));
            pictureio::Refusal reader = pictureio::Refusal::None;
            const QImage whole = pictureio::readPicture(p, &reader);
            if (!base.progressive)
                ASSERT_EQ(whole.isNull(), v.refused);
            for (const QSize &f : frames)
                expectThePartOfTheWholeRead(p, partFile, f, whole, reader);
        }
    }
}

TEST(ShownPart, BytesBeforeAMarkerAreSkippedAsTheDecoderSkipsThem)
{
    // libjpeg skips whatever stands before a marker's FF, FF fill bytes and
    // an FF followed by 00, with no more than a warning, and reads on. A
    // walk that took such bytes for a segment and its length landed inside
    // a comment, on a frame header the decoder never reads: the shown part
    // then passed streams the whole read refuses (a progressive frame
    // needs no look at the rest), the header checks judged a small frame
    // in front of one of gigabytes and refused a photo for a huge one in
    // its comment, and a copy cut short passed the cut check. Each file
    // here is read with the stray bytes as it is without them, by both
    // readers, with the same reason, the same pixels and, where its header
    // is refused, without taking pixel memory.
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-stray"));
    const QString p = dir + QStringLiteral("/stray.jpg");
    const QString partFile = dir + QStringLiteral("/part.png");
    using pictureio::Refusal;
    const QImage shown = busy(67, 45);
    const QByteArray photo = jpegBytes(shown, false);
    ASSERT_FALSE(photo.isEmpty());
    const QByteArray progressiveFrame = comment(frameHeaderAs(photo, 0xC2, {67, 45}));
    const QByteArray baselineFrame = comment(frameHeaderAs(photo, 0xC0, {67, 45}));

    struct Base
    {
        std::string name;
        QByteArray jpeg;
        // Goes in right behind the stray bytes.
        QByteArray comment;
        Refusal why;
    };
    std::vector<Base> bases{
        {"a photo", photo, {}, Refusal::None},
        {"a photo with a progressive frame header in a comment", photo, progressiveFrame, Refusal::None},
        {"a progressive photo with a baseline frame header in a comment", jpegBytes(shown, true), baselineFrame,
         Refusal::None},
        {"a photo with a frame header of 60000 x 60000 in a comment", photo,
         comment(frameHeaderAs(photo, 0xC0, {60000, 60000})), Refusal::None},
        {"a frame of 65500 x 65500 without its scan data", hostile::jpegClaiming(65500, 65500), baselineFrame,
         Refusal::TooManyPixels},
        {"a frame of 13000 x 13000 without its scan data", hostile::jpegClaiming(13000, 13000), baselineFrame,
         Refusal::Damaged},
    };
    const QByteArray bigger = jpegBytes(busy(160, 120), false);
    const qsizetype cut = bigger.size() * 3 / 4;
    ASSERT_LT(jpegLayout(bigger, 0xDA).scanData, cut) << "cut inside the scan";
    bases.push_back({"a photo cut inside its scan", bigger.left(cut), {}, Refusal::Unreadable});
    for (int o : {1, 2, 5, 8}) {
        const QByteArray oriented =
            fixtures::withExifOrientation(jpegBytes(fixtures::storedForOrientation(shown, o), false), o);
        const QByteArray frame = segmentOf(oriented, 0xC0);
        ASSERT_FALSE(frame.isEmpty());
        QByteArray arithmetic = frame;
        arithmetic[1] = char(0xC9);
        const std::string name = "a photo stored for orientation " + std::to_string(o);
        bases.push_back({name, oriented, progressiveFrame, Refusal::None});
        bases.push_back({name + " with a second frame header before its end",
                         inserted(oriented, frame, Place::BeforeTheEnd), progressiveFrame, Refusal::Unreadable});
        bases.push_back({name + " with an arithmetic-coded frame header before its end",
                         inserted(oriented, arithmetic, Place::BeforeTheEnd), progressiveFrame, Refusal::Unreadable});
        bases.push_back({name + " with a Huffman table of length 1 before its end",
                         inserted(oriented, QByteArray("\xFF\xC4\x00\x01", 4), Place::BeforeTheEnd),
                         progressiveFrame, Refusal::Unreadable});
        bases.push_back({name + " begun again after 90% of its scan", restartedDownload(oriented, 90),
                         progressiveFrame, Refusal::Unreadable});
    }
    // A stuffed zero whose next two bytes a walk by lengths took for a
    // length reaching just past the comment's own header; bytes without an
    // FF; fill; all of them together.
    const std::pair<const char *, QByteArray> strays[] = {
        {"FF 00 00 06", QByteArray("\xFF\x00\x00\x06", 4)},
        {"bytes without an FF", QByteArray("\x00\x11\x22\x33\x44", 5)},
        {"FF fill bytes", QByteArray("\xFF\xFF\xFF", 3)},
        {"fill, FF 00 and other bytes", QByteArray("\xFF\xFF\x00\x12\xFF\x00\x7F", 7)},
    };
    const QSize frames[] = {{20, 10}, {45, 20}, {1280, 720}};

    for (const Base &base : bases) {
        ASSERT_FALSE(base.jpeg.isEmpty()) << base.name;
        const bool headerRefused = base.why == Refusal::TooManyPixels || base.why == Refusal::Damaged;
        const std::pair<const char *, qsizetype> places[] = {
            {"after the start marker", 2},
            {"before the frame header", frameAt(base.jpeg)},
            {"before the scan header", jpegLayout(base.jpeg, 0xDA).segment},
        };
        for (const auto &[place, at] : places) {
            SCOPED_TRACE(base.name + ", " + place);
            ASSERT_GE(at, 2);
            // The same file without the stray bytes: what the reader has
            // always made of it.
            ASSERT_TRUE(pics::writeBytes(p, QByteArray(base.jpeg).insert(at, base.comment)));
            Refusal clean = Refusal::None;
            const QImage cleanWhole = pictureio::readPicture(p, &clean);
            ASSERT_EQ(clean, base.why);

            for (const auto &[strayName, stray] : strays) {
                SCOPED_TRACE(strayName);
                const QByteArray bytes = QByteArray(base.jpeg).insert(at, stray + base.comment);
                ASSERT_TRUE(pics::writeBytes(p, bytes));
                Refusal reader = Refusal::None;
                const QImage whole = pictureio::readPicture(p, &reader);
                EXPECT_EQ(reader, base.why);
                EXPECT_TRUE(whole == cleanWhole);
                Refusal fromBytes = Refusal::None;
                EXPECT_TRUE(pictureio::decodePicture(bytes, &fromBytes) == whole);
                EXPECT_EQ(fromBytes, reader);
                EXPECT_EQ(pictureio::headerRefusal(p), headerRefused ? base.why : Refusal::None);
                if (!whole.isNull() || headerRefused)
                    EXPECT_EQ(shownpart::shownSize(p), whole.isNull() ? QSize() : whole.size());
                for (const QSize &f : frames)
                    expectThePartOfTheWholeRead(p, partFile, f, whole, reader);
                if (!headerRefused)
                    continue;
                // Refused before the decoder takes the picture's memory, as
                // without the stray bytes: by the whole read, by the part
                // of a 720p frame and by the size the part is cut at.
                const std::pair<const char *, std::function<bool()>> steps[] = {
                    {"the whole read", [&] { return pictureio::readPicture(p).isNull(); }},
                    {"the part", [&] { return shownpart::readShownPart(p, 1280, 720).isNull(); }},
                    {"the shown size", [&] { return !shownpart::shownSize(p).isValid(); }},
                };
                for (const auto &[stepName, step] : steps) {
                    SCOPED_TRACE(stepName);
                    const memorypeaks::Peaks peaks = memorypeaks::of(step);
                    if (peaks.residentKb < 0) {
                        ADD_FAILURE() << "the child did not report";
                        continue;
                    }
                    EXPECT_TRUE(peaks.result);
                    EXPECT_LT(peaks.residentKb, 50 * 1024);
                    EXPECT_LT(peaks.addressKb, 256 * 1024);
                }
            }
        }
    }
}

TEST(ShownPart, GivesNoSizeForAPictureTheReaderRefusesForItsHeader)
{
    // Without taking what the header claims: asked for the size of such a
    // PNG, the PNG reader takes the 2 GB its text chunk claims.
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-size-refused"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"PNG whose text chunk before its data claims 2^31-1 bytes", hostile::pngWithTextClaiming2GiB(false)},
        {"PNG whose text chunk after its data claims 2^31-1 bytes", hostile::pngWithTextClaiming2GiB(true)},
        {"69-byte PNG of 20000 x 20000", hostile::pngClaiming(20000, 20000)},
        {"JPEG of 60000 x 60000", hostile::jpegClaiming(60000, 60000)},
        {"BMP of 2^31 bytes", hostile::bmpHeaderOf2GiB()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir + QStringLiteral("/hostile.pic");
        ASSERT_TRUE(pics::writeBytes(p, c.bytes));
        ASSERT_NE(pictureio::headerRefusal(p), pictureio::Refusal::None);
        const memorypeaks::Peaks peaks = memorypeaks::of([&] { return !shownpart::shownSize(p).isValid(); });
        ASSERT_GE(peaks.residentKb, 0) << "the child did not report";
        EXPECT_TRUE(peaks.result);
        EXPECT_LT(peaks.residentKb, 50 * 1024);
        EXPECT_LT(peaks.addressKb, 256 * 1024);
    }
}

TEST(ShownPart, AGifIsCutAtTheSizeTheReaderLaysItOutAt)
{
    // The decoder lays a GIF's first frame on its logical screen, and the
    // picture is the screen: a frame on a far taller screen reaches beyond
    // a frame it would fit into alone.
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-gif"));
    const QString p = dir + QStringLiteral("/laid.gif");
    const QString partFile = dir + QStringLiteral("/part.png");
    const QImage frame = busy(37, 23);
    // A comment and a looping block, and a control extension whose first
    // block is empty (the decoder reads one more block after it).
    const QByteArray comment = QByteArray("!\xFE\x03hey", 6) + '\0';
    const QByteArray looping = QByteArray("!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00", 18) + '\0';
    const QByteArray emptyControl = QByteArray("!\xF9\x00", 3) + '\0';
    struct Case
    {
        const char *name;
        QSize screen;
        QPoint at;
        QByteArray before;
    };
    const Case cases[] = {
        {"a 37 x 4000 screen", {37, 4000}, {0, 0}, {}},
        {"a 4000 x 23 screen", {4000, 23}, {0, 0}, {}},
        {"a 10 x 60000 screen", {10, 60000}, {0, 0}, {}},
        {"a screen of the frame's size", {37, 23}, {0, 0}, {}},
        {"a screen smaller than the frame", {20, 10}, {0, 0}, {}},
        {"no screen, the frame at 30, 40", {0, 0}, {30, 40}, {}},
        {"no screen width, 4000 high", {0, 4000}, {5, 0}, {}},
        {"a 37 x 4000 screen behind extensions", {37, 4000}, {0, 0}, comment + looping},
        {"a 37 x 4000 screen behind an empty control extension", {37, 4000}, {0, 0}, emptyControl},
        {"a 37 x 4000 screen, the frame at 10, 3000", {37, 4000}, {10, 3000}, {}},
    };
    const QSize frames[] = {{64, 48}, {13, 9}, {8000, 8000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray gif = gifOnScreen(frame, c.screen, c.at, c.before);
        ASSERT_FALSE(gif.isEmpty());
        ASSERT_TRUE(pics::writeBytes(p, gif));
        const QImage whole = pictureio::readPicture(p);
        ASSERT_FALSE(whole.isNull());
        EXPECT_EQ(shownpart::shownSize(p), whole.size());
        for (const QSize &f : frames) {
            SCOPED_TRACE("on " + std::to_string(f.width()) + "x" + std::to_string(f.height()));
            const QImage want = corner(whole, f.width(), f.height());
            EXPECT_TRUE(shownpart::readShownPart(p, f.width(), f.height()) == want);
            ASSERT_TRUE(pics::writeBytes(partFile, "stale"));
            const bool beyond = want.size() != whole.size();
            EXPECT_EQ(shownpart::shownPartFile(p, partFile, f.width(), f.height()).toStdString(),
                      (beyond ? partFile : p).toStdString());
            if (beyond)
                EXPECT_EQ(pictureio::readPicture(partFile).size(), want.size());
            else
                EXPECT_FALSE(QFileInfo::exists(partFile));
        }
    }
}

TEST(ShownPart, APhotosPartTakesThePartsMemoryNotThePhotos)
{
    // A 4000 x 3000 photo is 48 MB decoded; its 640 x 360 corner, under 1.
    // Stored on its side (orientation 6), the corner lies at the bottom of
    // the stored rows. Bytes between its start marker and the next one,
    // which the decoder skips, change nothing.
    const QString dir = fixtures::freshDir(QStringLiteral("shown-part-memory"));
    const QImage shown = fixtures::quartersPicture(4000, 3000);
    for (const auto &[o, stray] : {std::pair{1, QByteArray()}, std::pair{6, QByteArray()},
                                   std::pair{1, QByteArray("\x00\x11\x22\x33", 4)}}) {
        SCOPED_TRACE(std::to_string(o) + (stray.isEmpty() ? "" : " with stray bytes"));
        const QString p = orientedJpeg(dir, QStringLiteral("big o%1").arg(o), shown, o);
        ASSERT_FALSE(p.isEmpty());
        ASSERT_TRUE(pics::writeBytes(p, pics::fileBytes(p).insert(2, stray)));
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
