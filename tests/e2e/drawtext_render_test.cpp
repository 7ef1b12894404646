// Subtitles and text watermarks drawn by the real tool: the drawtext filter
// is placed in a command text as the picture video places it, finished and
// split like every tool command, and run on a 3-second 540x960 clip. The
// outputs are compared with the clip itself, and escaped texts with the
// tool's own reading of the same text from a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSaveFile>

#include "platform/tokenizer.h"
#include "support/media_fixtures.h"
#include "textoverlay/drawtext.h"
#include "textoverlay/font_match.h"
#include "textoverlay/text_measure.h"
#include "toolrun/command_finish.h"
#include "toolrun/filter_script.h"

namespace {

constexpr int kW = 540;
constexpr int kH = 960;
constexpr int kSize = 40;

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QString workDir()
{
    static const QString d = fixtures::freshDir(QStringLiteral("drawtext-render"));
    return d;
}

QString clip()
{
    static const QString c = [] {
        const QString p = workDir() + QStringLiteral("/clip.mp4");
        fixtures::makeClip(p, kW, kH, 3, QStringLiteral("blue"), 0);
        return p;
    }();
    return c;
}

QString chineseFont()
{
    return fonts::drawableFontFile(QString(), u8("黑体"));
}

drawtext::Settings settings(int style)
{
    drawtext::Settings s;
    s.style = style;
    s.fontFile = chineseFont();
    s.fontSize = QString::number(kSize);
    s.colour = QStringLiteral("white");
    s.opacity = 10;
    return s;
}

QSize textSize(const QString &text)
{
    return textmeasure::measure(text, textmeasure::drawtextFont(chineseFont(), QString(), kSize));
}

// Runs a command text as the program runs its tool: finished, split, no
// shell. True on exit code 0.
bool runCommand(const QString &command, QString *errors = nullptr)
{
    const QString finished = cmdfinish::finishCommand(command, false, cmdfinish::AccelNone);
    return fixtures::runFfmpeg(splitCommandText(finished), errors);
}

// The picture video's final command with `graph` as its filter graph.
bool encode(const QString &graph, const QString &out, QString *errors = nullptr)
{
    const QString option = filterscript::graphOption(graph, workDir());
    if (option.isEmpty())
        return false;
    return runCommand(QStringLiteral("-i \"") + clip() + QStringLiteral("\" ") + option +
                          QStringLiteral(" -y -q:v 0 -q:a 0  \"") + out + u'"',
                      errors);
}

// One frame of the clip with `graph` drawn on it, lossless.
QImage still(const QString &graph, const QString &name)
{
    const QString out = workDir() + u'/' + name + QStringLiteral(".png");
    const QString option = filterscript::graphOption(graph, workDir());
    if (option.isEmpty() ||
        !runCommand(QStringLiteral("-ss 1 -i \"") + clip() + QStringLiteral("\" ") + option +
                    QStringLiteral(" -frames:v 1 -y \"") + out + u'"'))
        return {};
    return QImage(out);
}

// The same text read by the tool from a file, without any expansion: how
// the text looks drawn exactly as it is.
QImage stillFromTextFile(const QString &text, const QString &name, const QString &fontFile)
{
    const QString file = workDir() + u'/' + name + QStringLiteral(".txt");
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    if (!f.commit())
        return {};
    return still(QStringLiteral("drawtext=fontfile=") + drawtext::fontFileValue(fontFile) +
                     QStringLiteral(":textfile=") + file +
                     QStringLiteral(":expansion=none:y=10:x=10:fontsize=40:fontcolor=white:"
                                    "shadowx=0:shadowy=0"),
                 name + QStringLiteral("-file"));
}

// Where a frame differs from the plain clip's frame (blue) by more than
// the encoder's own noise.
QRect changedArea(const QImage &frame, int *count = nullptr)
{
    QRect area;
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 60 || c.green() > 60 || c.blue() < 190) {
                area |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    if (count)
        *count = n;
    return area;
}

struct StyleCase
{
    const char *name;
    int style;
    const char *text;
    const char *timing;
    double at;    // seconds into the output
    QRect expect; // where the text may be drawn (encoder noise allowed around it)
};

} // namespace

TEST(DrawtextRender, PlainClipIsBlueEverywhere)
{
    const QImage frame = fixtures::frameImage(clip(), 1.5);
    ASSERT_EQ(frame.size(), QSize(kW, kH));
    int n = 0;
    changedArea(frame, &n);
    EXPECT_EQ(n, 0);
}

TEST(DrawtextRender, EveryStyleDrawsWhereItSays)
{
    const QSize tandemix = textSize(QStringLiteral("Tandemix"));
    const int bottom = kH - 2 * kSize - 30;
    const StyleCase cases[] = {
        // Scrolling in from the right along the bottom: 2 s after the start
        // it has come in by about (w + tw) / 10.
        {"style 0", 0, "Tandemix", "", 2.5, QRect(kW - (kW + tandemix.width()) / 10 - 20, bottom, kW, kH)},
        // Down the left side: y about 2 x (h + th) / 20.
        {"style 4", 4, "Tandemix", "", 2.5, QRect(0, 2 * (kH + kSize) / 20 - 2 * kSize, tandemix.width() + 40, 4 * kSize)},
        {"style 12", 12, "Tandemix", ":enable='between(t\\,1\\,2)'", 1.5,
         QRect(0, bottom, tandemix.width() + 40, kH - bottom)},
        {"style 13", 13, "Tandemix", "", 1.5,
         QRect(kW - tandemix.width() - 40, bottom, tandemix.width() + 40, kH - bottom)},
        {"style 16", 16, "第一行\\n第二行", "", 1.5,
         QRect(kW / 2 - 3 * kSize - 20, 0, 6 * kSize + 40, 4 * kSize)},
        {"escaping", 14, "50% off: it's C:\\temp", "", 1.5, QRect(0, 0, kW, 2 * kSize + 20)},
        {"clock", 14, nullptr, "", 1.5, QRect(0, 0, 6 * kSize, 2 * kSize + 20)},
    };
    for (const StyleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.text ? u8(c.text) : drawtext::kClockText;
        const drawtext::Settings s = settings(c.style);
        const QSize size = textSize(text);
        QString filter = drawtext::makeDrawText(s, text, QString::fromLatin1(c.timing), kW, kH,
                                                size.width(), size.height(), {});
        if (c.style == drawtext::kStyleCentred) {
            drawtext::CentredSettings cs;
            cs.base = s;
            filter = drawtext::makeCenterZimu(filter, text, kW, kH, cs, {}, {});
        }
        const QString out = workDir() + QStringLiteral("/style-") + QString::number(c.style) +
                            (c.text ? QString() : QStringLiteral("-clock")) + QStringLiteral(".mp4");
        QString errors;
        ASSERT_TRUE(encode(filter, out, &errors)) << errors.toStdString() << "\n" << filter.toStdString();
        const QImage frame = fixtures::frameImage(out, c.at);
        ASSERT_EQ(frame.size(), QSize(kW, kH));
        int n = 0;
        const QRect changed = changedArea(frame, &n);
        EXPECT_GT(n, 40) << filter.toStdString();
        const QRect allowed = c.expect.adjusted(-16, -16, 16, 16);
        EXPECT_TRUE(allowed.contains(changed))
            << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x"
            << changed.height() << " allowed " << allowed.x() << "," << allowed.y() << " "
            << allowed.width() << "x" << allowed.height();
        if (c.style == drawtext::kStyleCentred)
            EXPECT_GT(changed.height(), 3 * kSize / 2) << "two lines";
    }
}

TEST(DrawtextRender, TopAndBottomPairIsCentredAtBothEdges)
{
    // Ink in the top half is the top part, in the bottom half the bottom
    // part; each must be centred across, and no "|" may be drawn: "上|下"
    // drawn whole at the top would put a wide line of ink at the top and
    // nothing at the bottom.
    const struct
    {
        const char *text, *top, *bottom; // bottom nullptr: nothing at the bottom
    } cases[] = {
        {"上部文字|下部文字", "上部文字", "下部文字"},
        {"50% off: it's|C:\\temp", "50% off: it's", "C:\\temp"},
        {"只有上部", "只有上部", nullptr},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString filter = drawtext::makeDrawText(settings(17), u8(c.text), QString(), kW, kH, 0, 0, {});
        const QImage frame = still(filter, QStringLiteral("pair%1").arg(i++));
        ASSERT_EQ(frame.size(), QSize(kW, kH)) << filter.toStdString();
        const QImage topHalf = frame.copy(0, 0, kW, kH / 2), bottomHalf = frame.copy(0, kH / 2, kW, kH / 2);
        int n = 0;
        const QRect top = changedArea(topHalf, &n);
        ASSERT_GT(n, 40);
        // Centred across, within a few pixels of glyph side bearings.
        EXPECT_NEAR(top.center().x(), kW / 2, 6);
        EXPECT_LE(top.top(), 10 + kSize / 2);
        // As wide as the top part alone: a "|" beside it would add some
        // ten pixels of ink.
        EXPECT_NEAR(top.width(), textSize(u8(c.top)).width(), 5);
        const QRect bottom = changedArea(bottomHalf, &n);
        if (!c.bottom) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GT(n, 40);
        EXPECT_NEAR(bottom.center().x(), kW / 2, 6);
        EXPECT_GE(bottom.bottom() + kH / 2, kH - 10 - kSize);
        EXPECT_LE(bottom.bottom() + kH / 2, kH - 10);
        EXPECT_NEAR(bottom.width(), textSize(u8(c.bottom)).width(), 5);
    }
}

TEST(DrawtextRender, TimedWatermarkShowsOnlyInItsWindow)
{
    const QSize size = textSize(QStringLiteral("Tandemix"));
    const QString filter = drawtext::makeDrawText(settings(12), QStringLiteral("Tandemix"),
                                                  QStringLiteral(":enable='between(t\\,1\\,2)'"),
                                                  kW, kH, size.width(), size.height(), {});
    const QString out = workDir() + QStringLiteral("/window.mp4");
    ASSERT_TRUE(encode(filter, out));
    for (double at : {0.5, 2.5}) {
        int n = 0;
        changedArea(fixtures::frameImage(out, at), &n);
        EXPECT_EQ(n, 0) << at;
    }
    int n = 0;
    changedArea(fixtures::frameImage(out, 1.5), &n);
    EXPECT_GT(n, 40);
}

TEST(DrawtextRender, TextsAreDrawnExactlyAsTyped)
{
    const char *texts[] = {
        "50% off: it's C:\\temp", "Tom's 100%: a\\b", "请点击下方链接, [1]; ok",
        "  two  blanks  ",        "say \"hi\"",        "a \"b",
        "a,,b , ,c",
    };
    int i = 0;
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const QString text = u8(t);
        const QString name = QStringLiteral("text%1").arg(i++);
        const QString filter =
            drawtext::makeDrawText(settings(14), text, QString(), kW, kH, 0, 0, {});
        const QImage drawn = still(filter, name);
        ASSERT_FALSE(drawn.isNull()) << filter.toStdString();
        const QImage expected = stillFromTextFile(text, name, chineseFont());
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(drawn == expected);
    }
    // The quoted texts went through the graph file, which holds them as
    // they are.
    EXPECT_TRUE(QFileInfo(filterscript::scriptPath(workDir())).isFile());
}

TEST(DrawtextRender, ChineseGlyphsAreNoBoxes)
{
    // With a font that lacks them, every Chinese character is the same
    // empty box: "下" and "方" would look alike.
    const QImage below = still(drawtext::makeDrawText(settings(14), u8("下"), QString(), kW, kH, 0, 0, {}),
                               QStringLiteral("xia"));
    const QImage side = still(drawtext::makeDrawText(settings(14), u8("方"), QString(), kW, kH, 0, 0, {}),
                              QStringLiteral("fang"));
    ASSERT_FALSE(below.isNull());
    ASSERT_FALSE(side.isNull());
    EXPECT_FALSE(below == side);
    int n = 0;
    changedArea(below, &n);
    EXPECT_GT(n, 40);
}

TEST(DrawtextRender, FontPathsWithGraphCharactersAreRead)
{
    const QString dir = workDir() + QStringLiteral("/fo'nt: a,b;[c]");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString odd = dir + QStringLiteral("/z h.ttc");
    QFile::remove(odd);
    ASSERT_TRUE(QFile::copy(chineseFont(), odd));
    drawtext::Settings s = settings(14);
    s.fontFile = odd;
    const QImage viaOdd = still(drawtext::makeDrawText(s, u8("下方"), QString(), kW, kH, 0, 0, {}),
                                QStringLiteral("odd"));
    const QImage viaPlain = still(
        drawtext::makeDrawText(settings(14), u8("下方"), QString(), kW, kH, 0, 0, {}), QStringLiteral("plain"));
    ASSERT_FALSE(viaOdd.isNull());
    EXPECT_TRUE(viaOdd == viaPlain);
}
