// The picture-library calls of the composers: the handle-based effects and
// conversions, and the file-to-file steps.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>

#include <functional>

#include "imaging/picture_effects.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "platform/random_source.h"
#include "support/media_fixtures.h"
#include "imaging/picture_helpers.h"

namespace {

// Each test starts the picture library and gets a fresh folder from fixtures::freshDir; load
// writes a picture into that folder as a PNG and loads it into a library handle, so the effects
// can be called the way the composers call them.
class PictureCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must run before load is used, since every handle comes from the library that this call
        // starts.
        ImageWizardStartUp();
        dir = fixtures::freshDir(QStringLiteral("picture-calls"));
    }
    void TearDown() override
    {
        // Shuts down the library. setSource with an empty function drops any fixed random source a
        // test installed, such as the constant 0.5 in EffectDetails, so later tests do not get it.
        ImageWizardShutDown();
        rng::setSource({});
    }
    // Loads a picture into a handle.
    int load(const QImage &img)
    {
        // The pre-increment gives in1.png, in2.png and so on, so a second load in the same test
        // never overwrites the file behind an earlier handle.
        const QString p = dir + QStringLiteral("/in%1.png").arg(++counter);
        // These are EXPECT rather than ASSERT because the method returns a value; a failed load
        // still returns h, which the library test shows is set to 0 on failure.
        EXPECT_TRUE(img.save(p));
        int h = 0;
        EXPECT_TRUE(LoadImageFromFile(p, h, 0));
        return h;
    }
    // Set in SetUp; every file written by load goes here.
    QString dir;
    int counter = 0;
};

// Blue and yellow bars 8 pixels wide.
QImage bars(int w, int h)
{
    // With a period of 8, columns 0 to 7 are blue and 8 to 15 are yellow, so bars(96, 64) has 12
    // bars and 11 colour changes per row.
    return pics::bars(w, h, 8, qRgb(20, 40, 180), qRgb(230, 200, 40));
}

// Sum of squared horizontal neighbour differences (a blur lowers it).
double edges(const QImage &img)
{
    // Only horizontal differences are summed, because bars change only along x. For bars(96, 64)
    // that is 11 steps per row over 64 rows, each adding the squared grey difference between blue
    // and yellow.
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    double e = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x + 1 < g.width(); ++x) {
            const int d = g.constScanLine(y)[x] - g.constScanLine(y)[x + 1];
            e += d * d;
        }
    return e;
}

} // namespace

TEST_F(PictureCalls, EffectsKeepTheSizeAndActAsNamed)
{
    // One row per library effect: how to call it on a handle, whether it must soften edges, and
    // the colour it must give on a plain grey picture.
    struct Case
    {
        const char *name;
        std::function<bool(int)> call;
        bool blurs;         // lowers the edges of the bars
        QColor flatResult;  // what a plain picture of (90, 90, 90) becomes
    };
    // All three channels are 90, so grey conversion and the blurs must leave it unchanged.
    const QColor grey(90, 90, 90);
    const std::vector<Case> cases{
        {"grey", [](int h) { return ConvertImageToGrayMode(h); }, false, grey},
        {"pencil", [](int h) { return PencilSketch(h, 10, 0); }, false, QColor(255, 255, 255)},
        {"motion", [](int h) { return MotionBlur(h, 35, 50); }, true, grey},
        {"gaussian", [](int h) { return GaussianBlur(h, 100); }, true, grey},
        {"far", [](int h) { return FarBlur(h, 10); }, true, grey},
        {"radial", [](int h) { return RadialBlur(h, 40, 90, 20, 50); }, true, grey},
        {"zoom", [](int h) { return ZoomBlur(h, 20, 80, 20, 50); }, true, grey},
        {"fragment", [](int h) { return Fragment(h, 10, 50, 0); }, true, grey},
        {"exposal", [](int h) { return Exposal(h); }, false, QColor(165, 165, 165)},
        {"find edges", [](int h) { return FindEdges(h); }, false, QColor(255, 255, 255)},
        {"robinson", [](int h) { return EdgeRobinson(h); }, false, QColor(0, 0, 0)},
        {"splash", [](int h) { return Splash(h, 10, 2); }, true, grey},
    };
    const QImage b = bars(96, 64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a fresh handle, because the effect changes the picture behind the
        // handle; the result is then read back through imageOfHandle.
        int h = load(b);
        ASSERT_TRUE(c.call(h));
        const QImage *out = imageOfHandle(h);
        // Checked with ASSERT first, so that edges never compares pictures of different sizes.
        ASSERT_EQ(out->size(), b.size());
        if (c.blurs)
            EXPECT_LT(edges(*out), edges(b) * 0.8);
        // The flat picture is 40 x 30 and is sampled at its centre (20, 15), away from the borders
        // where a blur could pull in outside values.
        int flat = load(pics::filled(40, 30, grey, QImage::Format_RGB32));
        ASSERT_TRUE(c.call(flat));
        EXPECT_TRUE(pics::near(imageOfHandle(flat)->pixelColor(20, 15), c.flatResult, 1))
            << fixtures::colorText(imageOfHandle(flat)->pixelColor(20, 15));
        // 987654 is never handed out by load in these tests, so every effect must refuse it and
        // return false.
        EXPECT_FALSE(c.call(987654)) << "unknown handle";
    }
}

// These tests call the effects namespace directly on QImage values, with no handles, to check
// exact pixel values.
TEST_F(PictureCalls, EffectDetails)
{
    // Grey: one value per pixel, by luminance.
    const QImage g = effects::gray(pics::filled(2, 2, QColor(255, 0, 0), QImage::Format_RGB32));
    // Pure red gives 76, which matches the usual 0.299 red weight: 255 * 0.299 = 76.2, kept as 76.
    EXPECT_EQ(g.pixelColor(0, 0), QColor(76, 76, 76));
    // Over-exposure turns the dark values over.
    const QImage e = effects::exposal(pics::filled(2, 2, QColor(50, 200, 127), QImage::Format_RGB32));
    // Channels below 128 are inverted and the others kept: 50 becomes 205, 127 becomes 128, and
    // 200 stays 200.
    EXPECT_EQ(e.pixelColor(1, 1), QColor(205, 200, 128));
    // Edges: a step from black to white.
    QImage step(20, 10, QImage::Format_RGB32);
    // The picture is black in columns 0 to 9 and white from column 10 on, so the only edge lies
    // between x = 9 and x = 10.
    step.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            step.setPixel(x, y, qRgb(255, 255, 255));
    const QImage fe = effects::findEdges(step), rb = effects::edgeRobinson(step);
    // findEdges marks the edge black and flat areas white, which matches the white result on flat
    // grey in the table above; edgeRobinson does the opposite.
    EXPECT_EQ(fe.pixelColor(10, 5), QColor(0, 0, 0));
    EXPECT_EQ(fe.pixelColor(3, 5), QColor(255, 255, 255));
    EXPECT_EQ(rb.pixelColor(10, 5), QColor(255, 255, 255));
    EXPECT_EQ(rb.pixelColor(16, 5), QColor(0, 0, 0));
    // Fragment: one dot becomes four, `distance` away, each a quarter.
    QImage dot(41, 41, QImage::Format_RGB32);
    dot.fill(Qt::black);
    dot.setPixel(20, 20, qRgb(200, 200, 200));
    // The dot is 200, so each of the four copies 10 pixels up, down, left and right carries 200 /
    // 4 = 50, and the dot's own place is left black.
    const QImage fr = effects::fragment(dot, 10, 100, 0);
    for (QPoint p : {QPoint(10, 20), QPoint(30, 20), QPoint(20, 10), QPoint(20, 30)})
        EXPECT_EQ(fr.pixelColor(p).red(), 50) << p.x() << "," << p.y();
    EXPECT_EQ(fr.pixelColor(20, 20).red(), 0);
    // Splash takes its places from the program-wide random numbers: at 0.5
    // every pixel stays where it is.
    rng::setSource([] { return 0.5; });
    const QImage b = bars(32, 8);
    // QImage equality compares pixels, so the result must match the bars exactly.
    EXPECT_EQ(effects::splash(b, 10, 0), b);
    // The alpha channel is kept.
    QImage alpha = pics::filled(8, 8, QColor(10, 20, 30, 77));
    EXPECT_EQ(effects::gaussianBlur(alpha, 50).pixelColor(4, 4).alpha(), 77);
    EXPECT_EQ(effects::motionBlur(alpha, 10, 5).pixelColor(4, 4).alpha(), 77);
}

TEST_F(PictureCalls, ResampleSaveAndDraw)
{
    int h = load(bars(64, 48));
    // The picture goes from 64 x 48 to 33 x 17; the aspect ratio is not kept.
    ASSERT_TRUE(ResampleImage(h, 33, 17, 1));
    EXPECT_EQ(imageOfHandle(h)->size(), QSize(33, 17));
    // A zero width is refused, and the picture stays 33 x 17, as the read-back of the saved BMP
    // shows.
    EXPECT_FALSE(ResampleImage(h, 0, 17, 1));
    const QString bmp = dir + QStringLiteral("/Back.bmp");
    ASSERT_TRUE(SaveImageToBmpFile(h, bmp, 0, 0, -1));
    EXPECT_EQ(pics::formatOf(bmp), "bmp");
    EXPECT_EQ(pics::readBack(bmp).size(), QSize(33, 17));
    int none = 0;
    // Handle 0 is refused, and the BMP written two lines earlier must be gone, so a failed save
    // leaves no older file behind.
    EXPECT_FALSE(SaveImageToBmpFile(none, bmp, 0, 0, -1));
    EXPECT_FALSE(QFileInfo::exists(bmp)) << "no stale picture";

    int src = load(bars(64, 48));
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    // The left bar (8 x 48) stretched into (10, 10, 16, 96).
    ASSERT_TRUE(DrawImageToHdc(src, &target, 10, 10, 16, 80, 0, 0, 8, 48, 1));
    EXPECT_EQ(target.pixelColor(18, 50), QColor(20, 40, 180));
    EXPECT_EQ(target.pixelColor(30, 50), QColor(Qt::white));
    // A null target is refused.
    EXPECT_FALSE(DrawImageToHdc(src, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 1));
}

TEST_F(PictureCalls, ZoomPicGivesExactSizesInTheNamedFormat)
{
    const QString src = dir + QStringLiteral("/src.png");
    ASSERT_TRUE(bars(120, 80).save(src));
    struct Case
    {
        const char *name;
        const char *format;
    };
    // The output format follows the file suffix; an unknown suffix such as .dat falls back to PNG.
    for (const Case &c : {Case{"z.bmp", "bmp"}, Case{"z.jpg", "jpeg"}, Case{"z.png", "png"}, Case{"z.dat", "png"}}) {
        const QString out = dir + u'/' + QString::fromLatin1(c.name);
        // 37 x 91 from a 120 x 80 source: the exact size asked for is produced, with no aspect
        // ratio kept.
        ASSERT_TRUE(ZoomPic(src, out, 37, 91)) << c.name;
        EXPECT_EQ(pics::formatOf(out), QByteArray(c.format)) << c.name;
        EXPECT_EQ(pics::readBack(out).size(), QSize(37, 91)) << c.name;
    }
    // Over its own source.
    ASSERT_TRUE(ZoomPic(src, src, 12, 8));
    EXPECT_EQ(pics::readBack(src).size(), QSize(12, 8));
    // A source that cannot be read: no output, nothing stale.
    const QString out = dir + QStringLiteral("/z.bmp");
    // z.bmp was written by the loop above, so this also checks that a failed call removes an
    // earlier output.
    EXPECT_FALSE(ZoomPic(dir + QStringLiteral("/none.jpg"), out, 10, 10));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(PictureCalls, BmpToJpgWritesJpegWhateverTheName)
{
    const QString src = dir + QStringLiteral("/PreToum.bmp");
    // The source is written as real BMP bytes through pictureio::encodePicture under a .bmp name.
    ASSERT_TRUE(pics::writeBytes(src, pictureio::encodePicture(bars(64, 48), pictureio::Bmp, 0)));
    const QString png = dir + QStringLiteral("/PreToum.png");
    ASSERT_TRUE(BmpToJpg(src, png, 88, 0));
    // The output is JPEG even though the file is named .png.
    EXPECT_EQ(pics::formatOf(png), "jpeg");
    const QString low = dir + QStringLiteral("/low.jpg"), high = dir + QStringLiteral("/high.jpg");
    ASSERT_TRUE(BmpToJpg(src, low, 20, 0));
    ASSERT_TRUE(BmpToJpg(src, high, 98, 0));
    // The third argument is the JPEG quality: quality 20 must give a smaller file than quality 98
    // for the same picture.
    EXPECT_LT(QFileInfo(low).size(), QFileInfo(high).size());
    // A PNG source with transparency converts too.
    const QString alpha = dir + QStringLiteral("/a.png");
    ASSERT_TRUE(pics::gradient(20, 10, true).save(alpha));
    ASSERT_TRUE(BmpToJpg(alpha, dir + QStringLiteral("/a.jpg"), 90, 0));
}

TEST_F(PictureCalls, DrawPicZoneCutsTheNamedPart)
{
    const QString src = dir + QStringLiteral("/TmpMe3.png");
    const QImage picture = pics::gradient(100, 60);
    ASSERT_TRUE(picture.save(src));
    const QString out = dir + QStringLiteral("/zone.png");
    // The arguments are x 10, y 5, width 50, height 40, so the part's corners map to (10, 5) and
    // (10 + 49, 5 + 39) = (59, 44) of the picture.
    ASSERT_TRUE(DrawPicZone(src, out, 10, 5, 50, 40, 90));
    // Converted to RGB32 so that pixel() values compare directly with the RGB32 gradient.
    const QImage part = pics::readBack(out).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(part.size(), QSize(50, 40));
    EXPECT_EQ(part.pixel(0, 0), picture.pixel(10, 5));
    EXPECT_EQ(part.pixel(49, 39), picture.pixel(59, 44));
    // In place, as the blend batch does, and beyond the picture's edge.
    ASSERT_TRUE(DrawPicZone(src, src, 80, 50, 30, 20, 90));
    const QImage edge = pics::readBack(src).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(edge.size(), QSize(30, 20));
    EXPECT_EQ(edge.pixel(0, 0), picture.pixel(80, 50));
    EXPECT_EQ(qAlpha(edge.pixel(25, 15)), 0);
    // A PNG input cut to a .jpg name gives JPEG, so the format follows the output name here as
    // well.
    ASSERT_TRUE(DrawPicZone(out, dir + QStringLiteral("/zone.jpg"), 0, 0, 10, 10, 90));
    EXPECT_EQ(pics::formatOf(dir + QStringLiteral("/zone.jpg")), "jpeg");
}

TEST_F(PictureCalls, PicsOverLayerWeighsByTheOverlaysAlphaAndB)
{
    const QString back = dir + QStringLiteral("/back.png");
    // A black background means the result at any covered pixel is simply the overlay colour times
    // its share.
    ASSERT_TRUE(pics::filled(40, 30, QColor(0, 0, 0), QImage::Format_RGB32).save(back));
    const QString opaque = dir + QStringLiteral("/For.bmp");
    ASSERT_TRUE(pics::writeBytes(
        opaque, pictureio::encodePicture(pics::filled(10, 10, QColor(200, 100, 50), QImage::Format_RGB32),
                                         pictureio::Bmp, 0)));
    const QString half = dir + QStringLiteral("/For.png");
    ASSERT_TRUE(pics::filled(10, 10, QColor(200, 100, 50, 128)).save(half));

    struct Case
    {
        const char *name;
        int a, b;
        double opaqueShare, halfShare; // of the overlay in the result
    };
    // The expected share is b as a percentage times the overlay's alpha / 255. For example, b = 70
    // on alpha 128 gives 0.7 * 128 / 255 ≈ 0.351, so red is 200 * 0.351 ≈ 70. Negative b gives
    // nothing, and b = 300 is expected to give the overlay in full even where its alpha is 128.
    const Case cases[] = {
        {"frame or PNG as it is", 0, 100, 1.0, 128 / 255.0},
        {"nothing", 100, 0, 0.0, 0.0},
        {"transparency 30", 30, 70, 0.7, 0.7 * 128 / 255.0},
        {"out of range", 150, -50, 0.0, 0.0},
        {"TTouM 99 leaves 1 %", 99, 1, 0.01, 0.01 * 128 / 255.0},
        {"above 100 is opaque", 0, 300, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool alpha : {false, true}) {
            const QString out = dir + QStringLiteral("/Back.bmp");
            // The overlay is placed at (5, 5) and covers 5 to 14 on both axes. (8, 8) lies inside
            // it, while (2, 2) and (15, 15) lie outside.
            ASSERT_TRUE(PicsOverLayer(back, alpha ? half : opaque, out, 5, 5, c.a, c.b));
            const QImage img = pics::readBack(out);
            ASSERT_EQ(img.size(), QSize(40, 30));
            const double s = alpha ? c.halfShare : c.opaqueShare;
            // Each channel is rounded, and the check below allows 1 of error for the blend's own
            // rounding.
            const QColor want(int(std::lround(200 * s)), int(std::lround(100 * s)), int(std::lround(50 * s)));
            EXPECT_TRUE(pics::near(img.pixelColor(8, 8), want, 1))
                << (alpha ? "alpha " : "opaque ") << fixtures::colorText(img.pixelColor(8, 8));
            EXPECT_EQ(img.pixelColor(2, 2), QColor(0, 0, 0)) << "outside the overlay";
            EXPECT_EQ(img.pixelColor(15, 15), QColor(0, 0, 0));
        }
    }
}

TEST_F(PictureCalls, PicsOverLayerOntoItselfAndPartlyOutside)
{
    const QString canvas = dir + QStringLiteral("/Convas.jpg");
    ASSERT_TRUE(pics::filled(30, 20, QColor(255, 255, 255), QImage::Format_RGB32).save(canvas, "JPEG", 100));
    const QString cell = dir + QStringLiteral("/For.bmp");
    ASSERT_TRUE(pics::writeBytes(
        cell, pictureio::encodePicture(pics::filled(10, 10, QColor(0, 0, 255), QImage::Format_RGB32),
                                       pictureio::Bmp, 0)));
    // At (25, -5) the 10 x 10 cell covers only x 25 to 29 and y 0 to 4 of the 30 x 20 canvas. The
    // output is the canvas itself and must stay JPEG; the tolerance of 12 allows for JPEG loss.
    ASSERT_TRUE(PicsOverLayer(canvas, cell, canvas, 25, -5, 0, 100));
    EXPECT_EQ(pics::formatOf(canvas), "jpeg");
    const QImage img = pics::readBack(canvas);
    ASSERT_EQ(img.size(), QSize(30, 20));
    EXPECT_TRUE(pics::near(img.pixelColor(27, 2), QColor(0, 0, 255), 12));
    EXPECT_TRUE(pics::near(img.pixelColor(20, 10), QColor(255, 255, 255), 12));

    // An overlay that cannot be read: nothing written, the canvas (an
    // input) kept; a separate older output is removed.
    const QByteArray before = pics::fileBytes(canvas);
    EXPECT_FALSE(PicsOverLayer(canvas, dir + QStringLiteral("/none.png"), canvas, 0, 0, 0, 100));
    // When the output is the canvas, a failed overlay leaves the canvas unchanged byte for byte.
    EXPECT_EQ(pics::fileBytes(canvas), before);
    const QString other = dir + QStringLiteral("/Pre.jpg");
    ASSERT_TRUE(pics::writeBytes(other, "old"));
    EXPECT_FALSE(PicsOverLayer(canvas, dir + QStringLiteral("/none.png"), other, 0, 0, 0, 100));
    // A different output file that existed before the call is removed when the call fails.
    EXPECT_FALSE(QFileInfo::exists(other));
}
