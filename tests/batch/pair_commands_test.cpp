// Texts of the pair composer's tool commands.
#include <gtest/gtest.h>

#include "batch/pair_commands.h"

using namespace batch;

namespace {
// Stands for the work folder: every temporary file the commands write, such as SizeB.mp4,
// Color.mp4, Cover.png, Blur.mp4 and Color.jpg, lands under it.
const QString W = QStringLiteral("/w");
// The encoder's picture format that ends every graph of an encode.
const QString kEnc = QStringLiteral("format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1");
} // namespace

TEST(PairHardware, PathToolAndEncoder)
{
    // Hardware is used only when the switch is on and the encoder index is non-zero; index 0 also
    // gives an empty encoder text.
    EXPECT_FALSE(isHardwarePath(false, 2));
    EXPECT_FALSE(isHardwarePath(true, 0));
    EXPECT_TRUE(isHardwarePath(true, 1));
    EXPECT_EQ(hardwareEncoderText(0), QString());
    // The two encoder texts differ in leading spaces, two for qsv and one for nvenc, and the
    // expected commands below depend on that exact spacing.
    EXPECT_EQ(hardwareEncoderText(1), QStringLiteral("  -c:v h264_qsv "));
    EXPECT_EQ(hardwareEncoderText(2), QStringLiteral(" -c:v h264_nvenc "));
    EXPECT_EQ(pairToolName(true), QStringLiteral("RorIredi64.exe"));
    EXPECT_EQ(pairToolName(false), QStringLiteral("RorIredi.exe"));
    // Each standalone -y gets the encoder text after it; the doubled space comes from the text's
    // own leading space.
    EXPECT_EQ(encoderAfterEachY(QStringLiteral("a -y b -y c"), QStringLiteral(" -c:v h264_nvenc ")),
              QStringLiteral("a -y  -c:v h264_nvenc b -y  -c:v h264_nvenc c"));
    // File names may hold the option texts themselves: they stay as named.
    const QString odd = QStringLiteral("-i \"/v/a -y b -vcodec libx264 c.mp4\" -q:v 0 -vcodec libx264 -y \"/o/x -y .mp4\"");
    // Only the -y outside quotes gets the encoder; the ones inside both quoted paths are left as
    // they are.
    EXPECT_EQ(encoderAfterEachY(odd, QStringLiteral(" -c:v h264_nvenc ")),
              QStringLiteral("-i \"/v/a -y b -vcodec libx264 c.mp4\" -q:v 0 -vcodec libx264 -y  -c:v h264_nvenc "
                             "\"/o/x -y .mp4\""));
    // The unquoted -vcodec libx264 is swapped for the encoder text, while the same words inside
    // the quoted input name stay.
    EXPECT_EQ(encoderForLibx264(odd, QStringLiteral("  -c:v h264_qsv ")),
              QStringLiteral("-i \"/v/a -y b -vcodec libx264 c.mp4\" -q:v 0   -c:v h264_qsv  -y \"/o/x -y .mp4\""));
    // A hardware encoder takes the place of -vcodec libx264 in the trim, and a path holding that
    // option text is quoted unchanged.
    EXPECT_EQ(backgroundTrimCommand(QStringLiteral("/v/-vcodec libx264.mp4"), QStringLiteral("2"), QString(), W,
                                    QStringLiteral(" -c:v h264_nvenc ")),
              QStringLiteral("-i \"/v/-vcodec libx264.mp4\" -t 2 -vf ") + kEnc +
                  QStringLiteral(" -q:v 0  -c:v h264_nvenc  -y \"/w/SizeB.mp4\""));
}

TEST(PairPieces, BlurFilter)
{
    // text is the radius as typed; rnd switches to values drawn from r1 and r2.
    struct Case { QString text; bool rnd; double r1, r2; QString want; };
    // Fixed radii 20, 7 and 1 give powers 11, 4 and 1. In random mode, draws of 0 give 5:2 and
    // draws near 1 give 19:6, so the drawn radius and power stay within those ends.
    const Case cases[] = {
        {QStringLiteral("20"), false, 0, 0, QStringLiteral("[0:v]boxblur=20:11")},
        {QStringLiteral("1"), false, 0, 0, QStringLiteral("[0:v]boxblur=1:1")},
        {QStringLiteral("7"), false, 0, 0, QStringLiteral("[0:v]boxblur=7:4")},
        {QStringLiteral("20"), true, 0, 0, QStringLiteral("[0:v]boxblur=5:2")},
        {QStringLiteral("20"), true, 0.9999, 0.9999, QStringLiteral("[0:v]boxblur=19:6")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(blurFilter(c.text, c.rnd, c.r1, c.r2), c.want) << c.text.toStdString();
}

TEST(PairPieces, OpacityPiece)
{
    // Fixed levels give 1 − level/10: 3 gives 0.7 and 10 gives 0. The random cases fit 0.2 + 0.8·r
    // to one decimal: 0.5 gives 0.6, and 0.99 gives 0.992, shown as 1.0.
    EXPECT_DOUBLE_EQ(opacityAlpha(3, false, 0), 0.7);
    EXPECT_DOUBLE_EQ(opacityAlpha(10, false, 0), 0.0);
    EXPECT_DOUBLE_EQ(opacityAlpha(3, true, 0.5), 0.6);
    EXPECT_DOUBLE_EQ(opacityAlpha(3, true, 0.0625), 0.2); // 0.25 to one decimal, half to even
    EXPECT_DOUBLE_EQ(opacityAlpha(3, true, 0.99), 1.0);
    // Level 0 outside chroma mode gives just the background label, so the overlay has no alpha
    // step; in chroma mode it gives nothing at all.
    EXPECT_EQ(opacityPiece(0, false, 1), QStringLiteral("[0:v]"));
    EXPECT_EQ(opacityPiece(0, true, 1), QString());
    // The chain starts on the foreground input.
    EXPECT_EQ(opacityPiece(3, false, 0.7),
              QStringLiteral("[1:v]format=yuva444p,colorchannelmixer=aa=0.7[valpha];[0:v][valpha]"));
    // An alpha of 0 is written as 0, not 0.0.
    EXPECT_EQ(opacityPiece(10, false, 0),
              QStringLiteral("[1:v]format=yuva444p,colorchannelmixer=aa=0[valpha];[0:v][valpha]"));
    // The chroma form is the bare filter without labels, because the keyed overlay appends it
    // after its own scale (see the moving chroma key case).
    EXPECT_EQ(opacityPiece(3, true, 0.7), QStringLiteral("format=yuva444p,colorchannelmixer=aa=0.7"));
}

TEST(PairPieces, ColourPieces)
{
    ColourOptions o;
    // Default options turn every piece off, so the whole set reports empty.
    EXPECT_TRUE(colourPieces(o, false, 0).empty());
    o.adjust = true;
    // Adjust alone still opens an eq piece, with nothing after the equals sign.
    EXPECT_EQ(colourPieces(o, false, 0).eq, QStringLiteral("eq="));
    o.saturation = true;
    o.saturationText = QStringLiteral("2");
    EXPECT_EQ(colourPieces(o, false, 0).eq, QStringLiteral("eq=saturation=2"));
    o.contrast = true;
    o.contrastText = QStringLiteral("1.5");
    // Contrast is written before saturation, whatever order they were switched on in.
    EXPECT_EQ(colourPieces(o, false, 0).eq, QStringLiteral("eq=contrast=1.5:saturation=2"));
    o.saturation = false;
    EXPECT_EQ(colourPieces(o, false, 0).eq, QStringLiteral("eq=contrast=1.5"));
    // Random mode: sin(0) = 0 gives 1 for both.
    o.saturation = true;
    EXPECT_EQ(colourPieces(o, true, 0).eq, QStringLiteral("eq=contrast=1:saturation=1"));
    o.sharpen = true;
    o.balance = true;
    o.dark = true;
    // Levels become tenths: dark 6 gives shadows 0.6 and mean 5 gives midtones 0.5. Bright is off,
    // so its value 6 leaves highlights empty.
    o.darkValue = 6;
    o.mean = true;
    o.meanValue = 5;
    o.bright = false;
    o.brightValue = 6;
    const ColourPieces p = colourPieces(o, false, 0);
    // Sharpen has fixed settings with no value of its own.
    EXPECT_EQ(p.sharpen, QStringLiteral("unsharp=luma_msize_x=7:luma_msize_y=7:luma_amount=2.5"));
    EXPECT_EQ(p.shadows, QStringLiteral("colorbalance=rs=0.6:gs=0.6:bs=0.6"));
    EXPECT_EQ(p.midtones, QStringLiteral("colorbalance=rm=0.5:gm=0.5:bm=0.5"));
    EXPECT_EQ(p.highlights, QString());
    const ColourPieces r = colourPieces(o, true, 0);
    // The shadow value comes out the same in random mode at draw 0.
    EXPECT_EQ(r.shadows, QStringLiteral("colorbalance=rs=0.6:gs=0.6:bs=0.6"));
    // Every sound track is mapped beside the labelled picture; a track MP4
    // cannot carry is encoded, the others are copied.
    EXPECT_EQ(colourPrePassCommand(QStringLiteral("/in/f.mp4"), p, W,
                                   {QStringLiteral("AAC"), QStringLiteral("PCM")}),
              QStringLiteral("-i \"/in/f.mp4\" -filter_complex \"eq=contrast=1.5:saturation=2,"
                             "colorbalance=rs=0.6:gs=0.6:bs=0.6,,colorbalance=rm=0.5:gm=0.5:bm=0.5,"
                             "unsharp=luma_msize_x=7:luma_msize_y=7:luma_amount=2.5,") + kEnc + QStringLiteral("[v]\" -map \"[v]\" "
                             "-map 0:a? -q:v 0  -c:v mpeg4 -c:a copy -c:a:1 aac  -y \"/w/Color.mp4\""));
    // With no sound tracks listed, only the plain -c:a copy stays, with no per-track encoder after
    // it.
    EXPECT_TRUE(colourPrePassCommand(QStringLiteral("/in/f.mp4"), p, W, {})
                    .contains(QStringLiteral(" -c:a copy  -y ")));
}

TEST(PairSizes, OverlaySizeIsEven)
{
    // bw is the background width, fw and fh are the foreground size, and share is the part of the
    // background width the overlay takes.
    struct Case { int bw, fw, fh; double share; int w, h; };
    // Width is bw × share, and height keeps the foreground's aspect from that even width. Halves
    // round to even (50.5 to 50, 51.5 to 52) and an odd result is raised by one, while 1632 × 1080
    // / 1920 = 918 needs no change.
    const Case cases[] = {
        {640, 320, 240, 0.5, 320, 240},
        {1729, 1920, 1080, 1.0, 1730, 974}, // 1729 -> 1730; 973.125 -> 973 -> 974
        {1920, 1920, 1080, 0.85, 1632, 918},
        {101, 100, 100, 0.5, 50, 50},       // 50.5 -> 50
        {103, 100, 100, 0.5, 52, 52},       // 51.5 -> 52
    };
    for (const Case &c : cases) {
        const OverlaySize s = overlaySize(c.bw, c.fw, c.fh, c.share);
        EXPECT_EQ(s.width, c.w) << c.bw;
        EXPECT_EQ(s.height, c.h) << c.bw;
    }
    // The share is drawn between two percentages: 50 to 90 at 0.5 gives (50 + 0.5 × 40) / 100 =
    // 0.7, and equal bounds of 85 give 0.85 whatever the draw.
    EXPECT_DOUBLE_EQ(sizeShare(50, 90, 0.5), 0.7);
    EXPECT_DOUBLE_EQ(sizeShare(85, 85, 0.3), 0.85);
    // The upper bound draws only where it is in use.
    EXPECT_DOUBLE_EQ(pairSizeShare(50, false, 100, 0.9), 0.5);
    EXPECT_DOUBLE_EQ(pairSizeShare(50, true, 80, 0.5), 0.65);
}

TEST(PairCommands, CoverFrame)
{
    // For clips over 2 s the cases fit 1 + r(d − 2): 10 s at 0.5 gives 5 and 3 s at 0.999 gives
    // 1.999, keeping a second clear at each end.
    EXPECT_DOUBLE_EQ(coverStartTime(10, 0.5), 5);
    EXPECT_DOUBLE_EQ(coverStartTime(3, 0), 1);
    EXPECT_DOUBLE_EQ(coverStartTime(3, 0.999), 1.999);
    // A clip of 2 s or less takes its frame from its first half.
    EXPECT_DOUBLE_EQ(coverStartTime(1.5, 0.532), 0.399);
    // Short clips fit r·d/2: 2 s at 0.7 gives 0.7, and 1.5 s at 0.532 gives 0.399.
    EXPECT_DOUBLE_EQ(coverStartTime(2, 0.7), 0.7);
    // Even a 0.2 s clip starts before its end for every draw.
    for (double r : {0.0, 0.3, 0.999})
        EXPECT_LT(coverStartTime(0.2, r), 0.2) << r;
    // With the flag set, the first size pair, 320:240, is used; without it, the second, 640:360,
    // with different spacing around -s.
    EXPECT_EQ(coverFrameCommand(0.734, QStringLiteral("/f/a.mp4"), true, 320, 240, 640, 360, W),
              QStringLiteral("-ss 0.734 -i \"/f/a.mp4\" -vframes 1 -f image2 -q:v 0 -an -sn -s 320:240 "
                             "-y \"/w/Cover.png\""));
    EXPECT_EQ(coverFrameCommand(2, QStringLiteral("/f/a.mp4"), false, 320, 240, 640, 360, W),
              QStringLiteral("-ss 2 -i \"/f/a.mp4\" -vframes 1 -f image2 -q:v 0 -an -sn  -s 640:360  "
                             "-y \"/w/Cover.png\""));
}

TEST(PairCommands, BackgroundPasses)
{
    // With no blur the -vf chain is just the encoder's picture format, and libx264 is named when
    // no hardware encoder is given.
    EXPECT_EQ(backgroundTrimCommand(QStringLiteral("/b/b.mp4"), QStringLiteral("2.02"), QString(), W),
              QStringLiteral("-i \"/b/b.mp4\" -t 2.02 -vf ") + kEnc + QStringLiteral(" -q:v 0 -vcodec libx264 -y \"/w/SizeB.mp4\""));
    // The blur piece loses its [0:v] label and goes ahead of the encoder's picture format in the
    // -vf chain.
    EXPECT_EQ(backgroundTrimCommand(QStringLiteral("/b/b.mp4"), QStringLiteral("2"),
                                    QStringLiteral("[0:v]boxblur=20:11"), W),
              QStringLiteral("-i \"/b/b.mp4\" -t 2 -vf boxblur=20:11,") + kEnc + QStringLiteral(" -q:v 0 -vcodec libx264 -y "
                             "\"/w/SizeB.mp4\""));
    // A hardware encoder text replaces -vcodec libx264 and keeps its own spacing.
    EXPECT_EQ(backgroundTrimCommand(QStringLiteral("/b/b.mp4"), QStringLiteral("2"), QString(), W,
                                    hardwareEncoderText(1)),
              QStringLiteral("-i \"/b/b.mp4\" -t 2 -vf ") + kEnc + QStringLiteral(" -q:v 0   -c:v h264_qsv  -y \"/w/SizeB.mp4\""));
    // A background whose pixels are not square becomes square pixels of
    // its shown size, ahead of its blur.
    EXPECT_EQ(backgroundTrimCommand(QStringLiteral("/b/b.mp4"), QStringLiteral("2"),
                                    QStringLiteral("[0:v]boxblur=20:11"), W, QString(),
                                    QStringLiteral("scale=640:360,setsar=1")),
              QStringLiteral("-i \"/b/b.mp4\" -t 2 -vf scale=640:360,setsar=1,boxblur=20:11,") + kEnc +
                  QStringLiteral(" -q:v 0 -vcodec libx264 -y \"/w/SizeB.mp4\""));
    // An odd still is encoded at the next even size.
    EXPECT_EQ(blurPassCommand(QStringLiteral("/b/p.jpg"), QStringLiteral("[0:v]boxblur=20:11"), 853, 479, W),
              QStringLiteral("-i \"/b/p.jpg\" -q:v 0 -an -vf \"[0:v]boxblur=20:11,") + kEnc + QStringLiteral("\"  -s 854:480 -y "
                             "\"/w/Blur.mp4\""));
}

TEST(PairCommands, KeyColour)
{
    struct Case { const char *text; const char *want; };
    // Each Chinese colour name maps to its English filter name; the automatic choice and an empty
    // text both give an empty colour.
    const Case cases[] = {{"绿色", "green"}, {"蓝色", "blue"},   {"红色", "red"},    {"黄色", "yellow"},
                          {"白色", "white"}, {"黑色", "black"},  {"自动", ""},       {"", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(namedKeyColour(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
    // The arguments are written in reverse order as two-digit hex: 0 as 00, 255 as FF and 16 as
    // 10.
    EXPECT_EQ(keyColourFromBytes(16, 255, 0), QStringLiteral("0x00FF10"));
    EXPECT_EQ(keyColourFromBytes(0, 0, 0), QStringLiteral("0x000000"));
    // One frame is taken at 1 s into Color.jpg in the work folder.
    EXPECT_EQ(keyFrameCommand(QStringLiteral("/f/a.mp4"), W),
              QStringLiteral("-ss 1 -t 0.001 -i \"/f/a.mp4\" -vframes 1 -y -q:v 0 \"/w/Color.jpg\""));
    // Similarity is the percentage over 100 to two decimals with trailing zeros dropped: 20 gives
    // 0.2, 55.5 gives 0.555 and then 0.56, 100 gives 1, and 0 is raised to 0.01.
    EXPECT_EQ(keySimilarityText(0), QStringLiteral("0.01"));
    EXPECT_EQ(keySimilarityText(20), QStringLiteral("0.2"));
    EXPECT_EQ(keySimilarityText(55.5), QStringLiteral("0.56"));
    EXPECT_EQ(keySimilarityText(100), QStringLiteral("1"));
    // Blend is the value over 10.
    EXPECT_EQ(keyBlendText(3), QStringLiteral("0.3"));
    EXPECT_EQ(keyBlendText(0), QStringLiteral("0"));
    // The period is 31 minus the value, so 20 gives 11 and the range 1 to 30 maps to 30 down to 1.
    EXPECT_EQ(movementPeriod(20), 11);
    EXPECT_EQ(movementPeriod(1), 30);
    EXPECT_EQ(movementPeriod(30), 1);
}

namespace {
// Shared defaults for the overlay cases; the foreground has sound and square pixels unless a case
// turns them off.
OverlayInputs baseInputs()
{
    OverlayInputs in;
    in.backPath = QStringLiteral("/b/b.mp4");
    in.forePath = QStringLiteral("/f/f.mp4");
    in.outPath = QStringLiteral("/o/f_b.mp4");
    in.crfArg = QStringLiteral(" -crf 23 ");
    in.x = 320;
    in.y = 120;
    in.width = 320;
    in.height = 240;
    in.foreDurationText = QStringLiteral("2");
    return in;
}
} // namespace

TEST(PairCommands, OverlayForms)
{
    // Each case names itself, changes the defaults through set, and gives the full expected
    // command.
    struct Case { const char *name; std::function<void(OverlayInputs &)> set; QString want; };
    const Case cases[] = {
        {"plain, opacity 0",
         [](OverlayInputs &in) { in.opacity = opacityPiece(0, false, 1); },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240[fg];[0:v][fg]"
                        "overlay=320:120,") + kEnc + QStringLiteral("\"  -crf 23  -y -q:v 0 -q:a 0  -y  -map 1:a? \"/o/f_b.mp4\"")},
        {"plain, opacity 3",
         [](OverlayInputs &in) { in.opacity = opacityPiece(3, false, 0.7); },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240,format=yuva444p,"
                        "colorchannelmixer=aa=0.7[valpha];[0:v][valpha]overlay=320:120,") + kEnc + QStringLiteral("\"  -crf 23  -y -q:v 0 "
                        "-q:a 0  -y  -map 1:a? \"/o/f_b.mp4\"")},
        {"plain, silent foreground, no crf",
         [](OverlayInputs &in) {
             // A silent foreground swaps -map 1:a? for -an, and a cleared crf text drops -crf 23
             // from the command.
             in.opacity = opacityPiece(0, false, 1);
             in.foreHasAudio = false;
             in.crfArg.clear();
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240[fg];[0:v][fg]"
                        "overlay=320:120,") + kEnc + QStringLiteral("\"  -y -q:v 0 -q:a 0  -y  -an \"/o/f_b.mp4\"")},
        {"plain, still loop",
         [](OverlayInputs &in) {
             in.opacity = opacityPiece(0, false, 1);
             // A looped still gets -loop 1 -t ahead of the background input, with its length taken
             // from foreDurationText.
             in.stillLoop = true;
             in.backPath = QStringLiteral("/w/Blur.jpg");
         },
         QStringLiteral("-loop 1 -t 2 -i \"/w/Blur.jpg\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240[fg];"
                        "[0:v][fg]overlay=320:120,") + kEnc + QStringLiteral("\"  -crf 23  -y -q:v 0 -q:a 0  -y  -map 1:a? \"/o/f_b.mp4\"")},
        {"chroma key",
         [](OverlayInputs &in) {
             // The keyed form adds -shortest, labels its output [out] and maps it, and pads the
             // foreground sound to the foreground's length with apad=whole_dur.
             in.chromaKey = true;
             in.opacity = opacityPiece(3, true, 0.7); // not used by this form
             in.keyColour = QStringLiteral("green");
             in.similarity = QStringLiteral("0.2");
             in.blend = QStringLiteral("0.3");
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -shortest -filter_complex \"[1:v]chromakey=green:0.2:0.3,"
                        "scale=320:240[ckout];[0:v][ckout]overlay=x=320:y=120,") + kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad=whole_dur=2    -y "
                        "-q:v 0 -q:a 0  -crf 23  \"/o/f_b.mp4\"")},
        {"moving",
         [](OverlayInputs &in) {
             // Moving makes x swing with abs(sin(3.14159·n/180)) across W−w, and makes y climb
             // (H−h)/period per second, wrapping with mod; the commas inside are escaped for the
             // filter graph.
             in.moving = true;
             in.period = 11;
             in.stillLoop = true; // a still is looped in this form too
             in.opacity = opacityPiece(0, false, 1);
         },
         QStringLiteral("-loop 1 -t 2 -i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240[fg];[0:v][fg]"
                        "overlay=abs(sin(3.14159*n/180))*(W-w):y=mod(max(t\\,0)*(H-h)/11\\,(H-h)),") + kEnc +
             QStringLiteral("\"  -crf 23  -y "
                        "-q:v 0 -q:a 0   -y -map 1:a? \"/o/f_b.mp4\"")},
        {"moving chroma key with opacity",
         [](OverlayInputs &in) {
             in.moving = true;
             in.chromaKey = true;
             in.period = 11;
             // Here the bare opacity piece follows the scale inside the keyed chain, ahead of
             // [ckout].
             in.opacity = opacityPiece(3, true, 0.7);
             in.keyColour = QStringLiteral("0x00FF10");
             in.similarity = QStringLiteral("0.01");
             in.blend = QStringLiteral("0");
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -shortest -filter_complex \"[1:v]chromakey=0x00FF10:0.01:0,"
                        "scale=320:240,format=yuva444p,colorchannelmixer=aa=0.7[ckout];[0:v][ckout]overlay=abs(sin("
                        "3.14159*n/180))*(W-w):y=mod(max(t\\,0)*(H-h)/11\\,(H-h)),") + kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad=whole_dur=2  "
                        "-crf 23  -y -q:v 0 -q:a 0   -y \"/o/f_b.mp4\"")},
        // A foreground whose pixels are not square leaves its scale with
        // square ones, in the plain and the keyed forms.
        {"plain, opacity 3, non-square foreground",
         [](OverlayInputs &in) {
             in.opacity = opacityPiece(3, false, 0.7);
             // setsar=1 follows the scale, ahead of the alpha step.
             in.foreSquarePixels = false;
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240,setsar=1,format=yuva444p,"
                        "colorchannelmixer=aa=0.7[valpha];[0:v][valpha]overlay=320:120,") + kEnc + QStringLiteral("\"  -crf 23  -y -q:v 0 "
                        "-q:a 0  -y  -map 1:a? \"/o/f_b.mp4\"")},
        {"plain, non-square foreground",
         [](OverlayInputs &in) {
             in.opacity = opacityPiece(0, false, 1);
             in.foreSquarePixels = false;
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -filter_complex \"[1:v]scale=320:240,setsar=1[fg];[0:v][fg]"
                        "overlay=320:120,") + kEnc + QStringLiteral("\"  -crf 23  -y -q:v 0 -q:a 0  -y  -map 1:a? \"/o/f_b.mp4\"")},
        {"chroma key, non-square foreground",
         [](OverlayInputs &in) {
             in.chromaKey = true;
             in.opacity = opacityPiece(0, true, 1);
             in.keyColour = QStringLiteral("green");
             in.similarity = QStringLiteral("0.2");
             in.blend = QStringLiteral("0.3");
             // The keyed chain also gets setsar=1 after its scale.
             in.foreSquarePixels = false;
         },
         QStringLiteral("-i \"/b/b.mp4\" -i \"/f/f.mp4\" -shortest -filter_complex \"[1:v]chromakey=green:0.2:0.3,"
                        "scale=320:240,setsar=1[ckout];[0:v][ckout]overlay=x=320:y=120,") + kEnc + QStringLiteral("[out]\" -map \"[out]\" -map 1:a? -af apad=whole_dur=2    -y "
                        "-q:v 0 -q:a 0  -crf 23  \"/o/f_b.mp4\"")},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's changes out of the next.
        OverlayInputs in = baseInputs();
        c.set(in);
        EXPECT_EQ(overlayCommand(in), c.want) << c.name;
    }
}

TEST(PairCommands, EncodePrefixAndCoverAttach)
{
    // The prefix starts every overlay encode at 0 and runs it for the foreground's length, after
    // any threads text.
    EXPECT_EQ(overlayEncodePrefix(QString(), QStringLiteral("2.5")), QStringLiteral("-ss 0 -t 2.5 "));
    EXPECT_EQ(overlayEncodePrefix(QStringLiteral(" -threads 2 "), QStringLiteral("2")),
              QStringLiteral(" -threads 2 -ss 0 -t 2 "));
    // The cover goes in as input 1, is mapped first and marked as attached picture, and every
    // stream is copied, not re-encoded.
    EXPECT_EQ(coverAttachCommand(QString(), QStringLiteral("/o/a_b.mp4"), QStringLiteral("/w/Cover.png"),
                                 QStringLiteral("/w/CoverAttach.mp4")),
              QStringLiteral("-i \"/o/a_b.mp4\" -i \"/w/Cover.png\"  -map 1 -map 0 -disposition:0 attached_pic "
                             "-y -q:v 0 -q:a 0 -c copy \"/w/CoverAttach.mp4\""));
}
