/*
 * Checks `Cimage`, a 24-bit pixel buffer stored blue-green-red with 4-byte-aligned rows, through
 * creation, copying, disposal, loading, saving and nearest-pixel drawing. It also checks the
 * `IM_TiltShift` blur on raw buffers, the `tiltShiftPlace` placement arithmetic and the `FJB()`
 * form's `JBImgHandle`, which loads, blurs and saves or draws in one call. The `FJB()` form and
 * the write-failure injection persist between tests, so the fixture resets both after each test.
 * Pixels are read straight from `Pointer()` and `Stride()` by the `at` helper.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>

#include <cstring>

#include "imaging/image_class.h"
#include "imaging/picture_io.h"
#include "imaging/tilt_shift.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "imaging/picture_helpers.h"

namespace {

class ImageClass : public ::testing::Test
{
protected:
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("cimage")); }
    void TearDown() override
    {
        // Clears any injected write failures and the form's loaded images, so no test sees state
        // left by another.
        pictureio::failNextWritesForTesting(0);
        FJB().unload();
    }
    QString dir;
};

// Pixels are 3 bytes in blue, green, red order, and row y starts y × Stride bytes in.
QColor at(const Cimage &c, int x, int y)
{
    const quint8 *p = c.Pointer() + size_t(y) * c.Stride() + 3 * x;
    return QColor(p[2], p[1], p[0]);
}

// Black and white stripes 4 pixels wide.
QImage stripes(int w, int h)
{
    // Alternating 4-pixel columns of near-black and near-white give a sharp pattern that blurring
    // visibly changes.
    return pics::bars(w, h, 4, qRgb(0, 0, 0), qRgb(250, 250, 250));
}

} // namespace

TEST_F(ImageClass, SizesStridesAndMemory)
{
    struct Case
    {
        int w, h, stride;
    };
    Cimage c;
    // The stride is 3 × width rounded up to 4: 15 → 16, 12 → 12, 3 → 4 and 966 → 968.
    for (const Case &k : {Case{5, 3, 16}, Case{4, 4, 12}, Case{1, 1, 4}, Case{322, 2, 968}}) {
        ASSERT_TRUE(c.CreateNewImage(k.w, k.h));
        EXPECT_EQ(c.Width(), k.w);
        EXPECT_EQ(c.Height(), k.h);
        EXPECT_EQ(c.Stride(), k.stride);
        EXPECT_EQ(c.image().sizeInBytes(), qsizetype(k.stride) * k.h);
        // New pixels start black.
        EXPECT_EQ(at(c, k.w - 1, k.h - 1), QColor(0, 0, 0));
        EXPECT_NE(c.Hdc(), nullptr);
    }
    // A size below 1 keeps the picture held.
    EXPECT_FALSE(c.CreateNewImage(0, 5));
    EXPECT_FALSE(c.CreateNewImage(5, -1));
    EXPECT_EQ(c.Width(), 322);

    c.Pointer()[0] = 9;
    // The clone must copy the pixels, not share them, as the later write to the copy shows.
    std::unique_ptr<Cimage> copy = c.Clone();
    EXPECT_EQ(copy->Width(), 322);
    EXPECT_EQ(copy->Pointer()[0], 9);
    copy->Pointer()[0] = 1;
    EXPECT_EQ(c.Pointer()[0], 9) << "the clone has its own pixels";

    c.DisposeResource();
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_EQ(c.Pointer(), nullptr);
    EXPECT_EQ(c.Hdc(), nullptr);
    // Disposal drops the pixels and the drawing surface but leaves Stride at its old value.
    EXPECT_EQ(c.Stride(), 968) << "the stride keeps its value";
    // A second dispose on an empty image must be harmless.
    c.DisposeResource();
}

TEST_F(ImageClass, LoadsOverBlackAndSavesPng)
{
    QImage src(6, 2, QImage::Format_ARGB32);
    src.fill(QColor(200, 100, 50, 255));
    src.setPixelColor(1, 0, QColor(200, 100, 50, 0));
    src.setPixelColor(2, 0, QColor(200, 100, 50, 128));
    const QString path = dir + QStringLiteral("/p.png");
    ASSERT_TRUE(src.save(path));
    Cimage c;
    ASSERT_TRUE(c.LoadPictureFromFile(path));
    EXPECT_EQ(c.Width(), 6);
    EXPECT_EQ(at(c, 0, 0), QColor(200, 100, 50));
    // Pixels are composited over black: alpha 0 gives black, and alpha 128 gives about half of
    // (200, 100, 50).
    EXPECT_EQ(at(c, 1, 0), QColor(0, 0, 0)) << "transparent comes out black";
    EXPECT_TRUE(pics::near(at(c, 2, 0), QColor(100, 50, 25), 1));

    const QString out = dir + QStringLiteral("/out.png");
    ASSERT_TRUE(c.SavePictureToFile(out));
    EXPECT_EQ(pics::formatOf(out), "png");
    EXPECT_EQ(pics::readBack(out).pixelColor(0, 1), QColor(200, 100, 50));

    // A file that does not load leaves the image empty, and saving it then
    // writes nothing and leaves no older file behind.
    EXPECT_FALSE(c.LoadPictureFromFile(dir + QStringLiteral("/none.png")));
    EXPECT_EQ(c.Width(), 0);
    EXPECT_FALSE(c.SavePictureToFile(out));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ImageClass, StdPictureUsesItsPhysicalSize)
{
    QImage pic = pics::gradient(40, 20);
    // 3780 dots per metre is about 96 dpi, which maps one pixel to one pixel.
    pic.setDotsPerMeterX(3780); // 96 dpi
    pic.setDotsPerMeterY(3780);
    Cimage c;
    ASSERT_TRUE(c.LoadPictureFromStdPicture(&pic));
    EXPECT_EQ(c.Width(), 40);
    EXPECT_EQ(c.Height(), 20);
    // Doubling the horizontal density halves the displayed width, 40 → 20, while the height stays
    // 20.
    pic.setDotsPerMeterX(7560); // 192 dpi: half as wide on screen
    ASSERT_TRUE(c.LoadPictureFromStdPicture(&pic));
    EXPECT_EQ(c.Width(), 20);
    EXPECT_EQ(c.Height(), 20);
    EXPECT_FALSE(c.LoadPictureFromStdPicture(nullptr));

    // Himetric units are hundredths of a millimetre: 2646 is 26.46 mm, which at 96 dpi is 26.46 /
    // 25.4 × 96 ≈ 100 pixels, on either axis.
    EXPECT_EQ(Cimage::HimetricToPixels(2646, true), 100);
    EXPECT_EQ(Cimage::HimetricToPixels(2646, false), 100);
    EXPECT_EQ(Cimage::HimetricToPixels(0, true), 0);
    EXPECT_EQ(Cimage::HimetricToPixels(26458.333, true), 1000);
}

TEST_F(ImageClass, OutPutAndRenderCopyByNearestPixel)
{
    Cimage c;
    ASSERT_TRUE(c.CreateNewImage(8, 2));
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y) {
            quint8 *p = c.Pointer() + y * c.Stride() + 3 * x;
            // Blue carries x × 30, green y × 100 and red a constant 7, so each read identifies its
            // source pixel.
            p[0] = quint8(x * 30);
            p[1] = quint8(y * 100);
            p[2] = 7;
        }
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    // A 1:1 copy at (3, 4): target (10, 5) is source (7, 1), giving blue 210 and green 100. Column
    // 11 lies past the 8 copied columns.
    ASSERT_TRUE(c.OutPut(&target, 3, 4, 0, 0, 0, 0));
    EXPECT_EQ(target.pixelColor(3, 4), QColor(7, 0, 0));
    EXPECT_EQ(target.pixelColor(10, 5), QColor(7, 100, 210));
    EXPECT_EQ(target.pixelColor(11, 5), QColor(Qt::white));
    // The raster-operation code passed here is refused, and the call reports failure.
    EXPECT_FALSE(c.OutPut(&target, 0, 0, 0, 0, 0, 0, 0x00EE0086)) << "only the copy is offered";

    // Twice the size: every pixel doubled, no blending between them.
    target.fill(Qt::white);
    // Target columns 2 and 3 both come from source column 1 (blue 30), and (15, 3) comes from
    // source (7, 1).
    ASSERT_TRUE(c.Render(&target, 0, 0, 16, 4, 0, 0, 8, 2));
    EXPECT_EQ(target.pixelColor(2, 0), QColor(7, 0, 30));
    EXPECT_EQ(target.pixelColor(3, 0), QColor(7, 0, 30));
    EXPECT_EQ(target.pixelColor(15, 3), QColor(7, 100, 210));

    // A negative source width mirrors: the columns DestX - 7 .. DestX.
    target.fill(Qt::white);
    // Mirrored: target column 0 takes source column 7 (blue 210) and column 7 takes source column
    // 0.
    ASSERT_TRUE(c.Render(&target, 7, 0, 8, 2, 0, 0, -8, 2));
    EXPECT_EQ(target.pixelColor(0, 0), QColor(7, 0, 210));
    EXPECT_EQ(target.pixelColor(7, 0), QColor(7, 0, 0));
    EXPECT_EQ(target.pixelColor(8, 0), QColor(Qt::white));
    // Sizes of 0 mean the picture's own.
    target.fill(Qt::white);
    // Only a position is given, so the 8 × 2 picture lands at (1, 1) to (8, 2).
    ASSERT_TRUE(c.Render(&target, 1, 1));
    EXPECT_EQ(target.pixelColor(8, 2), QColor(7, 100, 210));
    EXPECT_EQ(target.pixelColor(9, 2), QColor(Qt::white));
}

TEST_F(ImageClass, TiltShiftKeepsTheBandSharpAndBlursBeyondIt)
{
    Cimage src;
    ASSERT_TRUE(src.CreateNewImage(200, 120));
    {
        // The painter is scoped so it finishes drawing before the buffer is read.
        QPainter p(src.Hdc());
        p.drawImage(0, 0, stripes(200, 120));
    }
    Cimage dst;
    ASSERT_TRUE(dst.CreateNewImage(200, 120));
    // A horizontal band of radius 20 through row 60, full strength.
    IM_TiltShift(src.Pointer(), dst.Pointer(), 200, 120, src.Stride(), 0.0f, 20, 100, 60, 255);
    // Rows 40, 60 and 80 lie within 20 of the band's row and must match byte for byte across 200 ×
    // 3 = 600 bytes.
    for (int y : {40, 60, 80})
        EXPECT_EQ(std::memcmp(src.Pointer() + y * src.Stride(), dst.Pointer() + y * dst.Stride(), 600), 0) << y;
    // Far away the stripes are smoothed toward grey.
    EXPECT_TRUE(pics::near(at(dst, 101, 5), QColor(125, 125, 125), 60)) << "blurred";
    EXPECT_NE(at(dst, 101, 5), at(src, 101, 5));
    // Halfway between radius and twice it: half the strength.
    const int half = at(dst, 101, 30).red(), full = at(dst, 101, 5).red(), sharp = at(src, 101, 30).red();
    EXPECT_NEAR(half, (sharp + full) / 2.0, 20);

    // No strength: the picture unchanged.
    IM_TiltShift(src.Pointer(), dst.Pointer(), 200, 120, src.Stride(), -45.0f, 10, 0, 0, 0);
    EXPECT_EQ(std::memcmp(src.Pointer(), dst.Pointer(), size_t(src.Stride()) * 120), 0);
}

TEST_F(ImageClass, FormPlacesTheBandFromPercentages)
{
    // A negative x hands placement to the percentage arguments: 800 × 600 gives centre (600, 300)
    // and radius 160, which is 20 % of the width 800.
    const TiltShiftPlace p = tiltShiftPlace(800, 600, -1, 0, 25, 50, 0, 20);
    EXPECT_EQ(p.x, 600);
    EXPECT_EQ(p.y, 300);
    EXPECT_EQ(p.radius, 160);
    // Explicit coordinates and a nonzero radius pass through unchanged.
    const TiltShiftPlace q = tiltShiftPlace(800, 600, 10, 20, 25, 50, 100, 20);
    EXPECT_EQ(q.x, 10);
    EXPECT_EQ(q.y, 20);
    EXPECT_EQ(q.radius, 100);
}

TEST_F(ImageClass, FormWritesIndependentPngsWithoutWaiting)
{
    const QString a = dir + QStringLiteral("/a.png"), b = dir + QStringLiteral("/b.png");
    ASSERT_TRUE(stripes(300, 200).save(a));
    // A one-colour picture: its PNG is far below 10 KB.
    ASSERT_TRUE(pics::filled(100, 100, QColor(30, 90, 150), QImage::Format_RGB32).save(b));
    const QString outA = dir + QStringLiteral("/ja.png"), outB = dir + QStringLiteral("/jb.png");
    // The form loads, blurs and saves in one call, and must release its working image afterwards.
    FJB().JBImgHandle(a, outA, &FJB().PicSrc, nullptr, 150, 100, 50, 50, -45.0f, 100, 20, false, 180, 1, false);
    EXPECT_FALSE(FJB().JBImg) << "nothing held between saving calls";
    FJB().JBImgHandle(b, outB, &FJB().PicSrc, nullptr, -1, 0, 50, 50, -45.0f, 0, 20, false, 180, 1, false);
    EXPECT_EQ(FJB().caption(), QStringLiteral("渐变特效"));

    const QImage ja = pics::readBack(outA), jb = pics::readBack(outB);
    ASSERT_EQ(ja.size(), QSize(300, 200));
    ASSERT_EQ(jb.size(), QSize(100, 100));
    // A one-colour 100 × 100 PNG compresses far below 10 KB, so a larger file would mean unneeded
    // data was written.
    EXPECT_LT(QFileInfo(outB).size(), 10240);
    EXPECT_EQ(jb.pixelColor(5, 95), QColor(30, 90, 150));
    // On the line through the centre the picture is sharp, far off it not.
    EXPECT_EQ(ja.pixelColor(150, 100), stripes(300, 200).pixelColor(150, 100));
    EXPECT_EQ(ja.pixelColor(151, 99), stripes(300, 200).pixelColor(151, 99));
    EXPECT_NE(ja.pixelColor(298, 1), stripes(300, 200).pixelColor(298, 1));
}

TEST_F(ImageClass, FormWithAnUnreadableSourceLeavesNoOutput)
{
    const QString out = dir + QStringLiteral("/old.png");
    ASSERT_TRUE(pics::filled(4, 4, Qt::red).save(out));
    // A missing source must also remove any earlier file at the output path.
    FJB().JBImgHandle(dir + QStringLiteral("/none.png"), out, nullptr, nullptr, -1, 0, 50, 50, -45.0f, 100, 20,
                      false, 180, 1, false);
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(ImageClass, FormAsksWhenTheDiskIsFull)
{
    const QString src = dir + QStringLiteral("/s.png");
    ASSERT_TRUE(stripes(40, 40).save(src));
    const QString out = dir + QStringLiteral("/o.png");
    ScopedScriptedUi ui;
    // The scripted dialog answers Retry once, and only one write is made to fail, so the retry
    // succeeds.
    ui.ui.answers = {MsgResult::Retry};
    pictureio::failNextWritesForTesting(1, true);
    FJB().JBImgHandle(src, out, nullptr, nullptr, -1, 0, 50, 50, -45.0f, 0, 20, false, 180, 1, false);
    ASSERT_EQ(ui.ui.messages.size(), 1);
    // The message names the output folder followed by the disk-full text.
    EXPECT_EQ(ui.ui.messages[0].text, QFileInfo(out).absolutePath() + QStringLiteral("盘空间不足，请释放空间后重试保存！"));
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.ui.messages[0].buttons, MsgButtons::RetryCancel);
    // The file exists only because the retried write went through.
    EXPECT_TRUE(QFileInfo::exists(out));
}

TEST_F(ImageClass, FormWithoutOutputDrawsIntoThePictureBox)
{
    FJB().PicSrc = stripes(60, 40);
    QImage dest(60, 40, QImage::Format_RGB32);
    dest.fill(Qt::white);
    // With no paths the form draws into the given picture box instead of saving.
    FJB().JBImgHandle(QString(), QString(), &FJB().PicSrc, &dest, 0, 0, 50, 50, 0.0f, 100, 20, false, 255, 1, false);
    // Sharp everywhere (radius 100), drawn from the centre (0, 0) onward.
    EXPECT_EQ(dest.pixelColor(5, 5), FJB().PicSrc.pixelColor(5, 5));
    ASSERT_TRUE(FJB().JBImg);
    // Unlike the saving path, drawing into a picture box keeps the images loaded.
    EXPECT_EQ(FJB().JBImg->Width(), 60) << "the images stay loaded";
}
