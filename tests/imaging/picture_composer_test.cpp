/*
 * Checks ComposePicture, which builds a canvas of the asked size from a source picture and writes
 * it to a file named by the caller. Mode 0 copies the source unscaled from a starting point, mode
 * 1 scales a part of the source onto the canvas, mode 2 also lays up to two overlay pictures on
 * top, and any other mode saves a fully transparent canvas. The source comes from a picture box,
 * then a form image, then a file, in that order. Overlay files are deleted only when they lie in
 * the work folder. The output format follows the file name alone. A missing source returns -1, and
 * failures leave no older output behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "imaging/picture_composer.h"
#include "imaging/picture_io.h"
#include "platform/folders.h"
#include "support/media_fixtures.h"
#include "imaging/picture_helpers.h"

namespace {

// Each test wipes and recreates the composer work folder, because overlays placed there are
// deleted by the composer, and gets a user folder outside it. A 400 x 300 gradient source is
// written into the user folder.
class Composer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Overlays the composer may delete live in the work folder.
        work = folders::workDir() + QStringLiteral("/composer");
        // Removes files left by earlier tests or runs, so existence checks only see what this test
        // made.
        QDir(work).removeRecursively();
        ASSERT_TRUE(folders::makePath(work));
        user = fixtures::freshDir(QStringLiteral("composer-user"));
        source = user + QStringLiteral("/source.png");
        ASSERT_TRUE(pics::gradient(400, 300).save(source));
    }
    // The common call: only what a case changes is given.
    int compose(const QString &out, int mode, int outW, int outH, int x1 = 0, int y1 = 0,
                int srcW = 400, int srcH = 300, const QString &overlay = {},
                const QString &overlay2 = {}, int w1 = 0, int h1 = 0, int w2 = 0, int h2 = 0,
                int x2 = 0, int y2 = 0, const QImage *box = nullptr, const QImage *form = nullptr,
                const QString &src = {})
    {
        // Maps the short argument list onto ComposePicture's order: output, first overlay
        // position, first overlay, second overlay position, second overlay, source, source part
        // size, mode, canvas size, picture box, the two overlay sizes and the form. An empty src
        // means the fixture's source file.
        return ComposePicture(out, x1, y1, overlay, x2, y2, overlay2, src.isEmpty() ? source : src,
                              srcW, srcH, mode, outW, outH, box, w1, h1, w2, h2, form);
    }
    // work lies under folders::workDir(); user and source lie outside it, so the composer must
    // never delete them.
    QString work, user, source;
};

} // namespace

TEST_F(Composer, ModeZeroCropsUnscaledAndLeavesTheRestTransparent)
{
    const QString out = work + QStringLiteral("/crop.png");
    // Mode 0 with start (10, 20): output pixel p must equal source pixel p + (10, 20), with no
    // scaling.
    ASSERT_EQ(compose(out, 0, 100, 50, 10, 20), 0);
    const QImage img = pics::readBack(out).convertToFormat(QImage::Format_ARGB32);
    const QImage src = pics::gradient(400, 300);
    ASSERT_EQ(img.size(), QSize(100, 50));
    for (QPoint p : {QPoint(0, 0), QPoint(99, 49), QPoint(37, 12)})
        EXPECT_EQ(img.pixel(p), src.pixel(p + QPoint(10, 20))) << p.x() << "," << p.y();

    // Where the source ends the canvas stays transparent.
    ASSERT_EQ(compose(out, 0, 100, 50, 350, 280), 0);
    const QImage edge = pics::readBack(out).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(edge.pixel(49, 19), src.pixel(399, 299));
    EXPECT_EQ(qAlpha(edge.pixel(50, 0)), 0);
    EXPECT_EQ(qAlpha(edge.pixel(0, 20)), 0);
}

TEST_F(Composer, ModeOneScalesTheSourcePart)
{
    const QString out = work + QStringLiteral("/half.png");
    // The top-left 200 x 150 quarter is blue and the rest red; it is saved over the fixture's
    // source file.
    QImage quarters(400, 300, QImage::Format_RGB32);
    quarters.fill(QColor(255, 0, 0));
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            quarters.setPixelColor(x, y, QColor(0, 0, 255));
    ASSERT_TRUE(quarters.save(source));

    // The whole 400 x 300 source goes onto a 200 x 150 canvas, so the blue quarter shrinks to 100
    // x 75 and (120, 10) falls in red.
    ASSERT_EQ(compose(out, 1, 200, 150), 0);
    QImage img = pics::readBack(out);
    ASSERT_EQ(img.size(), QSize(200, 150));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(190, 140), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(120, 10), QColor(255, 0, 0));

    // A smaller source part crops before scaling: the blue quarter alone
    // fills the canvas.
    ASSERT_EQ(compose(out, 1, 200, 150, 0, 0, 200, 150), 0);
    img = pics::readBack(out);
    EXPECT_EQ(img.pixelColor(199, 149), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 255));

    // A source part larger than the picture scales the picture into its
    // share of the canvas; the rest stays transparent.
    ASSERT_EQ(compose(out, 1, 200, 150, 0, 0, 800, 600), 0);
    img = pics::readBack(out).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(90, 70), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(110, 10).alpha(), 0);
    EXPECT_EQ(img.pixelColor(10, 80).alpha(), 0);
}

TEST_F(Composer, ModeTwoLaysOverlaysAndDeletesOnlyWorkFolderFiles)
{
    // Each case varies where the overlays live (work folder or user folder) and whether there is a
    // second overlay.
    struct Case
    {
        const char *name;
        bool inWork;
        bool second;
    };
    for (const Case &c : {Case{"work overlays", true, true}, Case{"work overlay only", true, false},
                          Case{"user's overlays", false, true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = c.inWork ? work : user;
        const QString ov = folder + QStringLiteral("/ov.png");
        const QString ov2 = c.second ? folder + QStringLiteral("/ov2.png") : QString();
        ASSERT_TRUE(pics::filled(20, 20, QColor(0, 255, 0)).save(ov));
        if (c.second)
            ASSERT_TRUE(pics::filled(20, 20, QColor(255, 255, 0)).save(ov2));
        const QString out = work + QStringLiteral("/two.png");
        // Overlay: its 10x10 corner scaled into (5, 5, 30, 30); the second
        // one's 10x10 corner at (100, 60).
        ASSERT_EQ(compose(out, 2, 200, 150, 5, 5, 400, 300, ov, ov2, 30, 30, 10, 10, 100, 60), 0);
        const QImage img = pics::readBack(out);
        EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 255, 0));
        EXPECT_NE(img.pixelColor(40, 40), QColor(0, 255, 0));
        if (c.second) {
            EXPECT_EQ(img.pixelColor(105, 65), QColor(255, 255, 0));
            EXPECT_NE(img.pixelColor(112, 72), QColor(255, 255, 0));
        }
        // After the call an overlay file still exists exactly when it lies in the user folder.
        EXPECT_EQ(QFileInfo::exists(ov), !c.inWork);
        if (c.second)
            EXPECT_EQ(QFileInfo::exists(ov2), !c.inWork);
        EXPECT_TRUE(QFileInfo::exists(source)) << "the source is never deleted";
    }
    // Overlays that cannot be read are deleted all the same (work folder).
    const QString broken = work + QStringLiteral("/broken.png");
    ASSERT_TRUE(pics::writeBytes(broken, "no picture"));
    // Even an overlay that cannot be read is deleted from the work folder, while the composition
    // still succeeds with 0 and writes its output.
    ASSERT_EQ(compose(work + QStringLiteral("/b.png"), 2, 20, 20, 0, 0, 400, 300, broken, {}, 5, 5, 5, 5), 0);
    EXPECT_FALSE(QFileInfo::exists(broken));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/b.png")));
}

TEST_F(Composer, OtherModesSaveATransparentCanvas)
{
    const QString out = work + QStringLiteral("/seven.png");
    // Mode 7 is none of 0, 1 or 2, so only a transparent 30 x 20 canvas is saved, and every pixel
    // is checked for alpha 0.
    ASSERT_EQ(compose(out, 7, 30, 20), 0);
    const QImage img = pics::readBack(out).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(30, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST_F(Composer, NoSourceGivesMinusOneTouchesNoOverlayAndLeavesNoStaleOutput)
{
    const QString ov = work + QStringLiteral("/ov.png");
    ASSERT_TRUE(pics::filled(4, 4, Qt::red).save(ov));
    const QString out = work + QStringLiteral("/out.png");
    ASSERT_TRUE(pics::filled(4, 4, Qt::blue).save(out)); // from an earlier job
    // The named source file does not exist, so the call returns -1, leaves the work-folder overlay
    // in place and removes the earlier output.
    EXPECT_EQ(compose(out, 2, 50, 50, 0, 0, 10, 10, ov, {}, 4, 4, 4, 4, 0, 0, nullptr, nullptr,
                      user + QStringLiteral("/missing.png")),
              -1);
    EXPECT_TRUE(QFileInfo::exists(ov));
    EXPECT_FALSE(QFileInfo::exists(out));

    // An empty picture box gives no source either, even with a file.
    const QImage empty;
    // A null QImage as the picture box counts as no source, even though the fixture's source file
    // exists.
    EXPECT_EQ(compose(out, 1, 50, 50, 0, 0, 400, 300, {}, {}, 0, 0, 0, 0, 0, 0, &empty), -1);
}

TEST_F(Composer, PictureBoxComesBeforeFormAndFile)
{
    const QImage box = pics::filled(10, 10, QColor(1, 2, 3), QImage::Format_RGB32);
    const QImage form = pics::filled(10, 10, QColor(4, 5, 6), QImage::Format_RGB32);
    const QString out = work + QStringLiteral("/src.bmp");
    // The box (1, 2, 3) wins over the form (4, 5, 6); without the box the form is used, and both
    // win over the gradient file.
    ASSERT_EQ(compose(out, 1, 10, 10, 0, 0, 10, 10, {}, {}, 0, 0, 0, 0, 0, 0, &box, &form), 0);
    EXPECT_EQ(pics::readBack(out).pixelColor(5, 5), QColor(1, 2, 3));
    ASSERT_EQ(compose(out, 1, 10, 10, 0, 0, 10, 10, {}, {}, 0, 0, 0, 0, 0, 0, nullptr, &form), 0);
    EXPECT_EQ(pics::readBack(out).pixelColor(5, 5), QColor(4, 5, 6));
}

TEST_F(Composer, OutputFormatFollowsTheFileNameOnly)
{
    // A work folder below a folder whose name looks like a picture type.
    const QString odd = work + QStringLiteral("/scans.tiff/x.jpg.d");
    ASSERT_TRUE(folders::makePath(odd));
    struct Case
    {
        QString path;
        const char *format;
    };
    // Suffixes are matched without regard to case (.JPG gives jpeg); .webp and a missing suffix
    // fall back to PNG.
    const std::vector<Case> cases{
        {work + QStringLiteral("/a.jpeg"), "jpeg"},  {work + QStringLiteral("/b.JPG"), "jpeg"},
        {work + QStringLiteral("/c.bmp"), "bmp"},    {work + QStringLiteral("/d.gif"), "gif"},
        {work + QStringLiteral("/e.tiff"), "tiff"},  {work + QStringLiteral("/f.webp"), "png"},
        {work + QStringLiteral("/noext"), "png"},    {odd + QStringLiteral("/For.png"), "png"},
    };
    const QImage alpha = pics::gradient(40, 30, true);
    for (const Case &c : cases) {
        ASSERT_EQ(compose(c.path, 1, 40, 30, 0, 0, 40, 30, {}, {}, 0, 0, 0, 0, 0, 0, &alpha), 0);
        EXPECT_EQ(pics::formatOf(c.path), QByteArray(c.format)) << c.path.toStdString();
    }
    // The PNG under the odd folders keeps its transparency.
    EXPECT_TRUE(pics::readBack(odd + QStringLiteral("/For.png")).hasAlphaChannel());
}

TEST_F(Composer, ASmallOutputReturnsAtOnce)
{
    // A one-colour 100x100 PNG is a few hundred bytes, far below 10 KB.
    const QImage plain = pics::filled(100, 100, QColor(30, 60, 90), QImage::Format_RGB32);
    const QString out = work + QStringLiteral("/plain.png");
    // Checks only that the saved file is small and still holds the right colour at its centre.
    ASSERT_EQ(compose(out, 1, 100, 100, 0, 0, 100, 100, {}, {}, 0, 0, 0, 0, 0, 0, &plain), 0);
    EXPECT_LT(QFileInfo(out).size(), 10240);
    EXPECT_EQ(pics::readBack(out).pixelColor(50, 50), QColor(30, 60, 90));
}

TEST_F(Composer, OutputMayBeItsOwnSource)
{
    const QString self = work + QStringLiteral("/self.png");
    ASSERT_TRUE(pics::gradient(60, 40).save(self));
    // The output is its own source: the 60 x 40 file is replaced by its 30 x 20 scaled copy.
    ASSERT_EQ(compose(self, 1, 30, 20, 0, 0, 60, 40, {}, {}, 0, 0, 0, 0, 0, 0, nullptr, nullptr, self), 0);
    EXPECT_EQ(pics::readBack(self).size(), QSize(30, 20));

    // A failed save does not take the source with it.
    pictureio::failNextWritesForTesting(1, false);
    EXPECT_EQ(compose(self, 1, 30, 20, 0, 0, 60, 40, {}, {}, 0, 0, 0, 0, 0, 0, nullptr, nullptr, self), 0);
    EXPECT_TRUE(QFileInfo::exists(self));
    // A canvas that cannot be made writes nothing and leaves nothing stale.
    const QString out = work + QStringLiteral("/zero.png");
    ASSERT_TRUE(pics::gradient(5, 5).save(out));
    // A canvas width of 0 cannot be made; the call returns 0, yet the old out file must be gone.
    EXPECT_EQ(compose(out, 1, 0, 20), 0);
    EXPECT_FALSE(QFileInfo::exists(out));
}
