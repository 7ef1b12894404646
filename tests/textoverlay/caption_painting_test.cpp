// The captions printed on the canvas of the picture-background outputs:
// the line each output draws, where its printed lines go, and the printing.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "textoverlay/caption_painting.h"
#include "textoverlay/text_measure.h"

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Every line 40 pixels high, 10 pixels a character.
QSize fixed40(const QString &s)
{
    return QSize(int(s.size()) * 10, 40);
}

} // namespace

TEST(CaptionPainting, LineDrawWeighsTheInnerLinesDouble)
{
    const QString text = QStringLiteral("X\r\nY\r\nZ\r\n");
    const struct
    {
        double r;
        const char *line;
    } cases[] = {{0.2, "X"}, {0.25, "X"}, {0.3, "Y"}, {0.75, "Z"}, {0.0, "X"}, {0.99, "Z"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(captions::drawnLines(text, c.r), QStringList{QString::fromLatin1(c.line)});
    }
    EXPECT_EQ(captions::drawIndex(4, 0.25), 0);
    EXPECT_EQ(captions::drawIndex(4, 0.3), 1);
    EXPECT_EQ(captions::drawIndex(4, 0.75), 2);
}

TEST(CaptionPainting, TextsWithoutAClosingBreakOrEmptyStillDraw)
{
    // One line without a break: always that line (no draw misses).
    for (double r : {0.0, 0.4, 0.6, 0.99})
        EXPECT_EQ(captions::drawnLines(QStringLiteral("X"), r), QStringList{"X"});
    // Two lines, the last without a break: n = 0, X always.
    for (double r : {0.0, 0.6, 0.99})
        EXPECT_EQ(captions::drawnLines(QStringLiteral("X\r\nY"), r), QStringList{"X"});
    // Nothing to draw.
    EXPECT_TRUE(captions::drawnLines(QString(), 0.5).isEmpty());
    EXPECT_EQ(captions::drawIndex(0, 0.5), -1);
    EXPECT_TRUE(captions::layoutTop({}, 2, 1280, 720, 60, fixed40).isEmpty());
}

TEST(CaptionPainting, LongTextsDrawBeyondSixteenBitIndexes)
{
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("L%1\r\n").arg(i);
    EXPECT_EQ(captions::drawnLines(text, 0.999), QStringList{"L39959"});
    EXPECT_EQ(captions::drawnLines(text, 0.9), QStringList{"L35999"});
    EXPECT_EQ(captions::drawnLines(text, 0.9999999), QStringList{"L39999"});
}

TEST(CaptionPainting, BackslashRSplitsTheDrawnLine)
{
    const QStringList two = captions::drawnLines(QStringLiteral("first\\rsecond\r\n"), 0.5);
    EXPECT_EQ(two, (QStringList{"first", "second"}));
    EXPECT_EQ(captions::lastLine(two), 1);
    const QStringList one = captions::drawnLines(QStringLiteral("word\\r\r\n"), 0.5);
    EXPECT_EQ(one, (QStringList{"word", ""}));
    EXPECT_EQ(captions::lastLine(one), 0);
    EXPECT_EQ(captions::lastLine({"a", "b", "c"}), 2);
    EXPECT_EQ(captions::lastLine({"a", "b", ""}), 1);
    EXPECT_EQ(captions::lastLine({"a"}), 0);
}

TEST(CaptionPainting, TopCaptionIsCentredInItsBand)
{
    // fgH 720, band 60 %: 432 high; one 40-pixel line: y = [(432 - 40) / 2].
    EXPECT_EQ(captions::topBandHeight(720, 60), 432);
    const auto top = captions::layoutTop({"abcd"}, 2, 1280, 720, 60, fixed40);
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].at, QPoint(620, 196));
    // Modes 4 and 5 start at the top edge.
    const auto edge = captions::layoutTop({"ab", "abcd"}, 4, 1280, 720, 60, fixed40);
    ASSERT_EQ(edge.size(), 2);
    EXPECT_EQ(edge[0].at, QPoint(630, 5));
    EXPECT_EQ(edge[1].at, QPoint(620, 45));
    EXPECT_FALSE(edge[0].marker);
}

TEST(CaptionPainting, BottomCaptionSitsInTheBottomBandOrAboveTheEdge)
{
    // Canvas 1296 high, fgH 720, band 20 %: y = [1296 - (144 + 80) / 2].
    const auto band = captions::layoutBottom({"ab", u8("请点击下方链接")}, 2, 1280, 1296, 720, 20, 0,
                                             fixed40);
    ASSERT_EQ(band.size(), 2);
    EXPECT_EQ(band[0].at.y(), 1184);
    EXPECT_EQ(band[1].at.y(), 1224);
    EXPECT_FALSE(band[0].marker);
    EXPECT_TRUE(band[1].marker);
    // Modes 4/5 with Hb 1080: the block ends 5 pixels above the edge; no
    // marker.
    const auto edge = captions::layoutBottom({"ab", u8("请点击下方链接")}, 5, 1280, 1296, 720, 20,
                                             1080, fixed40);
    ASSERT_EQ(edge.size(), 2);
    EXPECT_EQ(edge[0].at.y(), 995);
    EXPECT_EQ(edge[1].at.y(), 1035);
    EXPECT_FALSE(edge[1].marker);
}

TEST(CaptionPainting, PrintedLinesShowThirtyCharacters)
{
    const QString forty = QStringLiteral("0123456789").repeated(4);
    const auto top = captions::layoutTop({forty}, 4, 1280, 720, 60, fixed40);
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].text, forty.left(30));
    EXPECT_EQ(top[0].at.x(), (1280 - 300) / 2);
}

TEST(CaptionPainting, PrintsOnARealCanvas)
{
    QImage canvas(1280, 1296, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QFont font = textmeasure::captionFont(u8("黑体"), 24, true);
    const auto measure = [&](const QString &s) { return textmeasure::measure(s, font); };

    // A 40-character line is as wide as its first 30.
    const QString forty = u8("一二三四五六七八九十").repeated(4);
    const auto lines = captions::layoutTop({forty}, 2, 1280, 720, 60, measure);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size, measure(forty.left(30)));
    captions::paintLines(canvas, lines, font, Qt::red, {});

    // The printed block is centred across the canvas and in the 432-pixel
    // band.
    int left = canvas.width(), right = -1, topY = canvas.height(), bottomY = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qRed(canvas.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                topY = std::min(topY, y);
                bottomY = std::max(bottomY, y);
            }
    ASSERT_GE(right, 0);
    EXPECT_NEAR((left + right) / 2.0, 640, 4);
    EXPECT_NEAR((topY + bottomY) / 2.0, 216, 8);
    EXPECT_LT(bottomY, 432);
    EXPECT_NEAR(right - left + 1, lines[0].size.width(), 6);
}

TEST(CaptionPainting, MarkedLinesLetTheMarkerInFirst)
{
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const auto lines = captions::layoutBottom({u8("下方")}, 2, 400, 300, 100, 50, 0, fixed40);
    ASSERT_EQ(lines.size(), 1);
    QList<QPoint> calls;
    captions::paintLines(canvas, lines, textmeasure::captionFont(u8("黑体"), 20, false), Qt::white,
                         [&](QImage &c, const captions::PlacedLine &l) {
                             calls << QPoint(l.at.x() - l.size.height(), l.at.y());
                             c.fill(Qt::blue);
                         });
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], QPoint(lines[0].at.x() - 40, lines[0].at.y()));
    // The text is printed on the canvas the marker step left.
    EXPECT_EQ(canvas.pixel(0, 0), QColor(Qt::blue).rgb());
}

TEST(CaptionPainting, MarkerIsStagedOnceAndIsTheProgramsOwn)
{
    const QImage marker = captions::markerPicture();
    EXPECT_EQ(marker.size(), QSize(captions::kMarkerWidth, captions::kMarkerHeight));
    QTemporaryDir dir;
    ASSERT_TRUE(captions::stageMarker(dir.path()));
    const QString path = captions::markerPath(dir.path());
    EXPECT_EQ(path, dir.path() + "/down.png");
    EXPECT_EQ(QImage(path).size(), QSize(48, 47));
    // Staged, not copied: the file can be replaced and removed like any
    // work file.
    EXPECT_TRUE(QFileInfo(path).isWritable());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(captions::stageMarker(dir.path()));
    EXPECT_TRUE(QFileInfo(path).isFile());
}
