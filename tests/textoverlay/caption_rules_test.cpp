// The pure rules of the caption and subtitle settings.
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "textoverlay/caption_rules.h"

using namespace captions;

TEST(CaptionLine, PicksAmongTheLinesBeforeTheLastAndNeverBelowZero)
{
    struct Case
    {
        const char *text;
        double r;
        const char *expected; // nullptr: no line
    };
    const Case cases[] = {
        // Five lines and a closing break: six elements, index = int(r x 4).
        {"a\r\nb\r\nc\r\nd\r\ne\r\n", 0.0, "a"},
        {"a\r\nb\r\nc\r\nd\r\ne\r\n", 0.3, "b"},
        {"a\r\nb\r\nc\r\nd\r\ne\r\n", 0.99, "d"},
        // Line feeds alone count as line breaks too.
        {"a\nb\nc\nd\ne\n", 0.99, "d"},
        // Three lines without a closing break: always the first.
        {"x\r\ny\r\nz", 0.0, "x"},
        {"x\r\ny\r\nz", 0.99, "x"},
        // A single line, with or without its break, previews itself.
        {"only", 0.0, "only"},
        {"only", 0.7, "only"},
        {"only\r\n", 0.7, "only"},
        // "\r" written in a line is a line break of the caption.
        {"one\\rtwo", 0.5, "one\ntwo"},
        {"", 0.5, nullptr},
    };
    for (const Case &c : cases) {
        const auto line = previewLine(u8(c.text), c.r);
        if (!c.expected)
            EXPECT_FALSE(line.has_value()) << c.text;
        else
            EXPECT_EQ(line.value_or(QStringLiteral("<none>")), u8(c.expected))
                << c.text << " r=" << c.r;
    }
    EXPECT_EQ(previewLineIndex(0, 0.5), -1);
    EXPECT_EQ(previewLineIndex(1, 0.9), 0);
}

TEST(CaptionBand, LeavingTheBoxBringsTheValueIntoRange)
{
    const std::pair<const char *, const char *> cases[] = {
        {"3", "5"}, {"250", "100"}, {"", "5"}, {"60", "60"}, {"5", "5"},
        {"100", "100"}, {"12abc", "12"}, {"abc", "5"}, {"7.5", "7.5"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(correctedBandText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}


TEST(SubtitleText, TopAndBottomParts)
{
    const std::pair<const char *, const char *> cases[] = {
        {" 上面 | 下面 ", "上面|下面"},
        {"abc|", "上部文字|下部文字"},
        {"|abc", "上部文字|下部文字"},
        {"  |  ", "上部文字|下部文字"},
        {"a|b|c", "a|b"},
        {"123456789012345678901234567890XYZ|b", "123456789012345678901234567890|b"},
    };
    for (const auto &[in, out] : cases) {
        bool missing = true;
        EXPECT_EQ(topBottomText(u8(in), &missing), u8(out)) << in;
        EXPECT_FALSE(missing) << in;
    }
    bool missing = false;
    EXPECT_EQ(topBottomText(QStringLiteral("Tandemix"), &missing), kDefaultPair);
    EXPECT_TRUE(missing);
}

TEST(SubtitleText, CutsWithoutSplittingACharacter)
{
    EXPECT_EQ(leftChars(QString(70, u'a'), 60), QString(60, u'a'));
    EXPECT_EQ(leftChars(QStringLiteral("short"), 60), QStringLiteral("short"));
    // An emoji is two UTF-16 units; the cut never leaves half of one.
    const QString s = QString(59, u'a') + QString::fromUtf8("😀") + QStringLiteral("b");
    EXPECT_EQ(leftChars(s, 60), QString(59, u'a'));
}

TEST(SubtitleColour, ColourRowsAndOpacityNumbers)
{
    EXPECT_EQ(colourFromTriple(QStringLiteral("148,0,211")), QColor(148, 0, 211));
    EXPECT_EQ(colourFromTriple(QStringLiteral("255,255,255")), QColor(Qt::white));
    for (const char *bad : {"", "1,2", "1,2,3,4", "a,b,c", "256,0,0", "-1,0,0"})
        EXPECT_FALSE(colourFromTriple(QString::fromLatin1(bad)).has_value()) << bad;
}
