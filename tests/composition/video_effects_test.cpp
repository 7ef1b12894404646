// The named effects of the picture video: their filter texts, and each of
// them run by the real tool over a small clip, keeping its size.
#include <gtest/gtest.h>

#include <QStringList>

#include "composition/video_effects.h"
#include "support/media_fixtures.h"

namespace {

// Reads the literal's bytes as UTF-8, which the non-ASCII effect names and expected filter texts
// in the tables need in order to match what VideoEffectArgs returns.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

// The rows fix the fade length at 5 seconds, but never more than half the duration, and a fade-out
// starts at the duration minus that length. For 30 that gives d=5 and st=25; for 6, d=3 and st=3;
// for 3, d=1.5 and st=1.5. For 10 both halves are exactly 5.
TEST(VideoEffects, FadesAtSeveralLengths)
{
    struct Case
    {
        const char *name;
        int duration;
        const char *filter;
    };
    const Case cases[] = {
        {"淡入淡出", 30, "fade=t=in:st=0:d=5,fade=t=out:st=25:d=5"},
        {"淡入淡出", 10, "fade=t=in:st=0:d=5,fade=t=out:st=5:d=5"},
        {"淡入淡出", 6, "fade=t=in:st=0:d=3,fade=t=out:st=3:d=3"},
        {"淡入淡出", 3, "fade=t=in:st=0:d=1.5,fade=t=out:st=1.5:d=1.5"},
        {"淡入", 30, "fade=t=in:st=0:d=5"},
        {"淡入", 3, "fade=t=in:st=0:d=1.5"},
        {"淡出", 30, "fade=t=out:st=25:d=5"},
        {"淡出", 6, "fade=t=out:st=3:d=3"},
        {"淡出", 10, "fade=t=out:st=5:d=5"},
    };
    // The empty command with true asks for the bare filter text. The name and duration are
    // streamed into any failure message so the rows can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(VideoEffectArgs(u8(c.name), c.duration, QString(), true), u8(c.filter))
            << c.name << " " << c.duration;
}

// In filter form the command text is ignored, so passing a real one here shows it reaches no
// result.
TEST(VideoEffects, OtherNamesAndNoEffect)
{
    const QString cmd = QStringLiteral("-i a -y b");
    EXPECT_EQ(VideoEffectArgs(u8("水平翻转"), 10, cmd, true), QStringLiteral("hflip"));
    EXPECT_EQ(VideoEffectArgs(u8("垂直翻转"), 10, cmd, true), QStringLiteral("vflip"));
    EXPECT_EQ(VideoEffectArgs(u8("渐晕"), 10, cmd, true), QStringLiteral("vignette=PI/4"));
    EXPECT_EQ(VideoEffectArgs(u8("闪烁渐晕"), 10, cmd, true),
              QStringLiteral("vignette='PI/4+random(1)*PI/50':eval=frame"));
    EXPECT_EQ(VideoEffectArgs(u8("颤抖"), 10, cmd, true),
              QStringLiteral("crop='in_w/2:in_h/2:(in_w-out_w)/2+((in_w-out_w)/2)*sin(n/10):"
                             "(in_h-out_h)/2+((in_h-out_h)/2)*sin(n/7)',scale=iw*2:ih*2"));
    EXPECT_EQ(VideoEffectArgs(u8("色彩变幻"), 10, cmd, true), QStringLiteral("hue='H=2*PI*t:s=sin(2*PI*t)+1'"));
    EXPECT_EQ(VideoEffectArgs(u8("镜像翻转"), 10, cmd, true),
              QStringLiteral("crop=iw/2:ih:0:0,split[left][tmp];[tmp]hflip[right];[left]pad=iw*2[a];[a][right]overlay=w"));
    EXPECT_EQ(VideoEffectArgs(u8("浮雕效果"), 10, cmd, true),
              QStringLiteral("format=gray,geq=lum_expr='(p(X,Y)+(256-p(X-4,Y-4)))/2'"));
    // Only exact names are recognised. A known name with a trailing blank, the empty name, another
    // label and a raw filter name all give an empty string.
    for (const char *none : {"图片无特效", "渐变", "淡入 ", "", "hflip"})
        EXPECT_EQ(VideoEffectArgs(u8(none), 10, cmd, true), QString()) << none;
}

// With false, the filter goes in as "-vf <filter>" ahead of each "-y". A command holding two
// outputs therefore gets it twice, once per output.
TEST(VideoEffects, CommandFormPutsTheFilterBeforeEveryY)
{
    const QString cmd = QStringLiteral("-i a -y b -i c -y d");
    EXPECT_EQ(VideoEffectArgs(u8("水平翻转"), 10, cmd, false),
              QStringLiteral("-i a -vf hflip -y b -i c -vf hflip -y d"));
    // A name with no effect returns an empty text, not the command unchanged.
    EXPECT_EQ(VideoEffectArgs(u8("图片无特效"), 10, cmd, false), QString());
    EXPECT_EQ(cmd, QStringLiteral("-i a -y b -i c -y d"));
}

// Each effect runs over a generated 3-second 160x120 clip. The same 3 is the duration handed to
// VideoEffectArgs, so both fades fit, at 1.5 s each.
TEST(VideoEffects, EveryEffectRunsAndKeepsTheFrameSize)
{
    const QString dir = fixtures::freshDir(QStringLiteral("effects"));
    const QString clip = dir + QStringLiteral("/in.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc=s=160x120:r=25:d=3"), QStringLiteral("-pix_fmt"),
                                     QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                     QStringLiteral("-preset"), QStringLiteral("ultrafast"), clip}));
    const char *names[] = {"淡入淡出", "淡入", "淡出", "渐晕", "闪烁渐晕", "颤抖",
                           "色彩变幻", "镜像翻转", "水平翻转", "垂直翻转", "浮雕效果"};
    for (const char *name : names) {
        const QString out = dir + QStringLiteral("/out.mp4");
        QString errors;
        // The appended format=yuv420p gives libx264 a pixel format it accepts, even after effects
        // such as the embossing one, which switch to gray.
        const bool ran = fixtures::runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), clip,
                                              QStringLiteral("-filter_complex"),
                                              VideoEffectArgs(u8(name), 3, QString(), true) + QStringLiteral(",format=yuv420p"),
                                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                              QStringLiteral("ultrafast"), QStringLiteral("-y"), out},
                                             &errors);
        EXPECT_TRUE(ran) << name << ": " << errors.toStdString();
        // The cropping effects must restore the size. The shaking one crops 160x120 to 80x60 and
        // then scales by 2; the mirror one crops to 80 wide and pads back to twice that.
        EXPECT_EQ(fixtures::probeWidth(out), 160) << name;
        EXPECT_EQ(fixtures::probeHeight(out), 120) << name;
    }
}

TEST(VideoEffects, HorizontalFlipMirrorsEveryColumn)
{
    const QString dir = fixtures::freshDir(QStringLiteral("hflip"));
    const QString clip = dir + QStringLiteral("/in.mp4");
    // Left half red, right half blue.
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("color=c=red:s=160x120:d=1,drawbox=x=80:y=0:w=80:h=120:color=blue:t=fill"),
                                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
    const QString out = dir + QStringLiteral("/out.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-i"), clip, QStringLiteral("-vf"),
                                     VideoEffectArgs(u8("水平翻转"), 1, QString(), true), QStringLiteral("-y"), out}));
    // After the flip, column 2 near the left edge must show the right half's blue, and column 157
    // the left half's red. Row 60 is mid-height, and a tolerance of 40 allows for the lossy
    // encode.
    EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(out, 0.5, 2, 60), QColor(0, 0, 255), 40));
    EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(out, 0.5, 157, 60), QColor(255, 0, 0), 40));
}
