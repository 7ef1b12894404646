/*
 * Checks the handle-based picture library: LoadImageFromFile puts a picture behind an int handle,
 * other calls read pixels, blur, or save JPEG through that handle, and DisposeImage or
 * ImageWizardShutDown frees it. Pixel reads return blue, green, red in that order and touch only
 * three bytes. A failed load sets the handle to 0, every call refuses handle 0, and a failed save
 * removes the older output file. FarBlur is checked to keep the size and average colour while its
 * strength is clamped and scaled with the picture size.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "imaging/picture_library.h"
#include "support/media_fixtures.h"

namespace {

// Sum of the squared differences between neighbouring pixels: a blur
// spreads every edge over more pixels, so this falls as it grows.
double edgeEnergy(const QImage &img)
{
    // Both the right and the lower neighbour are compared, so the last row and column count only
    // as the second pixel of a pair.
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    double e = 0;
    for (int y = 0; y + 1 < g.height(); ++y)
        for (int x = 0; x + 1 < g.width(); ++x) {
            const int p = g.constScanLine(y)[x];
            const int dx = p - g.constScanLine(y)[x + 1];
            const int dy = p - g.constScanLine(y + 1)[x];
            e += dx * dx + dy * dy;
        }
    return e;
}

// Blue and yellow squares of `cell` pixels, picked by whether the cell's column plus row is odd.
QImage checkerboard(int w, int h, int cell)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / cell + y / cell) % 2) ? qRgb(250, 240, 10) : qRgb(5, 20, 200));
    return img;
}

class PictureLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImageWizardStartUp();
        dir = fixtures::freshDir(QStringLiteral("picturelib"));
    }
    void TearDown() override { ImageWizardShutDown(); }
    QString dir;
};

} // namespace

TEST_F(PictureLibrary, PixelBytesAreBlueGreenRed)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    img.setPixel(1, 1, qRgb(10, 20, 30));
    // A suffix that says nothing: the content tells the format.
    const QString path = dir + QStringLiteral("/frame.dat");
    ASSERT_TRUE(img.save(path, "PNG"));
    int h = 0;
    ASSERT_TRUE(LoadImageFromFile(path, h, 0));
    EXPECT_NE(h, 0);
    // The fourth byte starts at 77 to show that only the first three are written.
    quint8 bytes[4] = {0, 0, 0, 77};
    ASSERT_TRUE(GetPixelColor(h, 1, 1, bytes));
    EXPECT_EQ(bytes[0], 30); // blue
    EXPECT_EQ(bytes[1], 20); // green
    EXPECT_EQ(bytes[2], 10); // red
    EXPECT_EQ(bytes[3], 77); // not touched
    quint8 outside[4] = {0, 0, 0, 0};
    // x = 4 is one past the 4-pixel width, and -1 is before it; both are refused, and the buffer
    // stays zero.
    EXPECT_FALSE(GetPixelColor(h, 4, 0, outside));
    EXPECT_FALSE(GetPixelColor(h, -1, 0, outside));
    EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
    EXPECT_TRUE(DisposeImage(h));
    // DisposeImage also sets the caller's handle to 0.
    EXPECT_EQ(h, 0);
}

TEST_F(PictureLibrary, FailedLoadSaysSoAndLeavesNothingStale)
{
    const QString bad = dir + QStringLiteral("/not-a-picture.jpg");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is text");
    f.close();
    // An output left from the previous pair.
    const QString out = dir + QStringLiteral("/Blur.jpg");
    ASSERT_TRUE(checkerboard(8, 8, 2).save(out));

    for (const QString &path : {bad, dir + QStringLiteral("/missing.png")}) {
        // Starts at 123 so the check below shows that a failed load resets the handle to 0.
        int h = 123;
        EXPECT_FALSE(LoadImageFromFile(path, h, 0));
        EXPECT_EQ(h, 0);
        EXPECT_FALSE(FarBlur(h, 10));
        quint8 bytes[4] = {0, 0, 0, 0};
        EXPECT_FALSE(GetPixelColor(h, 1, 1, bytes));
        EXPECT_EQ(bytes[0] + bytes[1] + bytes[2] + bytes[3], 0);
        EXPECT_FALSE(SaveImageToJpgFile(h, out, 65, 1));
        // The Blur.jpg written above must be removed by the failed save.
        EXPECT_FALSE(QFileInfo::exists(out)) << "the old output must not pass for the new one";
        EXPECT_FALSE(DisposeImage(h));
    }
}

TEST_F(PictureLibrary, BlurKeepsSizeAndGrowsWithStrength)
{
    const QImage src = checkerboard(400, 300, 50);
    const QString path = dir + QStringLiteral("/back.png");
    ASSERT_TRUE(src.save(path));
    const double original = edgeEnergy(src);

    // Each strength in 1, 5, 20, 50 must blur more than the one before it, so the energy has to
    // fall at every step.
    double previous = original;
    for (int strength : {1, 5, 20, 50}) {
        int h = 0;
        ASSERT_TRUE(LoadImageFromFile(path, h, 0));
        ASSERT_TRUE(FarBlur(h, strength));
        const QImage *img = imageOfHandle(h);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->size(), src.size());
        const double e = edgeEnergy(*img);
        EXPECT_LT(e, previous) << "strength " << strength;
        previous = e;
        // The picture's overall colour stays: a blur only moves it around.
        const QColor before = src.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        const QColor after = img->scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        EXPECT_NEAR(after.red(), before.red(), 12);
        EXPECT_NEAR(after.blue(), before.blue(), 12);
        DisposeImage(h);
    }
    EXPECT_LT(previous, original / 10);
    // Strength is clamped so that 0 acts like 1 and 99 acts like 50, and the radius grows with the
    // picture size.
    EXPECT_EQ(farBlurRadius(0, {100, 100}), farBlurRadius(1, {100, 100}));
    EXPECT_EQ(farBlurRadius(99, {100, 100}), farBlurRadius(50, {100, 100}));
    EXPECT_GT(farBlurRadius(10, {4000, 3000}), farBlurRadius(10, {400, 300}));
}

TEST_F(PictureLibrary, JpegSaveReplacesTheFileAtTheQuality)
{
    const QString path = dir + QStringLiteral("/src.png");
    ASSERT_TRUE(checkerboard(64, 48, 5).save(path));
    const QString out = dir + QStringLiteral("/Blur.jpg");
    // The older file is a PNG; the save must replace it with a JPEG of the new picture.
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(out, "PNG")); // an older file

    int h = 0;
    ASSERT_TRUE(LoadImageFromFile(path, h, 0));
    ASSERT_TRUE(FarBlur(h, 2));
    ASSERT_TRUE(SaveImageToJpgFile(h, out, 65, 1));
    QImageReader reader(out);
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(64, 48));
    const qint64 q65 = QFileInfo(out).size();

    const QString low = dir + QStringLiteral("/low.jpg");
    const QString high = dir + QStringLiteral("/high.jpg");
    ASSERT_TRUE(SaveImageToJpgFile(h, low, 5, 1));
    ASSERT_TRUE(SaveImageToJpgFile(h, high, 100, 1));
    // Size grows with quality: quality 5 gives less than 65, and 100 gives more.
    EXPECT_LT(QFileInfo(low).size(), q65);
    EXPECT_GT(QFileInfo(high).size(), q65);

    EXPECT_FALSE(SaveImageToJpgFile(h, dir + QStringLiteral("/no/folder/x.jpg"), 65, 1));
    DisposeImage(h);
}

TEST_F(PictureLibrary, LoadsPicturesAboveTheReaderDefaultLimit)
{
    // 6000 x 5600 pixels take 134 MB unpacked, above the reader's default.
    QImage big(6000, 5600, QImage::Format_RGB32);
    big.fill(qRgb(40, 80, 120));
    const QString path = dir + QStringLiteral("/big.jpg");
    ASSERT_TRUE(big.save(path, "JPEG", 30));
    // Frees the picture before loading, so only the library's copy is held in memory.
    big = QImage();
    int h = 0;
    ASSERT_TRUE(LoadImageFromFile(path, h, 0));
    EXPECT_EQ(imageOfHandle(h)->size(), QSize(6000, 5600));
    quint8 bytes[4] = {0, 0, 0, 0};
    // The last pixel is read; the tolerance of 6 allows for JPEG at quality 30.
    ASSERT_TRUE(GetPixelColor(h, 5999, 5599, bytes));
    EXPECT_NEAR(bytes[2], 40, 6);
    EXPECT_NEAR(bytes[1], 80, 6);
    EXPECT_NEAR(bytes[0], 120, 6);
    DisposeImage(h);
}

TEST_F(PictureLibrary, ShutDownReleasesEveryImage)
{
    const QString path = dir + QStringLiteral("/p.png");
    ASSERT_TRUE(checkerboard(4, 4, 1).save(path));
    int a = 0, b = 0;
    ASSERT_TRUE(LoadImageFromFile(path, a, 0));
    ASSERT_TRUE(LoadImageFromFile(path, b, 0));
    EXPECT_NE(a, b);
    // Called inside the test so the handles can be checked afterwards; TearDown then calls it a
    // second time.
    ImageWizardShutDown();
    EXPECT_EQ(imageOfHandle(a), nullptr);
    EXPECT_EQ(imageOfHandle(b), nullptr);
}
