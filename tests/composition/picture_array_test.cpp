// The picture array: cell fits and the array composed in memory.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>

#include "composition/picture_array.h"
#include "imaging/picture_io.h"
#include "support/media_fixtures.h"

using picturearray::cellFit;

TEST(PictureArray, CellFits)
{
    struct Case
    {
        int w, h;
        double x0, y0, cw, ch;
        bool autoSize;
        QRect place;
    };
    const double c7 = 3000.0 / 7; // 428.57...
    const Case cases[] = {
        // 3000 x 2000 in 2 rows and 3 columns: 1000 x 1000 cells.
        {1600, 1200, 0, 0, 1000, 1000, false, {0, 125, 1000, 750}},
        {1600, 1200, 1000, 1000, 1000, 1000, false, {1000, 1125, 1000, 750}},
        {400, 300, 0, 0, 1000, 1000, true, {0, 125, 1000, 750}},
        {400, 300, 0, 0, 1000, 1000, false, {300, 350, 400, 300}},
        {300, 400, 0, 0, 1000, 1000, true, {125, 0, 750, 1000}},
        // Cells that are not whole pixels: 7 columns on 3000.
        {1600, 1200, c7, 0, c7, 1000, false, {428, 339, 429, 322}},
        {1600, 1200, 6 * c7, 0, c7, 1000, false, {2571, 339, 429, 322}},
        {100, 100, 3 * c7, 0, c7, 1000, false, {1450, 450, 100, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cellFit(c.w, c.h, c.x0, c.y0, c.cw, c.ch, c.autoSize), c.place)
            << c.w << "x" << c.h << " at " << c.x0 << (c.autoSize ? " auto" : "");
}

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

} // namespace

TEST(PictureArray, CellsInReadingOrderOnWhiteWithTransparentPng)
{
    const QString dir = fixtures::freshDir(QStringLiteral("array"));
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QList<picturearray::Cell> cells;
    for (int i = 0; i < colours.size(); ++i) {
        const QString p = dir + QStringLiteral("/c%1.jpg").arg(i);
        ASSERT_TRUE(fixtures::makePicture(p, 160, 120, colours[i]));
        cells << picturearray::Cell{p, 160, 120};
    }
    // The last cell: a PNG whose left half is transparent, named in capitals.
    QImage png(160, 120, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int y = 0; y < 120; ++y)
        for (int x = 80; x < 160; ++x)
            png.setPixelColor(x, y, Qt::cyan);
    const QString pngPath = dir + QStringLiteral("/t.PNG");
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    cells << picturearray::Cell{pngPath, 160, 120};
    const QByteArray before = digest(pngPath);

    // 600 x 400, 2 rows, 3 columns: 200 x 200 cells; 160 x 120 pictures
    // stay as they are, centred at (20, 40) of their cell.
    const QImage a = picturearray::compose(QSize(600, 400), 2, 3, cells, false);
    ASSERT_EQ(a.size(), QSize(600, 400));
    for (int e = 0; e < 5; ++e) {
        const int x0 = (e % 3) * 200, y0 = (e / 3) * 200;
        EXPECT_TRUE(fixtures::nearColor(a.pixelColor(x0 + 100, y0 + 100), colours[e], 30)) << e;
        EXPECT_EQ(a.pixelColor(x0 + 10, y0 + 100), QColor(Qt::white)) << e;
        EXPECT_EQ(a.pixelColor(x0 + 100, y0 + 30), QColor(Qt::white)) << e;
    }
    // The transparent half shows the white canvas, the other half is cyan.
    EXPECT_EQ(a.pixelColor(400 + 60, 200 + 100), QColor(Qt::white));
    EXPECT_EQ(a.pixelColor(400 + 140, 200 + 100), QColor(Qt::cyan));

    // Smart scaling fills the cell's width: 200 x 150 at (0, 25).
    const QImage s = picturearray::compose(QSize(600, 400), 2, 3, cells, true);
    EXPECT_TRUE(fixtures::nearColor(s.pixelColor(2, 100), Qt::red, 30));
    EXPECT_EQ(s.pixelColor(100, 10), QColor(Qt::white));
    EXPECT_TRUE(fixtures::nearColor(s.pixelColor(100, 30), Qt::red, 30));

    EXPECT_EQ(digest(pngPath), before);
}

TEST(PictureArray, UnreadableCellStaysWhiteAndAStopGivesNothing)
{
    const QString dir = fixtures::freshDir(QStringLiteral("array-missing"));
    const QString red = dir + QStringLiteral("/r.jpg");
    ASSERT_TRUE(fixtures::makePicture(red, 100, 100, Qt::red));
    const QList<picturearray::Cell> cells{{dir + QStringLiteral("/none.jpg"), 100, 100}, {red, 100, 100}};
    QList<int> unreadable;
    const QImage a = picturearray::compose(QSize(200, 100), 1, 2, cells, false, {}, &unreadable);
    EXPECT_EQ(a.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_TRUE(fixtures::nearColor(a.pixelColor(150, 50), Qt::red, 30));
    EXPECT_EQ(unreadable, QList<int>{0});
    // A row without a size: the picture's own is taken.
    const QImage b = picturearray::compose(QSize(200, 100), 1, 2, {cells[1], {red, 0, 0}}, false);
    EXPECT_TRUE(fixtures::nearColor(b.pixelColor(150, 50), Qt::red, 30));
    int calls = 0;
    EXPECT_TRUE(picturearray::compose(QSize(200, 100), 1, 2, cells, false, [&] { return ++calls < 1; }).isNull());
    EXPECT_EQ(calls, 1);
}
