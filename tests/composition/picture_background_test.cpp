// The plain pieces of the picture-background outputs: canvas and box
// geometry, the background row drawn, the mix choice, the preview's size,
// the tool commands and texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "composition/picture_background.h"
#include "imaging/picture_library.h"
#include "toolrun/command_finish.h"
#include "toolrun/video_format.h"

using namespace picback;

TEST(PictureBackground, VideoCanvasGrowsByTheTickedBands)
{
    // Each case gives the foreground size, the top and bottom ticks, the band sizes in per cent of
    // the foreground height and the canvas wanted. 241 high with bands of 60 and 20 per cent gives
    // 241 x 1.8 = 433.8, rounded to 434, and an odd side is then raised to even.
    struct Case
    {
        int fgW, fgH;
        bool top, bottom;
        double topPct, btmPct;
        QSize want;
    };
    const Case cases[] = {
        {1279, 720, true, true, 60, 20, {1280, 1296}},  // odd width made even
        {1280, 720, false, true, 60, 25, {1280, 900}},  // bottom band only
        {1280, 720, true, false, 60, 25, {1280, 1152}}, // top band only
        {1280, 720, false, false, 60, 25, {1280, 900}}, // none ticked: the bottom size still counts
        {320, 240, true, true, 60, 20, {320, 432}},
        {321, 241, true, true, 60, 20, {322, 434}},     // [433.8] = 434
        {320, 241, false, true, 0, 5, {320, 254}},      // [253.05] = 253, made even
    };
    for (const Case &c : cases)
        EXPECT_EQ(videoCanvas(c.fgW, c.fgH, c.top, c.bottom, c.topPct, c.btmPct), c.want)
            << c.fgW << "x" << c.fgH << " " << c.top << c.bottom;
}

// Every case fits r times the row count plus one, rounded, then capped at the count minus one.
// 0.95 on 11 rows gives 11.45, so 11, capped to 10; on 2 rows 0.7 gives 2.4, so 2, capped to 1.
TEST(PictureBackground, BackgroundRowDrawnAndCappedAtTheLastRow)
{
    struct Case
    {
        int gridRows;
        double r;
        int want;
    };
    const Case cases[] = {
        {11, 0.0, 1},  {11, 0.04, 1},  {11, 0.05, 2},   // [1.55] = 2
        {11, 0.80, 10}, {11, 0.95, 10}, {11, 0.9999, 10}, // beyond the last row
        {2, 0.7, 1},   {3, 0.1, 1},    {3, 0.2, 2},     {1, 0.5, 0}, // no rows at all
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawnBackRow(c.gridRows, c.r), c.want) << c.gridRows << " " << c.r;
    // The foreground's number is kept while it is below the background count; otherwise the count
    // minus one is given.
    EXPECT_EQ(orderedBackRow(1, 3), 1);
    EXPECT_EQ(orderedBackRow(2, 3), 2);
    EXPECT_EQ(orderedBackRow(3, 3), 2); // more foregrounds than backgrounds
    EXPECT_EQ(orderedBackRow(5, 1), 0);
}

// The box shrinks by the smaller ratio and never grows: 4000 x 3000 on 1920 x 1080 uses 1080 /
// 3000 = 0.36, giving 1440 x 1080.
TEST(PictureBackground, ForegroundBoxFitsTheBackgroundKeepingItsAspect)
{
    struct Case
    {
        int fgW, fgH, backW, backH;
        QSize want;
    };
    const Case cases[] = {
        {4000, 3000, 1920, 1080, {1440, 1080}},
        {800, 600, 640, 360, {480, 360}},
        {200, 100, 640, 360, {200, 100}}, // smaller: its own size
        {1000, 100, 640, 360, {640, 64}}, // only the width limits
        {100, 1000, 640, 360, {36, 360}}, // only the height limits
        {0, 100, 640, 360, {0, 100}},     // no aspect to keep
    };
    for (const Case &c : cases)
        EXPECT_EQ(foregroundBox(c.fgW, c.fgH, c.backW, c.backH), c.want) << c.fgW << "x" << c.fgH;
}

// Index 0 or -1 gives a plain overlay at 0 and 100, and index 1 an overlay split as touM and 100
// minus touM. A higher index gives a blend of mode index minus one at opacity 100 minus touM, so
// 23 with 10 gives mode 22 at 90.
TEST(PictureBackground, MixChoices)
{
    struct Case
    {
        int index;
        double touM;
        bool overlay;
        int a, b, mode, opacity;
    };
    const Case cases[] = {
        {0, 0, true, 0, 100, 0, 100},   // "不使用特效"
        {1, 30, true, 30, 70, 0, 100},  // "0-正常(叠加或透明度)"
        {-1, 0, true, 0, 100, 0, 100},  // nothing chosen
        {3, 30, false, 0, 100, 2, 70},  // "2-正片叠底"
        {2, 0, false, 0, 100, 1, 100},  // "1-差值"
        {23, 10, false, 0, 100, 22, 90}, // "22-深色"
    };
    for (const Case &c : cases) {
        const Mix m = mixChoice(c.index, c.touM);
        EXPECT_EQ(m.overlay, c.overlay) << c.index;
        if (c.overlay) {
            EXPECT_EQ(m.a, c.a) << c.index;
            EXPECT_EQ(m.b, c.b) << c.index;
        } else {
            EXPECT_EQ(m.blendMode, c.mode) << c.index;
            EXPECT_EQ(m.opacity, c.opacity) << c.index;
        }
    }
}

// 1920 x 1080 in 600 x 400 scales to 600 x 337.5, rounded to 338; a picture already inside, such
// as 320 x 240, keeps its size.
TEST(PictureBackground, PreviewFitsTheArea)
{
    EXPECT_EQ(fitToArea(1920, 1080, 600, 400), QSize(600, 338));
    EXPECT_EQ(fitToArea(1080, 1920, 600, 400), QSize(225, 400));
    EXPECT_EQ(fitToArea(320, 240, 600, 400), QSize(320, 240));
    EXPECT_EQ(fitToArea(640, 360, 430, 270), QSize(430, 242));
}

// Case is ignored, and a name under three characters is never a PNG.
TEST(PictureBackground, PngByItsLastThreeCharacters)
{
    EXPECT_TRUE(isPngName(QStringLiteral("/a/fp.PNG")));
    EXPECT_TRUE(isPngName(QStringLiteral("/a/x.png")));
    EXPECT_FALSE(isPngName(QStringLiteral("/a/x.jpg")));
    EXPECT_FALSE(isPngName(QStringLiteral("pn")));
}

// One frame is taken from second 1 at best quality into For.bmp of the given folder; an optional
// filter goes in as -vf before -vframes.
TEST(PictureBackground, FrameGrabCommand)
{
    EXPECT_EQ(frameGrabCommand(QStringLiteral("/m/前景 a.mp4"), QStringLiteral("/w")),
              QStringLiteral("-ss 1 -i \"/m/前景 a.mp4\" -vframes 1 -f image2 -q:v 0 -y \"/w/For.bmp\""));
    EXPECT_EQ(frameGrabCommand(QStringLiteral("/m/a.mp4"), QStringLiteral("/w"), QStringLiteral("scale=640:360,setsar=1")),
              QStringLiteral("-ss 1 -i \"/m/a.mp4\" -vf scale=640:360,setsar=1 -vframes 1 -f image2 -q:v 0 -y \"/w/For.bmp\""));
}

TEST(PictureBackground, VideoCommandWithAndWithoutQualityAndAcceleration)
{
    VideoInputs in;
    in.canvasPath = QStringLiteral("/w/Canvas.bmp");
    in.forePath = QStringLiteral("/m/fa.mp4");
    in.outPath = QStringLiteral("/o/fa/fa(0001).mp4");
    in.durationText = QStringLiteral("2");
    in.Tb = 432;
    // The foreground, input 1, is laid at y = Tb on the looped canvas, input 0; its audio is
    // optional and padded to the duration text.
    const QString graph = QStringLiteral("\"[0:v][1:v]overlay=0:432,") + vformat::encodeFilter() + QStringLiteral("[v]\"");
    const QString head = QStringLiteral("-ss 0 -t 2 -loop 1 -i \"/w/Canvas.bmp\"  ");
    const QString tail = QStringLiteral(" -filter_complex ") + graph + QStringLiteral(" -shortest -map \"[v]\" -map 1:a? -af apad=whole_dur=2 -y ");

    EXPECT_EQ(videoCommand(in),
              head + QStringLiteral("-i \"/m/fa.mp4\"") + tail + QStringLiteral("-q:v 0 -q:a 0  \"/o/fa/fa(0001).mp4\""));

    // crfArg is inserted as it is after the quality flags, its own spaces included.
    in.crfArg = QStringLiteral(" -crf 23 ");
    EXPECT_EQ(videoCommand(in), head + QStringLiteral("-i \"/m/fa.mp4\"") + tail +
                                    QStringLiteral("-q:v 0 -q:a 0  -crf 23  \"/o/fa/fa(0001).mp4\""));

    // The decoder options belong to the foreground, not to the canvas.
    in.crfArg.clear();
    in.decoderOptions = cmdfinish::decoderOptions(cmdfinish::AccelIntel);
    in.reencode = true;
    const QString hw = videoCommand(in);
    EXPECT_EQ(hw, head + cmdfinish::decoderOptions(cmdfinish::AccelIntel) + QStringLiteral("-i \"/m/fa.mp4\"") + tail +
                      QStringLiteral("-c:v mpeg4 -q:v 0 -q:a 0  \"/o/fa/fa(0001).mp4\""));
    // The canvas input comes first, then the decoder options, then the foreground, so the options
    // bind to the foreground input.
    EXPECT_LT(hw.indexOf(QStringLiteral("Canvas.bmp")), hw.indexOf(QStringLiteral("h264_qsv")));
    EXPECT_LT(hw.indexOf(QStringLiteral("h264_qsv")), hw.indexOf(QStringLiteral("fa.mp4")));

    // A foreground whose pixels are not square is laid at its shown size.
    in.decoderOptions.clear();
    in.reencode = false;
    // The square-pixel filter turns input 1 into [fg], which the overlay then takes instead of
    // [1:v].
    in.squarePixels = QStringLiteral("scale=640:360,setsar=1");
    EXPECT_EQ(videoCommand(in),
              head + QStringLiteral("-i \"/m/fa.mp4\" -filter_complex \"[1:v]scale=640:360,setsar=1[fg];[0:v][fg]"
                                    "overlay=0:432,") +
                  vformat::encodeFilter() +
                  QStringLiteral("[v]\" -shortest -map \"[v]\" -map 1:a? -af apad=whole_dur=2 -y -q:v 0 -q:a 0  "
                                 "\"/o/fa/fa(0001).mp4\""));
    in.squarePixels.clear();
    // The finish leaves it as it is.
    EXPECT_EQ(cmdfinish::finishCommand(hw, false, cmdfinish::AccelNone), hw);
}

TEST(PictureBackground, Texts)
{
    EXPECT_EQ(stageText(3, QStringLiteral("5")), QStringLiteral("图视叠加中3/5..."));
    // Only the folder of the path leads the disk-full text, not the file's name.
    EXPECT_EQ(diskFullText(QStringLiteral("/data/out/a.jpg")),
              QStringLiteral("/data/out盘空间不足，请释放空间之后再行重试保存！"));
}

TEST(PictureBackground, RandomColoursAndTheirComplement)
{
    // Each fraction is scaled to 0 to 255 and rounded, so 0.999 gives 254.7, which becomes 255;
    // the captions take 255 minus each part.
    const RandomColours c = randomColours(0.0, 0.5, 0.999);
    EXPECT_EQ(c.canvas, QColor(0, 128, 255)); // [127.5] = 128
    EXPECT_EQ(c.captions, QColor(255, 127, 0));
}

TEST(PictureBackground, EffectsChangeThePictureAndIndexZeroLeavesIt)
{
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixelColor(x, y, x < 32 ? QColor(200, 40, 40) : QColor(20, 20, 220));
    const QString path = QDir::tempPath() + QStringLiteral("/picback-effect.png");
    ASSERT_TRUE(img.save(path));
    // Only indexes 1 to 12 must report applied and change the image; 0 and 13 must leave it as
    // loaded, and each pass loads and disposes its own handle.
    for (int index = 0; index <= 13; ++index) {
        int h = 0;
        ASSERT_TRUE(LoadImageFromFile(path, h, 0));
        const QImage before = *imageOfHandle(h);
        const bool applied = applyEffect(h, index, 20);
        const bool changed = *imageOfHandle(h) != before;
        EXPECT_EQ(applied, index >= 1 && index <= 12) << index;
        EXPECT_EQ(changed, applied) << index;
        DisposeImage(h);
    }
    QFile::remove(path);
}
