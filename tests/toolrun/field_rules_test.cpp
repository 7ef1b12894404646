/*
 * Checks the field rules of the settings boxes by calling them directly: which keys each KeySet
 * lets through, whether a whole pasted or composed text fits a set and a length limit, the steps a
 * box runs when it is left, and the checks of boxes that depend on another box. It also covers the
 * output-name cleaner and the conversions of box texts into tool values. Most results carry a
 * value or text together with a beep count, and the tests pin both. Boxes are looked up by name
 * with fields::box. checkStored reads a stored text back against a box's limits and reports
 * whether it was kept, clamped or reset.
 */
#include <gtest/gtest.h>

#include "toolrun/field_rules.h"

using fields::KeySet;

TEST(FieldRules, KeySets)
{
    // One key set with the keys it must accept and those it must refuse; backspace is in every
    // accepted list, so each set lets it through.
    struct Case
    {
        KeySet set;
        const char *ok;
        const char *refused;
    };
    const Case cases[] = {
        {KeySet::Digits, "0123456789\b", ".-xe +,"},
        {KeySet::DigitsPoint, "0123456789.\b", "-xe +,"},
        {KeySet::DigitsPointMinus, "0123456789.-\b", "xe +,"},
        {KeySet::Any, "0a?.-x\b", ""},
    };
    // Each character is tried as a single key widened to char16_t, and the streamed character
    // names the failing key in the message.
    for (const Case &c : cases) {
        for (const char *p = c.ok; *p; ++p)
            EXPECT_TRUE(fields::keyAllowed(c.set, char16_t(*p))) << *p;
        for (const char *p = c.refused; *p; ++p)
            EXPECT_FALSE(fields::keyAllowed(c.set, char16_t(*p))) << *p;
    }
    // Full-width digits are not digits of the box.
    EXPECT_FALSE(fields::keyAllowed(KeySet::Digits, u'５'));
}

TEST(FieldRules, WholeTextsAsPastedOrComposed)
{
    // The second argument is the length limit: "100" fits 3, "1000" does not, and a letter fails a
    // digit set whatever the length.
    EXPECT_TRUE(fields::textAllowed(KeySet::Digits, 3, "100"));
    EXPECT_FALSE(fields::textAllowed(KeySet::Digits, 3, "1000"));
    EXPECT_FALSE(fields::textAllowed(KeySet::Digits, 3, "1a"));
    // Backspace passes as a key but not inside a whole text, and with a limit of 0 a twelve-digit
    // text still passes, so 0 sets no length.
    EXPECT_FALSE(fields::textAllowed(KeySet::Digits, 0, "1\b"));
    EXPECT_TRUE(fields::textAllowed(KeySet::Digits, 0, "123456789012"));
    EXPECT_TRUE(fields::textAllowed(KeySet::DigitsPointMinus, 4, "-1.5"));
    // The limit counts characters, not bytes: 30 CJK characters fit a limit of 30 and 31 do not.
    EXPECT_TRUE(fields::textAllowed(KeySet::Any, 30, QString(30, u'名')));
    EXPECT_FALSE(fields::textAllowed(KeySet::Any, 30, QString(31, u'名')));
}

TEST(FieldRules, LeavingChecksOfThePlainBoxes)
{
    // Box name, the text typed into it, and the text the box must show after its leaving steps.
    struct Case
    {
        const char *box;
        const char *text;
        const char *after;
    };
    // The expectations fit reading a non-number ("", "abc", "-") as 0 before the steps, so TFSize
    // ends at its floor of 10 and TContrast at 0; "007" is 7 and is raised to 10.
    const Case cases[] = {
        {"TFSize", "120", "100"},    {"TFSize", "5", "10"},       {"TFSize", "007", "10"},
        {"TFSize", "85", "85"},      {"TFSize", "", "10"},        {"TFSize", "abc", "10"},
        {"TContrast", "2.5", "2"},   {"TContrast", "-3", "-2"},   {"TContrast", "-1.5", "-1.5"},
        {"TContrast", "-", "0"},     {"TSaturation", "4", "3"},   {"TSaturation", "-1", "0"},
        {"TTouM", "300", "255"},     {"TTouM", "", "0"},          {"TMixTouM", "150", "50"},
        {"TMixTouM", "2", "5"},      {"TMixTouM", "100", "100"},  {"TStart", "2000", "3"},
        {"TStart", "12.5", "12.5"},  {"TEnd", "2000", "3"},       {"TNum", "0", "1"},
        {"TNum", "", "1"},           {"TCouple", "0", "1"},       {"TCouple", "12.5", "12.5"},
        {"TCouple", "100000", "1"},  {"TLeng", "3", "5"},         {"TLeng", "20000", "20"},
        {"TLeng", "10800", "10800"}, {"TTimeOut", "5", "10"},     {"TTimeOut", "9000", "600"},
        {"TTimeOut", "1800", "1800"}, {"TPlay", "-1", "0"},       {"TPlay", "10000", "0"},
    };
    for (const Case &c : cases) {
        // An unknown box name gives nullptr, and the assertion stops the case before b is used.
        const fields::Box *b = fields::box(c.box);
        ASSERT_NE(b, nullptr) << c.box;
        // valueOf turns the text into a number, applySteps runs the box's steps on it, and textOf
        // prints it back; whole values such as 2 print without a decimal point, and -1.5 prints as
        // it stands.
        const auto r = fields::applySteps(fields::valueOf(c.text), b->steps);
        EXPECT_EQ(fields::textOf(r.value).toStdString(), c.after) << c.box << " " << c.text;
        // Leaving a plain box corrects the value silently, so none of these cases beeps.
        EXPECT_EQ(r.beeps, 0);
    }
}

TEST(FieldRules, LinkedAndSpecialBoxes)
{
    // checkSize2 takes the second size and then the first: 50 is raised to the first size 85, 120
    // is cut to the cap of 100, and 90 lies between the two and stays.
    EXPECT_EQ(fields::checkSize2(50, 85).value, 85);
    EXPECT_EQ(fields::checkSize2(120, 85).value, 100);
    EXPECT_EQ(fields::checkSize2(90, 85).value, 90);

    // TMixTouM2: own limits first, then never below the first opacity,
    // whose text is taken over as it stands.
    EXPECT_EQ(fields::checkMixTouM2("30", "3").text, "30");
    EXPECT_EQ(fields::checkMixTouM2("150", "60").text, "60");   // 50 < 60
    // 150 is first cut to the box's own cap of 50, which is not below 40, so 50 stays; next, 2 is
    // raised to the box's own floor of 5, which is already above the first opacity of 3.
    EXPECT_EQ(fields::checkMixTouM2("150", "40").text, "50");
    EXPECT_EQ(fields::checkMixTouM2("2", "3").text, "5");
    EXPECT_EQ(fields::checkMixTouM2("20", "060").text, "060");

    struct BitsCase
    {
        double in;
        double out;
        int beeps;
    };
    // Halves go to the even neighbour (1.5 and 2.5 to 2, 100.5 to 100) without a beep; 101 and 150
    // are raised to 200 and 99999 is cut to 80000, each with one beep.
    for (const BitsCase &c : {BitsCase{150, 200, 1}, {100, 100, 0}, {200, 200, 0},
                              {99999, 80000, 1}, {1.5, 2, 0}, {2.5, 2, 0}, {100.5, 100, 0},
                              {101, 200, 1}}) {
        const auto r = fields::checkBits(c.in);
        EXPECT_EQ(r.value, c.out) << c.in;
        EXPECT_EQ(r.beeps, c.beeps) << c.in;
    }

    // checkSpeed cuts 400 to 360 with one beep; -1 becomes 0 with two beeps, and 30 also beeps
    // once.
    EXPECT_EQ(fields::checkSpeed(400).value, 360);
    EXPECT_EQ(fields::checkSpeed(400).beeps, 1);
    EXPECT_EQ(fields::checkSpeed(-1).value, 0);
    EXPECT_EQ(fields::checkSpeed(-1).beeps, 2);
    EXPECT_EQ(fields::checkSpeed(30).beeps, 1);

    // orderSpeedPair puts the smaller speed first and reports the swap; with 1 as its last
    // argument the test expects "020" to come back as "20".
    auto p = fields::orderSpeedPair("30", "20", 0);
    EXPECT_TRUE(p.swapped);
    EXPECT_EQ(p.first, "20");
    EXPECT_EQ(p.second, "30");
    p = fields::orderSpeedPair("30", "020", 1);
    EXPECT_TRUE(p.swapped);
    EXPECT_EQ(p.first, "20");
    EXPECT_EQ(p.second, "30");
    p = fields::orderSpeedPair("10", "20", 0);
    EXPECT_FALSE(p.swapped);
}

TEST(FieldRules, OutputBaseName)
{
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 2));
    // Surrounding spaces are trimmed and the ? and : characters are dropped from the name.
    auto r = fields::cleanCoupleName("  x?y:z  ", at);
    EXPECT_EQ(r.text, "xyz");
    EXPECT_EQ(r.beeps, 0);
    r = fields::cleanCoupleName(R"(a"b\c/d<e>f*g|h)", at);
    EXPECT_EQ(r.text, "abcdefgh");
    // When nothing is left, the name falls back to the given time written as fourteen digits, year
    // first, and one beep marks the fallback; a name of spaces only falls back the same way.
    r = fields::cleanCoupleName("???", at);
    EXPECT_EQ(r.text, "20240307090502");
    EXPECT_EQ(r.beeps, 1);
    r = fields::cleanCoupleName("   ", at);
    EXPECT_EQ(r.text, "20240307090502");
    // Non-Latin letters and an inner space pass through unchanged.
    r = fields::cleanCoupleName(QStringLiteral("合并 输出"), at);
    EXPECT_EQ(r.text, QStringLiteral("合并 输出"));
}

TEST(FieldRules, TimeoutFromAnyText)
{
    EXPECT_EQ(fields::timeoutSeconds("1800"), 1800);
    // Texts without a number give 0.
    EXPECT_EQ(fields::timeoutSeconds(""), 0);
    EXPECT_EQ(fields::timeoutSeconds("-"), 0);
    EXPECT_EQ(fields::timeoutSeconds("."), 0);
    // Fractions round half to even: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(fields::timeoutSeconds("2.5"), 2);
    EXPECT_EQ(fields::timeoutSeconds("3.5"), 4);
    // Numbers beyond int saturate at INT_MAX or INT_MIN instead of wrapping.
    EXPECT_EQ(fields::timeoutSeconds("99999999999999"), INT_MAX);
    EXPECT_EQ(fields::timeoutSeconds("-99999999999999"), INT_MIN);
}

TEST(FieldRules, ValuesTheVideoToolRefusesAreClamped)
{
    // The expected values fit a division by ten clamped to 0..1: 5 gives 0.5, 255 gives 25.5 and
    // is cut to 1, and -3 gives 0.
    EXPECT_DOUBLE_EQ(fields::chromaKeyBlend("0"), 0);
    EXPECT_DOUBLE_EQ(fields::chromaKeyBlend("5"), 0.5);
    EXPECT_DOUBLE_EQ(fields::chromaKeyBlend("255"), 1);
    EXPECT_DOUBLE_EQ(fields::chromaKeyBlend("-3"), 0);
    // Colour balance follows the same division, clamped to -1..1, and a non-number gives 0.
    EXPECT_DOUBLE_EQ(fields::colorBalanceValue("6"), 0.6);
    EXPECT_DOUBLE_EQ(fields::colorBalanceValue("25"), 1);
    EXPECT_DOUBLE_EQ(fields::colorBalanceValue("-25"), -1);
    EXPECT_DOUBLE_EQ(fields::colorBalanceValue("abc"), 0);
    // Opacity is clamped to 0..100, and 12.5 comes out as 12.
    EXPECT_EQ(fields::opacityPercent("60"), 60);
    EXPECT_EQ(fields::opacityPercent("150"), 100);
    EXPECT_EQ(fields::opacityPercent("-5"), 0);
    EXPECT_EQ(fields::opacityPercent("12.5"), 12);
}

TEST(FieldRules, StoredValuesPassTheBoxsOwnRule)
{
    // A value from the settings store (a crash, a hand edit, another
    // machine) is clamped to the box's limits when it is a number and reset
    // to the box's own value when it is not: only a number in range reaches
    // a command.
    using K = fields::StoredChecked;
    // Box name, stored text, expected text, and whether the stored value was kept, clamped or
    // reset.
    struct Case
    {
        const char *box;
        const char *stored;
        const char *after;
        K::Kind kind;
    };
    // Trailing characters, a percent sign, options after a comma or colon, an overflowing number
    // and nan all reset to the box's own value, while surrounding spaces are trimmed and the value
    // inside is kept.
    const Case cases[] = {
        {"TFSize", "99999999999", "100", K::Clamped},
        {"TFSize", "70", "70", K::Kept},
        {"TFSize", "3", "10", K::Clamped},
        {"TFSize", "", "85", K::Reset},
        {"TFSize", "85%", "85", K::Reset},
        {"TContrast", "abc", "1.5", K::Reset},
        {"TContrast", "1,metadata=mode=print:file=/tmp/x", "1.5", K::Reset},
        {"TContrast", "1.25", "1.25", K::Kept},
        {"TContrast", " 1.25 ", "1.25", K::Kept},
        {"TContrast", "-7", "-2", K::Clamped},
        {"TContrast", "1e400", "1.5", K::Reset},
        {"TContrast", "nan", "1.5", K::Reset},
        {"TSaturation", "9", "3", K::Clamped},
        {"TSaturation", "2:x=1", "2", K::Reset},
        {"TDark", "-40", "-10", K::Clamped},
        {"TMean", "x", "5", K::Reset},
        {"TBright", "10", "10", K::Kept},
        {"TBright", "inf", "6", K::Reset},
        {"TPX", "99999", "9999", K::Clamped},
        {"TPX", "-50", "-50", K::Kept},
        {"TPy", "12ab", "0", K::Reset},
        {"TPy", "", "0", K::Reset},
    };
    for (const Case &c : cases) {
        const auto r = fields::checkStored(QString::fromLatin1(c.box), QString::fromUtf8(c.stored));
        EXPECT_EQ(r.text.toStdString(), c.after) << c.box << " " << c.stored;
        EXPECT_EQ(r.kind, c.kind) << c.box << " " << c.stored;
    }
    // A box without a rule of its own keeps its text.
    EXPECT_EQ(fields::checkStored(QStringLiteral("TCoupleName"), QStringLiteral("a b")).text, "a b");
}
