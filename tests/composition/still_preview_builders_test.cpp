// The texts, pieces and sizes of the still preview and the keyed clip.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "batch/pair_loop.h"
#include "composition/still_preview.h"
#include "support/media_fixtures.h"
#include "toolrun/command_finish.h"
#include "toolrun/video_format.h"

using namespace preview;

namespace {

// Work folder passed to each command builder below; the expected commands place their outputs
// under it, as in "/w/Back.jpg" or "/w/MyFor.mp4".
const QString W = QStringLiteral("/w");
// Taken from vformat rather than written out, so the expected clip commands match whatever
// encodeFilter returns.
const QString kEnc = vformat::encodeFilter();

// A default ColourPieces has every piece empty; compositeFilter still writes one slot per piece,
// which gives the run of commas after scale in FinishedComposite.
batch::ColourPieces noColours()
{
    return {};
}

} // namespace

// In every case the second boxblur number is the combo value halved, rounded down, plus one: 7
// gives 3 + 1 = 4, 50 gives 25 + 1 = 26, and 9 later gives 5.
TEST(StillPreviewPieces, BlurOfTheBackground)
{
    struct Case
    {
        const char *combo, *piece;
    };
    for (const Case &c : {Case{"7", "boxblur=7:4"}, Case{"1", "boxblur=1:1"}, Case{"2", "boxblur=2:2"},
                          Case{"50", "boxblur=50:26"}})
        EXPECT_EQ(blurPiece(QString::fromUtf8(c.combo)), QString::fromUtf8(c.piece)) << c.combo;
}

TEST(StillPreviewPieces, AlphaPieceAndItsRandomFactor)
{
    // An alpha of 1 adds no opacity layer: the piece is only the first input's label.
    EXPECT_EQ(alphaPiece(0, 1), QStringLiteral("[0:v]"));
    struct Case
    {
        int n;
        bool random;
        double r;
        const char *piece;
    };
    // Without random mode the alpha is (10 - n) / 10: n = 1 gives 0.9 and n = 10 gives 0. In
    // random mode n plays no part: 0.999 gives 0.9992, written 1, and 0.3125 gives 0.45, expected
    // as 0.4.
    for (const Case &c : {
             Case{1, false, 0, "format=yuva444p,colorchannelmixer=aa=0.9[valpha];[0:v][valpha]"},
             Case{5, false, 0, "format=yuva444p,colorchannelmixer=aa=0.5[valpha];[0:v][valpha]"},
             Case{10, false, 0, "format=yuva444p,colorchannelmixer=aa=0[valpha];[0:v][valpha]"},
             // Random: r x 0.8 + 0.2 to one decimal, whatever the choice.
             Case{5, true, 0, "format=yuva444p,colorchannelmixer=aa=0.2[valpha];[0:v][valpha]"},
             Case{5, true, 0.5, "format=yuva444p,colorchannelmixer=aa=0.6[valpha];[0:v][valpha]"},
             Case{10, true, 0.999, "format=yuva444p,colorchannelmixer=aa=1[valpha];[0:v][valpha]"},
             Case{1, true, 0.3125, "format=yuva444p,colorchannelmixer=aa=0.4[valpha];[0:v][valpha]"},
         })
        EXPECT_EQ(alphaPiece(c.n, batch::opacityAlpha(c.n, c.random, c.r)), QString::fromUtf8(c.piece))
            << c.n << ' ' << c.r;
}

// Only the ticked settings follow "eq=", joined by a colon, so no colon is left after the equals
// sign or at the end.
TEST(StillPreviewPieces, EqPieceDropsTheColonBehindItsEqualsSign)
{
    struct Case
    {
        bool contrast, saturation;
        const char *eq;
    };
    batch::ColourOptions o;
    o.adjust = true;
    o.contrastText = QStringLiteral("1.5");
    o.saturationText = QStringLiteral("0");
    for (const Case &c : {Case{false, false, "eq="}, Case{true, false, "eq=contrast=1.5"},
                          Case{false, true, "eq=saturation=0"}, Case{true, true, "eq=contrast=1.5:saturation=0"}}) {
        o.contrast = c.contrast;
        o.saturation = c.saturation;
        // No clock is given and random mode is off, so the eq text comes from contrastText and
        // saturationText alone.
        EXPECT_EQ(stillColourPieces(o, false, 0).eq, QString::fromUtf8(c.eq));
    }
    // Not ticked: no piece at all.
    o.adjust = false;
    // With adjust unticked every piece is empty, not just eq.
    EXPECT_TRUE(stillColourPieces(o, false, 0).empty());
}

// At both clock points the expected values fit contrast = 1 + sin t and saturation = 1 + 2 sin t:
// sin t = 1 gives 2 and 3, sin t = -0.5 gives 0.5 and 0.
TEST(StillPreviewPieces, RandomValuesFollowTheClock)
{
    batch::ColourOptions o;
    o.adjust = true;
    o.contrast = o.saturation = true;
    o.balance = o.dark = o.mean = o.bright = true;
    // The balance fields are tenths: without random mode 6, 5 and -3 become 0.6, 0.5 and -0.3 in
    // the shadows, midtones and highlights pieces.
    o.darkValue = 6;
    o.meanValue = 5;
    o.brightValue = -3;
    // sin t = 1 at t = pi / 2; sin t = -0.5 at t = 7 pi / 6.
    const double up = M_PI / 2, down = 7 * M_PI / 6;
    EXPECT_EQ(stillColourPieces(o, true, up).eq, QStringLiteral("eq=contrast=2:saturation=3"));
    EXPECT_EQ(stillColourPieces(o, true, down).eq, QStringLiteral("eq=contrast=0.5:saturation=0"));
    // Every enabled balance piece carries 0.6 whatever the clock and the
    // fields say ...
    for (double t : {0.0, up, down, 1234.5}) {
        const batch::ColourPieces p = stillColourPieces(o, true, t);
        EXPECT_EQ(p.shadows, QStringLiteral("colorbalance=rs=0.6:gs=0.6:bs=0.6")) << t;
        EXPECT_EQ(p.midtones, QStringLiteral("colorbalance=rm=0.6:gm=0.6:bm=0.6")) << t;
        EXPECT_EQ(p.highlights, QStringLiteral("colorbalance=rh=0.6:gh=0.6:bh=0.6")) << t;
    }
    // ... while the batch keeps its own variation, and without random mode
    // the fields count.
    EXPECT_EQ(batch::colourPieces(o, true, up).shadows, QStringLiteral("colorbalance=rs=1:gs=1:bs=1"));
    const batch::ColourPieces fixed = stillColourPieces(o, false, up);
    EXPECT_EQ(fixed.shadows, QStringLiteral("colorbalance=rs=0.6:gs=0.6:bs=0.6"));
    EXPECT_EQ(fixed.midtones, QStringLiteral("colorbalance=rm=0.5:gm=0.5:bm=0.5"));
    EXPECT_EQ(fixed.highlights, QStringLiteral("colorbalance=rh=-0.3:gh=-0.3:bh=-0.3"));
    // Unticking one balance range removes its whole piece, even in random mode.
    o.dark = false;
    EXPECT_TRUE(stillColourPieces(o, true, up).shadows.isEmpty());
}

// The source is fitted inside the area keeping its aspect: 640x360 is narrowed to 430 and 430 x
// 360 / 640 = 241.875 becomes 242; 360x640 is lowered to 270 and 270 x 360 / 640 = 151.875 becomes
// 152. A source already inside the area keeps its size, and a zero side gives 0x0.
TEST(StillPreviewSizes, BackgroundInThePreviewArea)
{
    struct Case
    {
        int w, h, areaW, areaH, outW, outH;
    };
    for (const Case &c : {
             Case{640, 360, 430, 270, 430, 242}, // narrowed, 241.875 rounded
             Case{360, 640, 430, 270, 152, 270}, // lowered
             Case{1920, 1080, 430, 270, 430, 242},
             Case{1000, 1000, 430, 270, 270, 270}, // narrowed, then lowered
             Case{200, 100, 430, 270, 200, 100},   // small: kept
             Case{0, 100, 430, 270, 0, 0},         // unreadable
             Case{100, 0, 430, 270, 0, 0},
         }) {
        const StillSize s = backgroundStill(c.w, c.h, c.areaW, c.areaH);
        EXPECT_EQ(QSize(s.width, s.height), QSize(c.outW, c.outH)) << c.w << 'x' << c.h;
    }
    // The aspect comes from the source sides, not from the rounded 430x242.
    EXPECT_DOUBLE_EQ(backgroundStill(640, 360, 430, 270).aspect, 640.0 / 360.0);
}

TEST(StillPreviewSizes, BackgroundSizedFromTheForeground)
{
    const StillSize fitted = backgroundStill(640, 360, 430, 270);
    // (2 - 0.85) x 320 = 368 wide at the background's aspect.
    StillSize s = backgroundFromForeground(fitted, 320, 0.85, 430, 270);
    EXPECT_EQ(QSize(s.width, s.height), QSize(368, 207));
    // Too wide for the area: the same two limits.
    s = backgroundFromForeground(fitted, 1000, 0.5, 430, 270);
    EXPECT_EQ(QSize(s.width, s.height), QSize(430, 242));
    // Nothing to size from: the fitted background stays.
    s = backgroundFromForeground(StillSize{}, 320, 0.85, 430, 270);
    EXPECT_EQ(QSize(s.width, s.height), QSize(0, 0));
}

TEST(StillPreviewSizes, ForegroundOverTheBackground)
{
    struct Case
    {
        int bgW, bgH;
        double share;
        int fw, fh, outW, outH;
    };
    // The foreground starts at share x background width and is lowered when too tall: 0.85 x 430 =
    // 365.5 wide at 320x240 would be 274 high, so it becomes 242 high and 242 x 320 / 240 = 322.7,
    // rounded to 323, wide. For the upright 240x320 at share 0.5, 215 wide would be 286.7 high, so
    // it is lowered to 242 high and 181.5 wide, rounded to 182.
    for (const Case &c : {
             Case{430, 242, 0.85, 320, 240, 323, 242}, // lowered to the background
             Case{430, 242, 0.5, 320, 240, 215, 161},
             Case{430, 242, 0.5, 240, 320, 182, 242}, // upright, taller than the background
             Case{430, 242, 1, 640, 360, 430, 242},
             Case{0, 0, 0.85, 320, 240, 0, 0}, // no background: no size
         }) {
        const StillSize s = foregroundStill(c.bgW, c.bgH, c.share, c.fw, c.fh);
        EXPECT_EQ(QSize(s.width, s.height), QSize(c.outW, c.outH)) << c.bgW << ' ' << c.share;
    }
    // A foreground with a zero side gets no size.
    EXPECT_EQ(foregroundStill(430, 242, 0.5, 0, 240).width, 0);
}

TEST(StillPreviewSizes, ForegroundRescaledWithoutTheTool)
{
    // Width is share x 430 and height keeps the shown aspect: 215 x 242 / 323 = 161.1 gives 161.
    // The second case shows that, unlike foregroundStill, the result is not lowered to the
    // background: 366x274 stays.
    EXPECT_EQ(rescaledForeground(430, 0.5, 323, 242), QSize(215, 161));
    EXPECT_EQ(rescaledForeground(430, 0.85, 215, 161), QSize(366, 274));
    // A foreground shown without a size has no aspect.
    EXPECT_FALSE(rescaledForeground(430, 0.5, 0, 0).has_value());
    EXPECT_FALSE(rescaledForeground(430, 0.5, 100, 0).has_value());
}

TEST(StillPreviewCommands, StillsAndClips)
{
    const QString bg = QStringLiteral("/in/b g.mp4"), fg = QStringLiteral("/in/f.mp4");
    // The stills are taken one second in, as a single frame, and paths are quoted, which keeps the
    // space in "b g" inside one argument; a ticked blur adds its -vf piece.
    EXPECT_EQ(backgroundStillCommand(bg, false, QStringLiteral("7"), 430, 242, W),
              QStringLiteral(" -ss 1 -i \"/in/b g.mp4\" -q:v 0 -vframes 1 -f image2 -s 430:242 -y \"/w/Back.jpg\""));
    EXPECT_EQ(backgroundStillCommand(bg, true, QStringLiteral("7"), 430, 242, W),
              QStringLiteral(" -ss 1 -i \"/in/b g.mp4\" -q:v 0 -vf boxblur=7:4 -vframes 1 -f image2 -s 430:242 -y "
                             "\"/w/Back.jpg\""));
    EXPECT_EQ(foregroundStillCommand(fg, 323, 242, W),
              QStringLiteral(" -ss 1 -i \"/in/f.mp4\" -q:v 0 -vframes 1 -f image2  -s 323:242  -y \"/w/For.jpg\""));
    // The clip commands cover only the first half second, with no audio; with blur ticked the blur
    // comes before the encoding filter in one -vf.
    EXPECT_EQ(backgroundClipCommand(bg, false, QStringLiteral("7"), 430, 242, W),
              QStringLiteral(" -ss 0 -t 0.5 -i \"/in/b g.mp4\" -y   -s 430:242   -an -q:v 0 -vf ") + kEnc +
                  QStringLiteral(" \"/w/For.mp4\""));
    EXPECT_EQ(backgroundClipCommand(bg, true, QStringLiteral("9"), 430, 242, W),
              QStringLiteral(" -ss 0 -t 0.5 -i \"/in/b g.mp4\"  -vf boxblur=9:5,") + kEnc +
                  QStringLiteral("  -y   -s 430:242  -an -q:v 0 \"/w/For.mp4\""));
    // A still is looped for the half second.
    EXPECT_EQ(backgroundClipCommand(QStringLiteral("/in/b.jpg"), false, QStringLiteral("7"), 430, 242, W, true),
              QStringLiteral(" -ss 0 -t 0.5 -loop 1 -i \"/in/b.jpg\" -y   -s 430:242   -an -q:v 0 -vf ") + kEnc +
                  QStringLiteral(" \"/w/For.mp4\""));
    EXPECT_EQ(foregroundClipCommand(fg, W), QStringLiteral("-ss 0 -t 0.5 -i \"/in/f.mp4\" -y  -q:v 0 -an -sn -vf ") +
                                                kEnc + QStringLiteral(" \"/w/ForFor.mp4\""));
    // The crop reads the composite 0.05 seconds in, with crop=width:height:x:y, and writes the
    // still the preview shows.
    EXPECT_EQ(cropCommand(324, 242, 54, 0, W),
              QStringLiteral(" -ss 00:00:00.050  -i \"/w/MyFor.mp4\" -vf crop=324:242:54:0 -q:v 0 -vframes 1 -f "
                             "image2 -y \"/w/For.jpg\""));
}

TEST(StillPreviewCommands, ColourClipLosesItsEmptyPieces)
{
    batch::ColourPieces p;
    p.eq = QStringLiteral("eq=saturation=0");
    // Only eq is set, and after finishCommand the graph holds just that piece ahead of the
    // encoding filter, with no commas left by the empty pieces.
    EXPECT_EQ(cmdfinish::finishCommand(colourClipCommand(QStringLiteral("/in/f.mp4"), p, W), false, 0),
              QStringLiteral("-ss 0 -t 0.6 -i \"/in/f.mp4\" -filter_complex \"eq=saturation=0,") + kEnc +
                  QStringLiteral("\" -q:v 0 -vcodec libx264 -an -y \"/w/Color.mp4\""));
}

TEST(StillPreviewCommands, FinishedComposite)
{
    const QString alpha = alphaPiece(5, batch::opacityAlpha(5, false, 0));
    const QString filter = compositeFilter(324, 242, noColours(), alpha, 54, 0);
    EXPECT_EQ(filter, QStringLiteral("[1:v]scale=324:242,,,,,,,format=yuva444p,colorchannelmixer=aa=0.5[valpha];"
                                     "[0:v][valpha]overlay=54:0"));
    const QString fg = QStringLiteral("/w/ForFor.mp4");
    // finishCommand collapses the empty colour slots of the filter, so scale is followed directly
    // by the alpha piece.
    EXPECT_EQ(cmdfinish::finishCommand(compositeCommand(fg, filter, W), false, 0),
              QStringLiteral("-ss 0 -t 1 -i \"/w/For.mp4\" -i \"/w/ForFor.mp4\" -filter_complex "
                             "\"[1:v]scale=324:242,format=yuva444p,colorchannelmixer=aa=0.5[valpha];[0:v][valpha]"
                             "overlay=54:0\" -q:v 0  -c:v mpeg4 -shortest  -y \"/w/MyFor.mp4\""));
    // The second composite reads For2.mp4 from its start, with no -ss or -t, using the same
    // filter.
    EXPECT_EQ(cmdfinish::finishCommand(secondCompositeCommand(fg, filter, W), false, 0),
              QStringLiteral(" -i \"/w/For2.mp4\" -i \"/w/ForFor.mp4\" -filter_complex "
                             "\"[1:v]scale=324:242,format=yuva444p,colorchannelmixer=aa=0.5[valpha];[0:v][valpha]"
                             "overlay=54:0\" -q:v 0  -c:v mpeg4 -shortest  -y \"/w/MyFor.mp4\""));
    // Colours without opacity: they go into the composite itself.
    batch::ColourPieces p;
    p.eq = QStringLiteral("eq=saturation=0");
    p.sharpen = QStringLiteral("unsharp=luma_msize_x=7:luma_msize_y=7:luma_amount=2.5");
    // With colours set and alpha 1 the colour pieces sit between scale and the overlay, and the
    // overlay takes [0:v] without any alpha layer.
    EXPECT_EQ(cmdfinish::tidyFilterGraph(compositeFilter(322, 242, p, alphaPiece(0, 1), 54, 0)),
              QStringLiteral("[1:v]scale=322:242,eq=saturation=0,unsharp=luma_msize_x=7:luma_msize_y=7:"
                             "luma_amount=2.5,[0:v]overlay=54:0"));
}

TEST(StillPreviewCommands, KeyedClip)
{
    // The cut keeps the first four seconds with -c copy, so nothing is re-encoded.
    EXPECT_EQ(keyCutCommand(QStringLiteral("/in/f.mov"), QStringLiteral("/w/For.mov")),
              QStringLiteral("-ss 0 -t 4 -i \"/in/f.mov\" -c copy -y \"/w/For.mov\""));
    // chromakey takes colour, similarity and blend in that order; -map 1:a? carries the
    // foreground's audio only when it has some, and apad pads that audio.
    EXPECT_EQ(keyCompositeCommand(QStringLiteral("/in/b.mp4"), QStringLiteral("/w/For.mov"), QStringLiteral("green"),
                                  QStringLiteral("0.2"), QStringLiteral("0.5"), W),
              QStringLiteral("-ss 0 -t 5 -i \"/in/b.mp4\" -i \"/w/For.mov\" -shortest -filter_complex "
                             "\"[1:v]chromakey=green:0.2:0.5[ckout];[0:v][ckout]overlay=shortest=1,") +
                  kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad -y \"/w/Tmp.mp4\""));
    // A still background is looped: read once it would end the clip after
    // its single frame.
    EXPECT_EQ(keyCompositeCommand(QStringLiteral("/in/b.jpg"), QStringLiteral("/w/For.mov"), QStringLiteral("green"),
                                  QStringLiteral("0.2"), QStringLiteral("0.5"), W, true),
              QStringLiteral("-ss 0 -t 5 -loop 1 -i \"/in/b.jpg\" -i \"/w/For.mov\" -shortest -filter_complex "
                             "\"[1:v]chromakey=green:0.2:0.5[ckout];[0:v][ckout]overlay=shortest=1,") +
                  kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad -y \"/w/Tmp.mp4\""));
    // Clips whose pixels are not square are made square pixels of their
    // shown size before they are laid together.
    EXPECT_EQ(keyCompositeCommand(QStringLiteral("/in/b.mp4"), QStringLiteral("/w/For.mov"), QStringLiteral("green"),
                                  QStringLiteral("0.2"), QStringLiteral("0.5"), W, false,
                                  QStringLiteral("scale=640:360,setsar=1"), QStringLiteral("scale=1920:1080,setsar=1")),
              QStringLiteral("-ss 0 -t 5 -i \"/in/b.mp4\" -i \"/w/For.mov\" -shortest -filter_complex "
                             "\"[1:v]chromakey=green:0.2:0.5,scale=640:360,setsar=1[ckout];"
                             "[0:v]scale=1920:1080,setsar=1[bg];[bg][ckout]overlay=shortest=1,") +
                  kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad -y \"/w/Tmp.mp4\""));
}

TEST(StillPreviewSweep, EveryNameWithoutExeGoes)
{
    // Names without any extension are removed too.
    for (const char *name : {"old.jpg", "Blur.mp4", "SizeB.mp4", "PreToum.bmp", "Back.jpg", "x"})
        EXPECT_TRUE(sweepRemovesName(QString::fromUtf8(name))) << name;
    // The kept names each contain .exe in some letter case, a.exe.txt among them.
    for (const char *name : {"RorIredi.exe", "RorIredi64.EXE", "a.exe.txt"})
        EXPECT_FALSE(sweepRemovesName(QString::fromUtf8(name))) << name;
}

TEST(StillPreviewSweep, LooksAtALimitedNumberOfNamesAndKeepsListedFiles)
{
    const QString dir = fixtures::freshDir(QStringLiteral("preview-sweep"));
    // Creates an empty file and reports whether it could be opened for writing.
    const auto touch = [&](const QString &name) {
        QFile f(dir + u'/' + name);
        return f.open(QIODevice::WriteOnly);
    };
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.exe", "listed.mp4"})
        ASSERT_TRUE(touch(QString::fromUtf8(name)));
    const QString listed = dir + QStringLiteral("/listed.mp4");
    // Two names looked at: "a.jpg" and "b.jpg" go, "c.jpg" stays.
    batch::sweepWorkFolder(dir, QString(), {}, sweepRemovesName, 2);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/b.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/c.jpg")));
    // This call looks at up to kSweepNames names and is given the listed file to keep: c.jpg goes,
    // d.exe stays because of the name test, and listed.mp4 stays although the name test alone
    // would remove it.
    batch::sweepWorkFolder(dir, QString(), {listed}, sweepRemovesName, kSweepNames);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/c.jpg")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/d.exe")));
    EXPECT_TRUE(QFileInfo::exists(listed));
}
