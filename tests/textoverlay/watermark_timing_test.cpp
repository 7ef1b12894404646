// The timing syntax of text watermarks: what the box keeps of a typed text
// and the timing text of the drawtext filter.
#include <gtest/gtest.h>

#include "textoverlay/watermark_timing.h"

namespace {

// Builds a QString from UTF-8, so Chinese and full-width characters in the literals stay intact.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

struct TimingCase
{
    const char *typed;
    const char *box;    // what the box shows when the focus leaves it
    // L = 60 is the video length passed to zimuTiming.
    const char *timing; // the timing text of the box's text, L = 60
};

} // namespace

TEST(WatermarkTiming, TypedTextsBecomeBoxTextsAndTimings)
{
    // With L = 60: the full-width comma and the spaces go, and bounds are sorted, so "10%,5%"
    // becomes 3..6. "-150%" is capped at "-99%" (59.4), and "5-0" counts from the end (60 − 5 =
    // 55). Under "+a-b", a is raised to at least 1 and b capped at 300, so "+0-500" gives the
    // period 1 + 300 = 301. Star forms give "5+n*k", and a single number or a zero window gives no
    // timing.
    const TimingCase cases[] = {
        {" 5，10 ", "5,10", ":enable='between(t\\,5\\,10)'"},
        {"10,5", "10,5", ":enable='between(t\\,5\\,10)'"},
        {"10%,5%", "5%,10%", ":enable='between(t\\,3\\,6)'"},
        {"5%", ",5%", ":enable='between(t\\,0\\,3)'"},
        {"-0", "-1", ":enable='lte(t\\,1)'"},
        {"-150%", "-99%", ":enable='lte(t\\,59.4)'"},
        {"-150", "-150", ":enable='lte(t\\,150)'"},
        {"5-", "5-", ":enable='gte(t\\,5)'"},
        {"10%-", "10%-", ":enable='gte(t\\,6)'"},
        {"5-0", "5-0", ":enable='gte(t\\,55)'"},
        {"10%-0", "10%-0", ":enable='gte(t\\,54)'"},
        {"+5-3", "+5-3", ":enable='gte(mod(t\\,8)\\,3)'"},
        {"+0-500", "+1-300", ":enable='gte(mod(t\\,301)\\,300)'"},
        {"+5-3+", "+5-3+", ":enable='gte(mod(t\\,8)\\,3)'"},
        {"*3S", "*3s", "5+n*3"},
        {"*3", "*3", "5+n*3"},
        {"*", "*", "5+n*0"},
        {"abc", "0", ""},
        {"5", "5", ""},
        {"", "0,0", ""},
        {"0,0", "0,0", ""},
        {"0%", "0,0", ""},
        {"2.5,7.25", "2.5,7.25", ":enable='between(t\\,2.5\\,7.25)'"},
    };
    // A fixed random value, so the results can be repeated.
    const auto half = [] { return 0.5; };
    for (const TimingCase &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString box = timing::normalised(u8(c.typed));
        EXPECT_EQ(box, u8(c.box));
        // The arguments are the box text, the video length, the text-mode flag and the random
        // source.
        EXPECT_EQ(timing::zimuTiming(box, 60, true, half), u8(c.timing));
    }
}

TEST(WatermarkTiming, TheUntidiedTextTimesAlike)
{
    // The timing is made from whatever the box holds, also before it was
    // tidied.
    const auto zero = [] { return 0.0; };
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("10%,5%"), 60, true, zero),
              ":enable='between(t\\,3\\,6)'");
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("+5-3+"), 60, true, zero),
              ":enable='gte(mod(t\\,8)\\,3)'");
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("*3s"), 60, true, zero), "5+n*3");
    // A percentage above 100 ends the window at the video's end.
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("50%,150%"), 60, true, zero),
              ":enable='between(t\\,30\\,60)'");
    // Without a length every percentage is 0.
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("-50%"), 0, true, zero), ":enable='lte(t\\,0)'");
}

TEST(WatermarkTiming, RandomWindowStartsBetweenTheBoundsAndLastsThreeToHundredTwentySeconds)
{
    // The start is low + r × (high − low), and the third part, held between 3 and 120, is the
    // duration. With r = 0.5 the start is 5 + 2.5 = 7.5 and -200 gives 120, so the end is 127.5.
    // With r = 0, "10,5,-1" starts at 5 and lasts 3, ending at 8.
    const QString s = timing::normalised(QStringLiteral("5,10,-200"));
    EXPECT_EQ(s, "5,10,-200");
    const auto half = [] { return 0.5; };
    EXPECT_EQ(timing::zimuTiming(s, 60, true, half), ":enable='between(t\\,7.5\\,127.5)'");
    const auto zero = [] { return 0.0; };
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("10,5,-1"), 60, true, zero),
              ":enable='between(t\\,5\\,8)'");
    // Thirds of the window are rounded to 3 decimals, halves to even.
    const auto third = [] { return 1.0 / 3.0; };
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("0,1,-10"), 60, true, third),
              ":enable='between(t\\,0.333\\,10.333)'");
}

TEST(WatermarkTiming, PercentTimesRoundToThreeDecimalsHalfToEven)
{
    const auto zero = [] { return 0.0; };
    // 7 x 12.5% = 0.875; 0.0625 x 10% = 0.00625 -> 0.006.
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("12.5%-"), 7, true, zero), ":enable='gte(t\\,0.875)'");
    // The length need not be whole seconds; percentages of it are rounded the same way.
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("-10%"), 0.0625, true, zero),
              ":enable='lte(t\\,0.006)'");
}

TEST(WatermarkTiming, TextModeOffGivesNoTiming)
{
    // With text mode off even a valid text gives an empty timing.
    EXPECT_EQ(timing::zimuTiming(QStringLiteral("5,10"), 60, false, {}), "");
}

TEST(WatermarkTiming, VideoLengthComesFromTheRowElseThePictureVideo)
{
    // A positive row length is used as given. A zero or blank row falls back to the length the
    // other arguments give, 60 here, and with the flag false a non-numeric row gives 0.
    EXPECT_EQ(timing::videoLength(QStringLiteral("12.5"), true, 2, 3, 10), 12.5);
    EXPECT_EQ(timing::videoLength(QStringLiteral("0"), true, 2, 3, 10), 60);
    EXPECT_EQ(timing::videoLength(QString(), true, 2, 3, 10), 60);
    EXPECT_EQ(timing::videoLength(QStringLiteral("x"), false, 2, 3, 10), 0);
}

TEST(WatermarkTiming, OnlyTheTimingKeysPass)
{
    // Digits, ".", "%", both commas, "-", "+", "*", both cases of "s", and backspace (8) pass.
    for (QChar c : u8("0123456789.%,，-+*sS"))
        EXPECT_TRUE(timing::keyAllowed(c.unicode())) << QString(c).toStdString();
    EXPECT_TRUE(timing::keyAllowed(8));
    for (QChar c : u8("a :;x/()（）e"))
        EXPECT_FALSE(timing::keyAllowed(c.unicode())) << QString(c).toStdString();
    EXPECT_TRUE(timing::textAllowed(u8("5%，10%")));
    // textAllowed rejects a colon and a space inside the text.
    EXPECT_FALSE(timing::textAllowed(QStringLiteral("5:10")));
    EXPECT_FALSE(timing::textAllowed(QStringLiteral("5, 10")));
}
