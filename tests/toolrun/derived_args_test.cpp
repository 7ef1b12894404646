/*
 * Checks the helpers in derived that turn user settings into tool arguments and sizes. These cover
 * compression and thread texts, the typed output size and its allowed keys, and the resize size
 * written with derived::kTimes. Each helper is a pure function of its arguments, so the tests are
 * plain input and output tables.
 */
#include <gtest/gtest.h>

#include "toolrun/derived_args.h"

using derived::Size;

// crfArg gives nothing for a value of zero or less and otherwise wraps the given text. threadsArg
// adds one to a positive count, so 1 gives " -threads 2 " and 3 gives " -threads 4 ".
TEST(DerivedArgs, CompressionAndThreadTexts)
{
    EXPECT_EQ(derived::crfArg(0, "0"), "");
    EXPECT_EQ(derived::crfArg(-1, ""), "");
    EXPECT_EQ(derived::crfArg(23, "23"), " -crf 23 ");
    EXPECT_EQ(derived::crfArg(50, "50"), " -crf 50 ");
    EXPECT_EQ(derived::threadsArg(-1), "");
    EXPECT_EQ(derived::threadsArg(0), "");
    EXPECT_EQ(derived::threadsArg(1), " -threads 2 ");
    EXPECT_EQ(derived::threadsArg(3), " -threads 4 ");
}

// In mode 6 each side is rounded up to even and held within 128 to 1920. For example, 1279x721
// becomes 1280x722, and 100x3000 becomes 128x1920. A number too big to parse counts as the top,
// 1920. In other modes the text is tidied but no size is derived. Text without a lowercase x falls
// back to 540x960 with a beep.
TEST(DerivedArgs, LeavingTheOutputSize)
{
    struct Case
    {
        const char *text;
        int mode;
        const char *after;
        std::optional<Size> derived;
        bool beep;
    };
    const Case cases[] = {
        {"1279x721", 6, "1280x722", Size{1280, 722}, false},
        {"100x3000", 6, "128x1920", Size{128, 1920}, false},
        {"1921x9", 6, "1920x128", Size{1920, 128}, false},
        {"640x480 ", 6, "640x480", Size{640, 480}, false},
        {"0720x1280", 0, "720x1280", std::nullopt, false},
        {"3000x2000", 7, "3000x2000", std::nullopt, false},
        {"1280x720x99", 0, "1280x720", std::nullopt, false},
        {"x", 0, "0x0", std::nullopt, false},
        {"x", 6, "128x128", Size{128, 128}, false},
        {"99999999999999999999x1", 6, "1920x128", Size{1920, 128}, false},
        // no "x": the default size in every job mode, with a beep
        {"1280", 0, "540x960", Size{540, 960}, true},
        {"1280", 6, "540x960", Size{540, 960}, true},
        {"", 3, "540x960", Size{540, 960}, true},
        {"自定义", 6, "540x960", Size{540, 960}, true},
        {"1280X720", 6, "540x960", Size{540, 960}, true},
    };
    for (const Case &c : cases) {
        const auto r = derived::leaveOutSize(QString::fromUtf8(c.text), c.mode);
        EXPECT_EQ(r.text.toStdString(), c.after) << c.text;
        EXPECT_EQ(r.derived, c.derived) << c.text;
        EXPECT_EQ(r.beep, c.beep) << c.text;
    }
}

// Only mode 6 yields a size, and only from text leaveOutSize would parse.
TEST(DerivedArgs, ChoosingAnOutputSize)
{
    EXPECT_EQ(derived::chooseOutSize("640x480 ", 6), (Size{640, 480}));
    EXPECT_EQ(derived::chooseOutSize("1279x721", 6), (Size{1280, 722}));
    EXPECT_EQ(derived::chooseOutSize("640x480 ", 0), std::nullopt);
    EXPECT_EQ(derived::chooseOutSize(QStringLiteral("自定义"), 6), std::nullopt);
}

// char16_t(8) is backspace, so the user can still erase characters. Uppercase X, blanks and other
// separators are refused.
TEST(DerivedArgs, OutputSizeKeys)
{
    for (char16_t ch : {u'0', u'9', u'x', char16_t(8)})
        EXPECT_TRUE(derived::outSizeKeyAllowed(ch));
    for (char16_t ch : {u'X', u'*', u' ', u'-', u'.', u'a'})
        EXPECT_FALSE(derived::outSizeKeyAllowed(ch));
}

// Sizes outside the accepted range fall back to 640×480, for example 50×2000 and 1921×1921. A zero
// side or a missing × gives 0×0. Halves round to even before the even round-up, so 100.5 gives 100
// and 101.5 gives 102.
TEST(DerivedArgs, ResizeSize)
{
    const QString t = QString(derived::kTimes);
    const std::pair<QString, QString> cases[] = {
        {"50" + t + "2000", "640" + t + "480"},
        {"721" + t + "481", "722" + t + "482"},
        {"0" + t + "480", "0" + t + "0"},
        {"640" + t + "0", "0" + t + "0"},
        {"0" + t + "0", "0" + t + "0"},
        {"640" + t + "480 ", "640" + t + "480"},
        {"1920" + t + "1080", "1920" + t + "1080"},
        {"1921" + t + "1921", "640" + t + "480"},
        {"99.5" + t + "100.5", "100" + t + "100"}, // halves to even: 100, 100
        {"101.5" + t + "200", "102" + t + "200"},
        // no "×" (the "x" of the output size does not count): no resizing
        {"1280x720", "0" + t + "0"},
        {"", "0" + t + "0"},
        {"99999999999" + t + "99999999999", "640" + t + "480"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(derived::leaveSizeCut(in), out) << in.toStdString();

    // One named choice gives 1920×1080 whatever screen size is passed. The other takes the screen
    // size given. An explicit size is no choice, so it returns nullopt.
    EXPECT_EQ(derived::chooseSizeCut(QStringLiteral("自定义"), 1, 1), "1920" + t + "1080");
    EXPECT_EQ(derived::chooseSizeCut(QStringLiteral("当前屏幕分辨率"), 2560, 1440),
              "2560" + t + "1440");
    EXPECT_EQ(derived::chooseSizeCut("720" + t + "480", 1, 1), std::nullopt);
}
