/*
 * Pins the exact texts and values of the num helpers and of splitCommandText: megabyte and
 * elapsed-time texts, half-to-even rounding, shortest decimal texts that read back to the same
 * double, and lenient versus strict number parsing.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/numbers.h"
#include "platform/tokenizer.h"

TEST(Numbers, MegabyteTexts)
{
    // Bytes are divided by 1048576 and rounded to three decimals, with trailing zeros dropped: 524
    // gives about 0.0004997 and shows 0, 525 gives about 0.0005007 and shows 0.001, and 65536 is
    // exactly 0.0625, a tie that goes to the even 0.062.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"}, {524, "0"}, {525, "0.001"}, {65536, "0.062"}, {13107200, "12.5"},
        {1048576, "1"}, {2 * 1048576 + 1048576 / 8, "2.125"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(num::megabytes(bytes).toStdString(), text) << bytes;
}

TEST(Numbers, RoundsHalvesToEven)
{
    EXPECT_EQ(num::roundEven(2.5), 2);
    EXPECT_EQ(num::roundEven(3.5), 4);
    EXPECT_EQ(num::roundEven(-2.5), -2);
    EXPECT_EQ(num::roundEven(2.6), 3);
    // With a count of decimals, the same tie rule holds at that place.
    EXPECT_DOUBLE_EQ(num::roundEven(0.0625, 3), 0.062);
    EXPECT_DOUBLE_EQ(num::roundEven(12.345, 2), 12.34);
    EXPECT_DOUBLE_EQ(num::roundEven(25.0, 2), 25.0);
}

TEST(Numbers, ShortestTexts)
{
    EXPECT_EQ(num::shortest(1.0), "1");
    EXPECT_EQ(num::shortest(0.7), "0.7");
    EXPECT_EQ(num::shortest(12.5), "12.5");
    EXPECT_EQ(num::shortest(-0.25), "-0.25");
    EXPECT_EQ(num::shortest(0.001), "0.001");
    EXPECT_EQ(num::shortest(1e7), "10000000");
}

TEST(Numbers, LargeNumbersKeepEveryDigit)
{
    // Written out in full, a double can have 309 digits before the point;
    // each one is the number's own, none cut off.
    // Powers of two: exact doubles, none right at a power of ten.
    for (const double v : {std::ldexp(1.0, 176), -std::ldexp(1.0, 206), std::ldexp(1.0, 210),
                           std::ldexp(1.0, 333), -std::ldexp(1.0, 665), DBL_MAX}) {
        const QString text = num::shortest(v);
        // For 2^176, about 9.6e52, log10 is 52.98, so 53 digits are expected, plus one for a minus
        // sign.
        const int digits = int(std::floor(std::log10(std::fabs(v)))) + 1;
        EXPECT_EQ(text.size(), digits + (v < 0 ? 1 : 0)) << v;
        EXPECT_FALSE(text.contains(u'.')) << v;
        EXPECT_EQ(text.toDouble(), v) << v;
        EXPECT_EQ(num::doubleText(v).toDouble(), v) << v;
    }
    // Rounding to decimals keeps every whole unit, however many there are.
    EXPECT_DOUBLE_EQ(num::roundEven(123456789012.3456, 3), 123456789012.346);
    EXPECT_DOUBLE_EQ(num::roundEven(-98765432109876.5, 1), -98765432109876.5);
    EXPECT_EQ(num::roundEven(1e306, 3), 1e306);
    EXPECT_EQ(num::roundEven(DBL_MAX, 2), DBL_MAX);
}

TEST(Numbers, LeadingNumber)
{
    EXPECT_DOUBLE_EQ(num::leadingNumber("12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(num::leadingNumber("  -3"), -3);
    EXPECT_DOUBLE_EQ(num::leadingNumber("x1"), 0);
    EXPECT_DOUBLE_EQ(num::leadingNumber(""), 0);
    // An exponent mark without digits is not taken, so 7e gives 7, and reading stops at the first
    // character that cannot continue the number, so 540x960 gives 540.
    EXPECT_DOUBLE_EQ(num::leadingNumber("540x960"), 540);
    EXPECT_DOUBLE_EQ(num::leadingNumber(".5"), 0.5);
    EXPECT_DOUBLE_EQ(num::leadingNumber("1e3"), 1000);
    EXPECT_DOUBLE_EQ(num::leadingNumber("7e"), 7);
}

TEST(Numbers, StrictNumberTakesOnlyAWholeNumber)
{
    EXPECT_EQ(num::strictNumber(QStringLiteral("5")), 5.0);
    EXPECT_EQ(num::strictNumber(QStringLiteral(" 7.5 ")), 7.5);
    EXPECT_EQ(num::strictNumber(QStringLiteral(".5")), 0.5);
    EXPECT_EQ(num::strictNumber(QStringLiteral("-1e3")), -1000.0);
    // Unlike leadingNumber, the whole text apart from surrounding spaces must be a finite number;
    // anything else, including an overflow, gives no value.
    for (const char *bad : {"", "a", "5a", "1.2.3", "-", "inf", "1e999"})
        EXPECT_FALSE(num::strictNumber(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Numbers, ElapsedShowsRealHours)
{
    EXPECT_EQ(num::elapsedText(0), "00:00:00");
    EXPECT_EQ(num::elapsedText(3907), "01:05:07");
    EXPECT_EQ(num::elapsedText(59), "00:00:59");
    // Hours are not wrapped at a day: 360000 seconds shows as 100 hours.
    EXPECT_EQ(num::elapsedText(100 * 3600), "100:00:00");
}

TEST(Tokenizer, SplitsLikeTheCommandTexts)
{
    // Spaces split arguments, double quotes group and are stripped, and a backslash-comma inside
    // quotes stays as written.
    EXPECT_EQ(splitCommandText(R"( -i "/a b/c.mp4"  -vf "scale=1:2,pad=t\,0" -y "/o.mp4")"),
              (QStringList{"-i", "/a b/c.mp4", "-vf", "scale=1:2,pad=t\\,0", "-y", "/o.mp4"}));
    EXPECT_EQ(splitCommandText(R"(-metadata title="" -y)"),
              (QStringList{"-metadata", "title=", "-y"}));
    EXPECT_EQ(splitCommandText(R"(a "" b)"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitCommandText(R"(C:\x\y "q\"")"), (QStringList{"C:\\x\\y", "q\\"}));
    EXPECT_TRUE(splitCommandText("   ").isEmpty());
    // Shell characters inside quotes stay part of one argument.
    EXPECT_EQ(splitCommandText(R"(-i "/视频 1/a;rm -rf.mp4")"),
              (QStringList{"-i", "/视频 1/a;rm -rf.mp4"}));
}
