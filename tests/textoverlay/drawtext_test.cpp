// The drawtext filter of subtitles and text watermarks, built from plain
// values: position parts, escaping, sizes, alpha and the centred watermark.
#include <gtest/gtest.h>

#include <deque>

#include "textoverlay/drawtext.h"

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese and emoji literals compare as text and not
// as Latin-1 bytes.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Random numbers from a list, then 0.
drawtext::Random sequence(std::initializer_list<double> values)
{
    // The queue sits behind a shared pointer captured by value, so every copy of the returned
    // callable draws from the same list and a value taken through one copy is gone for all of
    // them.
    auto left = std::make_shared<std::deque<double>>(values);
    return [left] {
        // Once the list runs out each further draw is 0.0, so sequence({}) answers 0 to any number
        // of draws.
        if (left->empty())
            return 0.0;
        const double v = left->front();
        left->pop_front();
        return v;
    };
}

// These are the base settings for most cases. Opacity 10 adds no alpha suffix to the colour, so
// the expected strings end in plain "fontcolor=white".
drawtext::Settings defaults()
{
    drawtext::Settings s;
    s.fontFile = QStringLiteral("/Windows/Fonts/simhei.ttf");
    s.fontSize = QStringLiteral("36");
    s.colour = QStringLiteral("white");
    s.opacity = 10;
    return s;
}

// A fixed measure: every character is `size` wide, a line size + 4 high.
QSize fixedMeasure(const QString &text, int size, const QString &, const QString &)
{
    // toUcs4 counts a character outside the basic plane as one, so "😀😀" at size 40 is 80 wide. The
    // line height is size + 4, for example 44 at size 40, which the random-size traces below rely
    // on.
    return QSize(int(text.toUcs4().size()) * size, size + 4);
}

// These are the scrolling coordinates. After a 0.5 s start the text travels w+tw (or h+th) in 20 s
// and wraps through mod. The backslashes keep the commas inside max and mod from splitting the
// filter graph.
const QString kScrollLeft = QStringLiteral("w-mod(max(t-0.5\\,0)*(w+tw)/20\\,(w+tw))");
const QString kScrollRight = QStringLiteral("mod(max(t-0.5\\,0)*(w+tw)/20\\,(w+tw))");
const QString kScrollDown = QStringLiteral("mod(max(t-0.5\\,0)*(h+th)/20\\,(h+th))");
const QString kScrollUp = QStringLiteral("h-mod(max(t-0.5\\,0)*(h+th)/20\\,(h+th))");

} // namespace

// The pieces come in a fixed order: fontfile, text, expansion, y before x, fontsize, fontcolor,
// then the two zero shadows.
TEST(Drawtext, StyleZeroFilterOfTheDefaultText)
{
    const QString f = drawtext::makeDrawText(defaults(), QStringLiteral("Tandemix"), QString(), 540,
                                             960, 100, 40, sequence({}));
    EXPECT_EQ(f, "drawtext=fontfile=/Windows/Fonts/simhei.ttf:text='Tandemix':expansion=normal:"
                 "y=h-line_h-10:x=w-mod(max(t-0.5\\,0)*(w+tw)/20\\,(w+tw)):fontsize=36:"
                 "fontcolor=white:shadowx=0:shadowy=0");
}

// The suffix is "@0" followed by opacity/10. For example 7.5 gives 0.75 and so "@00.75". Values
// below 0 give "@00", and 10 or more give no suffix.
TEST(Drawtext, OpacityBecomesTheColoursAlpha)
{
    const struct
    {
        double opacity;
        const char *suffix;
    } cases[] = {{10, ""}, {5, "@00.5"}, {0, "@00"}, {7.5, "@00.75"}, {3, "@00.3"},
                 {-3, "@00"}, {12, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opacity);
        EXPECT_EQ(drawtext::alphaSuffix(c.opacity), QString::fromLatin1(c.suffix));
        drawtext::Settings s = defaults();
        s.opacity = c.opacity;
        const QString f = drawtext::makeDrawText(s, QStringLiteral("a"), QString(), 540, 960, 10,
                                                 10, sequence({}));
        // The suffix must sit between the colour and shadowx, so the alpha belongs to fontcolor
        // and nowhere else.
        EXPECT_TRUE(f.contains(QStringLiteral(":fontcolor=white") + QString::fromLatin1(c.suffix) +
                               QStringLiteral(":shadowx=0")))
            << f.toStdString();
    }
}

// Only the leading digits count after any leading blanks: "36.9" gives 36 and " 22" gives 22. No
// digits, zero or a minus sign falls back to 40.
TEST(Drawtext, SizeIsTheLeadingWholeNumberElseForty)
{
    const struct
    {
        const char *typed;
        int size;
    } cases[] = {{"36", 36}, {"40a", 40}, {"", 40}, {"abc", 40}, {"0", 40}, {"-5", 40},
                 {"36.9", 36}, {" 22", 22}};
    for (const auto &c : cases)
        EXPECT_EQ(drawtext::fontSizeValue(QString::fromLatin1(c.typed)), c.size) << c.typed;
}

// Styles 0 to 11 scroll and never carry the timing. Styles 12 to 16 are fixed and get the timing
// appended, and style 17 yields an empty string. With randomise off, the 0.9 draw is never used.
TEST(Drawtext, PositionPartOfEveryStyleNotRandomised)
{
    const QString T = QStringLiteral(":enable='between(t\\,1\\,2)'");
    const QString expected[] = {
        "y=h-line_h-10:x=" + kScrollLeft,
        "y=h-line_h-10:x=" + kScrollRight,
        "y=10:x=" + kScrollLeft,
        "y=10:x=" + kScrollRight,
        "y=" + kScrollDown + ":x=10",
        "y=" + kScrollDown + ":x=w-tw-10",
        "y=" + kScrollUp + ":x=10",
        "y=" + kScrollUp + ":x=w-tw-10",
        "y=(h-line_h)/2:x=" + kScrollLeft,
        "y=(h-line_h)/2:x=" + kScrollRight,
        "y=" + kScrollDown + ":x=(w-tw)/2",
        "y=" + kScrollUp + ":x=(w-tw)/2",
        "y=h-line_h-10:x=10" + T,
        "y=h-line_h-10:x=w-text_w-10" + T,
        "y=10:x=10" + T,
        "y=10:x=w-text_w-10" + T,
        "y=10:x=(w-text_w)/2" + T,
        "",
    };
    for (int style = 0; style < 18; ++style) {
        SCOPED_TRACE(style);
        EXPECT_EQ(drawtext::ZimuPosExpr(style, false, 540, 960, 100, 40, T, sequence({0.9})),
                  expected[style]);
    }
    // Styles outside 0 to 17 give an empty string even with randomise on, and they need no random
    // source.
    EXPECT_EQ(drawtext::ZimuPosExpr(18, false, 540, 960, 100, 40, T, {}), "");
    EXPECT_EQ(drawtext::ZimuPosExpr(-1, true, 540, 960, 100, 40, T, {}), "");
}

TEST(Drawtext, RandomisedPositionsDrawYBeforeX)
{
    // W 720, H 1280, text 200 x 40; r 0.5 gives y = [1240 x 0.5] = 620.
    const QString f = drawtext::ZimuPosExpr(0, true, 720, 1280, 200, 40, QString(),
                                            sequence({0.5}));
    // Style 0 randomises only y, over H minus the text height, and keeps its horizontal scroll.
    EXPECT_EQ(f, "y=620:x=" + kScrollLeft);
    EXPECT_EQ(drawtext::ZimuPosExpr(8, true, 720, 1280, 200, 40, QString(), sequence({0.25})),
              "y=310:x=" + kScrollLeft);
    // Style 6 scrolls upward, so it randomises x instead: (720 - 200) x 0.5 = 260.
    EXPECT_EQ(drawtext::ZimuPosExpr(6, true, 720, 1280, 200, 40, QString(), sequence({0.5})),
              "y=" + kScrollUp + ":x=260");
    // Two draws: y first, then x; 0.5 x 1240 = 620, 0.25 x 520 = 130.
    const QString T = QStringLiteral(":enable='gte(t\\,5)'");
    EXPECT_EQ(drawtext::ZimuPosExpr(13, true, 720, 1280, 200, 40, T, sequence({0.5, 0.25})),
              "y=620:x=130" + T);
    // The corner styles 14 and 15 draw over the whole picture.
    EXPECT_EQ(drawtext::ZimuPosExpr(14, true, 720, 1280, 200, 40, T, sequence({0.5, 0.25})),
              "y=640:x=180" + T);
    // The centred style draws only y, (1280 - 40) x 0.5 = 620, and keeps its centring expression
    // for x.
    EXPECT_EQ(drawtext::ZimuPosExpr(16, true, 720, 1280, 200, 40, T, sequence({0.5})),
              "y=620:x=(w-text_w)/2" + T);
    // Halves go to the even neighbour: 0.5 x 5 = 2.5 -> 2; a text larger
    // than the video gives a coordinate at most 0.
    EXPECT_EQ(drawtext::ZimuPosExpr(12, true, 100, 45, 10, 40, QString(), sequence({0.5})),
              "y=2:x=10");
    EXPECT_EQ(drawtext::ZimuPosExpr(12, true, 100, 40, 10, 80, QString(), sequence({0.5})),
              "y=-20:x=10");
}

// A timing string that is an expression, with no ":enable=" option, is not appended. It replaces
// the one coordinate that would otherwise stay fixed.
TEST(Drawtext, MovingTimingTakesThePlaceOfACoordinate)
{
    const QString T = QStringLiteral("5+n*3");
    EXPECT_EQ(drawtext::ZimuPosExpr(12, false, 540, 960, 100, 40, T, {}), "y=h-line_h-10:x=5+n*3");
    EXPECT_EQ(drawtext::ZimuPosExpr(13, false, 540, 960, 100, 40, T, {}), "y=h-line_h-10:x=5+n*3");
    EXPECT_EQ(drawtext::ZimuPosExpr(14, false, 540, 960, 100, 40, T, {}), "y=10:x=5+n*3");
    EXPECT_EQ(drawtext::ZimuPosExpr(15, false, 540, 960, 100, 40, T, {}), "y=5+n*3:x=w-text_w-10");
    // Style 15 moves along y, so only x is drawn, over the whole width: 540 x 0.5 = 270.
    EXPECT_EQ(drawtext::ZimuPosExpr(15, true, 540, 960, 100, 40, T, sequence({0.5})),
              "y=5+n*3:x=270");
    // The centred style moves along x too, instead of fusing the step into
    // the centring's divisor ("(w-text_w)/25+n*3").
    EXPECT_EQ(drawtext::ZimuPosExpr(16, false, 540, 960, 100, 40, T, {}), "y=10:x=5+n*3");
    // Here y is drawn over H minus the text height: (960 - 40) x 0.5 = 460.
    EXPECT_EQ(drawtext::ZimuPosExpr(16, true, 540, 960, 100, 40, T, sequence({0.5})),
              "y=460:x=5+n*3");
}

TEST(Drawtext, TopAndBottomPairIsTwoCentredFilters)
{
    drawtext::Settings s = defaults();
    // Randomise is switched on only to show that the top-and-bottom style ignores it, and the 0.3
    // and 0.7 draws stay unused.
    s.style = drawtext::kStyleTopBottom;
    s.randomise = true;
    const QString head = QStringLiteral("drawtext=fontfile=/Windows/Fonts/simhei.ttf:text='");
    const QString top = QStringLiteral("':expansion=normal:y=10:x=(w-text_w)/2:fontsize=36:fontcolor=white@00.5:"
                                       "shadowx=0:shadowy=0");
    const QString bottom = QStringLiteral("':expansion=normal:y=h-line_h-10:x=(w-text_w)/2:fontsize=36:"
                                          "fontcolor=white@00.5:shadowx=0:shadowy=0");
    // Opacity 5 gives the "@00.5" already written into the top and bottom tails.
    s.opacity = 5;
    const struct
    {
        const char *text;
        const char *top;    // nullptr: no top filter
        // The text splits at the first "|" only. Anything after a second "|" is dropped, an empty
        // part makes no filter, and a wholly empty text still makes one empty top filter.
        const char *bottom; // nullptr: no bottom filter
    } cases[] = {
        {"上部文字|下部文字", "上部文字", "下部文字"},
        // Each part escaped like any text; "|" never drawn.
        {"50% off: it's|C:\\a, [b]", "50% off: it's", "C:\\a, [b]"},
        {"只有上部", "只有上部", nullptr},
        {"上部|", "上部", nullptr},
        {"|下部", nullptr, "下部"},
        {"一|二|三", "一", "二"},
        {"", "", nullptr},
    };
    // The expected filters are built from escapeText, so this case checks the split and the
    // layout, not the escaping itself. The top filter comes first, and the two are joined by a
    // comma.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList want;
        if (c.top)
            want << head + drawtext::escapeText(u8(c.top)) + top;
        if (c.bottom)
            want << head + drawtext::escapeText(u8(c.bottom)) + bottom;
        // No timing, no random place: the pair stays where it is.
        EXPECT_EQ(drawtext::makeDrawText(s, u8(c.text), QStringLiteral(":enable='gte(t\\,1)'"), 540, 960, 100,
                                         40, sequence({0.3, 0.7})),
                  want.join(u','));
    }
    // The running clock has no parts: it stays one text at the top.
    EXPECT_EQ(drawtext::makeDrawText(s, drawtext::kClockText, QString(), 540, 960, 100, 40, {}),
              QStringLiteral("drawtext=fontfile=/Windows/Fonts/simhei.ttf:text=") + drawtext::kClockText +
                  QStringLiteral(":expansion=normal:y=10:x=(w-text_w)/2:fontsize=36:fontcolor=white@00.5:"
                                 "shadowx=0:shadowy=0"));
}

// In runtime form, "%" becomes \\% and ":" becomes \:. Each backslash becomes four, and an
// apostrophe becomes '\\\''. Only leading and trailing blanks get a backslash. Commas, brackets,
// semicolons and double quotes pass unchanged inside the quotes.
TEST(Drawtext, TextsAreEscapedForTheGraphTheOptionAndTheExpansion)
{
    const struct
    {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"50% off: it's C:\\temp", "50\\\\% off\\: it'\\\\\\''s C\\:\\\\\\\\temp"},
        {"Tom's 100%: a\\b", "Tom'\\\\\\''s 100\\\\%\\: a\\\\\\\\b"},
        {"请点击下方链接, [1]; ok", "请点击下方链接, [1]; ok"},
        {"  two blanks  ", "\\ \\ two blanks\\ \\ "},
        {"a \"b\"", "a \"b\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(drawtext::escapeText(u8(c.text)), u8(c.escaped));
        const QString f = drawtext::makeDrawText(defaults(), u8(c.text), QString(), 540, 960, 10, 10, {});
        EXPECT_TRUE(f.contains(QStringLiteral(":text='") + u8(c.escaped) +
                               QStringLiteral("':expansion=normal")))
            << f.toStdString();
    }
}

// kClockText already carries its own quotes and escapes, so it follows "text=" unchanged; running
// it through escapeText would double its backslashes.
TEST(Drawtext, TheClockIsPutInAsItStands)
{
    const QString f = drawtext::makeDrawText(defaults(), drawtext::kClockText, QString(), 540, 960,
                                             10, 10, {});
    EXPECT_TRUE(f.contains(QStringLiteral(":text='%{localtime\\:%H\\\\\\:%M\\\\\\:%S}':expansion=normal:")))
        << f.toStdString();
}

TEST(Drawtext, FontPathsWithGraphCharactersAreQuotedTwice)
{
    EXPECT_EQ(drawtext::fontFileValue(QStringLiteral("/usr/share/fonts/a.ttc")),
              "/usr/share/fonts/a.ttc");
    // A path with a blank is wrapped in two levels of quoting, ''\'' before and '\''' after. A
    // plain path is returned as it is.
    EXPECT_EQ(drawtext::fontFileValue(QStringLiteral("/f/a b.ttf")), "''\\''/f/a b.ttf'\\'''");
    EXPECT_EQ(drawtext::fontFileValue(QStringLiteral("/f/it's.ttf")),
              "''\\''/f/it'\\''\\'\\'''\\''s.ttf'\\'''");
    // Each of these graph characters forces the quoted form, which always begins with an
    // apostrophe.
    for (const char *path : {"/f/a:b.ttf", "/f/a,b.ttf", "/f/a;b.ttf", "/f/[a].ttf", "/f/a\\b.ttf"})
        EXPECT_TRUE(drawtext::fontFileValue(QString::fromLatin1(path)).startsWith(u'\'')) << path;
}

TEST(Drawtext, CentredStyleWithoutRandomSizeGetsABoxAndRealLineBreaks)
{
    drawtext::CentredSettings s;
    s.base = defaults();
    s.base.style = drawtext::kStyleCentred;
    // At runtime the text holds a backslash-n pair, which becomes a break. The backslash-t in
    // "C:\temp" is no break and is escaped like any backslash.
    const QString text = QStringLiteral("one\\ntwo 50% C:\\temp");
    // makeCenterZimu rewrites the text of a filter that is already built. For the centred style it
    // also appends a box whose colour is the text colour at alpha 0.
    const QString filter = drawtext::makeDrawText(s.base, text, QString(), 540, 960, 10, 10, {});
    const QString f = drawtext::makeCenterZimu(filter, text, 540, 960, s, fixedMeasure, sequence({}));
    EXPECT_TRUE(f.endsWith(QStringLiteral(":shadowx=0:shadowy=0:box=1:boxcolor=white@0"))) << f.toStdString();
    // The typed "\n" pair is a line break; the rest is escaped as ever.
    EXPECT_TRUE(f.contains(QStringLiteral("text='one\r\ntwo 50\\\\% C\\:\\\\\\\\temp'"))) << f.toStdString();
    // The break is made before escaping: in "C:\new" the escaping's own
    // backslashes are never taken for one.
    const QString path = QStringLiteral("C:\\new");
    // In "C:\new" the colon is escaped to "\:" and the backslash-n pair becomes CR LF, leaving
    // "C\:", the break, then "ew".
    const QString pf = drawtext::makeCenterZimu(
        drawtext::makeDrawText(s.base, path, QString(), 540, 960, 10, 10, {}), path, 540, 960, s,
        fixedMeasure, {});
    EXPECT_TRUE(pf.contains(QStringLiteral("text='C\\:\r\new'"))) << pf.toStdString();
    // Without random size the centred filter keeps its fixed place at the top centre.
    EXPECT_TRUE(f.contains(QStringLiteral("y=10:x=(w-text_w)/2"))) << f.toStdString();

    // Other styles only get the line breaks.
    s.base.style = 3;
    const QString g = drawtext::makeDrawText(s.base, text, QString(), 540, 960, 10, 10, {});
    const QString h = drawtext::makeCenterZimu(g, text, 540, 960, s, fixedMeasure, {});
    // Only the centred style gets the box. Style 3 just has its "\n" pairs turned into CR LF.
    EXPECT_FALSE(h.contains(QStringLiteral("box=1")));
    EXPECT_TRUE(h.contains(QStringLiteral("text='one\r\ntwo 50\\\\% C\\:\\\\\\\\temp'")));
}

TEST(Drawtext, WrappingCutsTheTextIntoLinesOfNCharacters)
{
    const QString t25 = u8("一二三四五六七八九十一二三四五六七八九十一二三四五");
    // A CR LF follows every n code points and also ends the last line. An empty text therefore
    // gives one bare CR LF.
    EXPECT_EQ(drawtext::wrapText(t25, 10),
              u8("一二三四五六七八九十\r\n一二三四五六七八九十\r\n一二三四五\r\n"));
    EXPECT_EQ(drawtext::wrapText(QString(), 10), "\r\n");
    // Characters beyond the basic plane are not split.
    EXPECT_EQ(drawtext::wrapText(u8("😀😀😀"), 2), u8("😀😀\r\n😀\r\n"));
}

TEST(Drawtext, RandomSizeLaysTheTextOutAnew)
{
    drawtext::CentredSettings s;
    s.base = defaults();
    s.base.style = drawtext::kStyleCentred;
    s.base.colour = QStringLiteral("red");
    s.base.opacity = 5;
    s.randomSize = true;
    s.fontNames = {QStringLiteral("A"), QStringLiteral("B")};
    s.fontFiles = {QStringLiteral("/fonts/a.ttf"), QStringLiteral("/fonts/b.ttf")};
    const QString text = u8("一二三四五六七八九十一二三四五六七八九十一二三四五");
    // The filter passed in still has the default font and size 36. With random size, the font,
    // size, text and place are all laid out again and replaced.
    const QString filter = drawtext::makeDrawText(s.base, text, QStringLiteral(":enable='gte(t\\,1)'"),
                                                  440, 960, 10, 10, {});
    // r: 0.5 -> 35 characters tried; 1/3 -> size 40; 0.75 -> font [1.5] = 2,
    // the last entry. Ten characters of 40 pixels fit 440 - 20.
    const QString f = drawtext::makeCenterZimu(filter, text, 440, 960, s, fixedMeasure,
                                               sequence({0.5, 1.0 / 3.0, 0.75}));
    // Ten characters at 40 px make 400, which fits 420, while eleven make 440, which does not. So
    // the 25 characters wrap as 10, 10 and 5. Without randomise, y is 5.
    EXPECT_EQ(f, QStringLiteral("drawtext=fontfile=/fonts/b.ttf:text='") +
                     u8("一二三四五六七八九十\r\n一二三四五六七八九十\r\n一二三四五\r\n") +
                     QStringLiteral("':expansion=normal:y=5:x=(w-text_w)/2:fontsize=40:"
                                    "fontcolor=red@00.5:shadowx=0:shadowy=0:box=1:boxcolor=red@0"));

    // With a random place: three lines, 6 breaks, 44 pixels a line:
    // y = [(960 - 7 x 44) x 0.5 + 5] = 331.
    s.base.randomise = true;
    const QString g = drawtext::makeCenterZimu(filter, text, 440, 960, s, fixedMeasure,
                                               sequence({0.5, 1.0 / 3.0, 0.75, 0.5}));
    // The fourth draw, 0.5, sets y.
    EXPECT_TRUE(g.contains(QStringLiteral(":y=331:x=(w-text_w)/2:fontsize=40:"))) << g.toStdString();

    // An empty text is one empty line.
    const QString e = drawtext::makeCenterZimu(filter, QString(), 440, 960, s, fixedMeasure,
                                               sequence({0.5, 1.0 / 3.0, 0.75, 0.5}));
    // An empty text still becomes one line: a lone CR LF.
    EXPECT_TRUE(e.contains(QStringLiteral(":text='\r\n':"))) << e.toStdString();
}

TEST(Drawtext, LinesThatFitStayWithinTheWidth)
{
    // Whatever the random numbers, each wrapped line measures at most
    // W - 20 at the size the filter draws (when 5 characters fit at all).
    drawtext::CentredSettings s;
    s.base = defaults();
    s.base.style = drawtext::kStyleCentred;
    s.randomSize = true;
    const QString text = QString(u8("国")).repeated(100);
    for (double r : {0.0, 0.3, 0.6, 0.99}) {
        SCOPED_TRACE(r);
        const QString f = drawtext::makeCenterZimu(QString(), text, 540, 960, s, fixedMeasure,
                                                   sequence({r, r, r}));
        // The 6 skips "text='" itself. The text then runs to the next apostrophe, since this text
        // holds none.
        const qsizetype a = f.indexOf(QStringLiteral("text='")) + 6;
        // The trailing CR LF leaves an empty last piece, which SkipEmptyParts drops.
        const QStringList lines = f.mid(a, f.indexOf(u'\'', a) - a).split(QStringLiteral("\r\n"),
                                                                        Qt::SkipEmptyParts);
        // The drawn size is read back from the filter: the digits between "fontsize=" and the next
        // colon.
        const int size = f.section(QStringLiteral("fontsize="), 1).section(u':', 0, 0).toInt();
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &line : lines)
            EXPECT_LE(fixedMeasure(line, size, {}, {}).width(), 540 - 20);
    }
}

TEST(Drawtext, SizeLoweringStopsAtOne)
{
    // A 5,000-character line on a small video can never fit its height:
    // the size goes down to 1 and the filter is made.
    drawtext::CentredSettings s;
    s.base = defaults();
    s.base.style = drawtext::kStyleCentred;
    s.base.randomise = true;
    s.randomSize = true;
    const QString text = QStringLiteral("x").repeated(5000);
    // Every size is 1 x 30 pixels a character, so nothing ever fits.
    const auto stubborn = [](const QString &t, int, const QString &, const QString &) {
        return QSize(int(t.size()), 30);
    };
    const QString f = drawtext::makeCenterZimu(QString(), text, 160, 120, s, stubborn,
                                               sequence({0.5, 0.5, 0.5, 0.5}));
    EXPECT_TRUE(f.contains(QStringLiteral(":fontsize=1:"))) << f.left(200).toStdString();
    // A block taller than the 120 px video gets y = 0 here.
    EXPECT_TRUE(f.contains(QStringLiteral(":y=0:x=(w-text_w)/2"))) << f.left(200).toStdString();
}

TEST(Drawtext, RunningClockIsNeverCut)
{
    drawtext::CentredSettings s;
    s.base = defaults();
    s.base.style = drawtext::kStyleCentred;
    s.randomSize = true;
    // The width of 200 is too narrow for many characters at size 50, yet the clock text comes out
    // exactly as kClockText, with no breaks inserted.
    const QString f = drawtext::makeCenterZimu(QString(), drawtext::kClockText, 200, 960, s,
                                               fixedMeasure, sequence({0.5, 0.5}));
    EXPECT_TRUE(f.contains(QStringLiteral(":text=") + drawtext::kClockText + QStringLiteral(":expansion")))
        << f.toStdString();
}
