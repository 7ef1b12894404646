// The plain pieces of the tiling modes: which rows an output takes, its
// target size and length, the mosaic's layout and graph, the join's pads
// and commands, output names, the preview's size and the subtitle lines.
#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QPoint>
#include <QSize>

#include "composition/tiling.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"

using namespace tiling;

TEST(TilingChoice, RowsInListOrder)
{
    EXPECT_EQ(rowsInOrder(1, 4, 8), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(rowsInOrder(2, 4, 8), (QList<int>{5, 6, 7, 8}));
    // A block reaching past the list gives no output.
    EXPECT_TRUE(rowsInOrder(2, 4, 7).isEmpty());
    EXPECT_TRUE(rowsInOrder(1, 4, 3).isEmpty());
}

TEST(TilingChoice, RandomDrawRoundsHalfToEvenAndNeverGivesZero)
{
    struct Case
    {
        double r;
        int n, row;
    };
    const Case cases[] = {{0.0, 5, 1}, {0.05, 5, 1}, {0.5, 5, 2} /* 2.5 */, {0.7, 5, 4} /* 3.5 */,
                          {0.99, 3, 3}, {0.5, 3, 2} /* 1.5 */, {0.1, 1, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(drawnRow(c.r, c.n), c.row) << c.r << " of " << c.n;
}

TEST(TilingChoice, RandomRowsWithAndWithoutReuse)
{
    const auto constant = [](double v) { return [v] { return v; }; };
    // Reuse: whatever is drawn.
    EXPECT_EQ(rowsAtRandom(3, 5, true, constant(0.0)), (QList<int>{1, 1, 1}));
    // No reuse: a generator stuck on one row still ends, with the next free rows.
    EXPECT_EQ(rowsAtRandom(3, 5, false, constant(0.0)), (QList<int>{1, 2, 3}));
    EXPECT_EQ(rowsAtRandom(3, 3, false, constant(0.99)), (QList<int>{3, 1, 2}));
    // Fewer rows than cells without reuse: no output instead of drawing for ever.
    EXPECT_TRUE(rowsAtRandom(4, 3, false, constant(0.5)).isEmpty());
    // A real sequence: every row once.
    QList<double> seq{0.1, 0.1, 0.9, 0.5, 0.1, 0.3};
    int i = 0;
    const QList<int> rows = rowsAtRandom(3, 4, false, [&] { return seq[i++ % seq.size()]; });
    EXPECT_EQ(rows, (QList<int>{1, 4, 2}));
    // The window's events run between draws, and a stop gives up.
    int calls = 0;
    EXPECT_TRUE(rowsAtRandom(3, 5, false, constant(0.4), [&] { return ++calls < 2; }).isEmpty());
    EXPECT_EQ(calls, 2);
}

TEST(TilingChoice, OutputCount)
{
    EXPECT_EQ(outputCount(121, false, 5, 4), 121);
    EXPECT_EQ(outputCount(99999, false, 5, 4), 99999);
    EXPECT_EQ(outputCount(250000, false, 5, 4), 99999);
    EXPECT_EQ(outputCount(0, false, 5, 4), 0);
    // In list order: whole groups only (20 files, 2 x 3 tiles: 3 outputs).
    EXPECT_EQ(outputCount(1, true, 20, 6), 3);
    EXPECT_EQ(outputCount(1, true, 3, 4), 0);
}

TEST(TilingSize, PoliciesOfTheTargetSize)
{
    struct Case
    {
        int policy;
        bool pictures;
        QList<QSize> sources;
        QSize target;
    };
    const QSize fixed(540, 960);
    const Case cases[] = {
        {0, false, {{1280, 720}, {720, 1280}}, fixed},
        {1, false, {{1280, 720}, {720, 1280}}, {1280, 720}},
        {1, true, {{1280, 720}, {720, 1280}}, fixed},
        // The second replaces the first as a whole: its width is smaller.
        {2, false, {{1280, 720}, {720, 1280}}, {720, 1280}},
        {2, true, {{1280, 720}, {720, 1280}}, {720, 1280}},
        {2, false, {{640, 480}, {800, 600}}, {640, 480}},
        {3, false, {{640, 480}, {1280, 720}, {800, 600}}, {1280, 720}},
        {3, true, {{320, 240}, {240, 320}}, {240, 320}},
    };
    for (const Case &c : cases) {
        TargetSize t(c.policy, fixed, c.pictures);
        for (const QSize &s : c.sources)
            t.add(s.width(), s.height());
        EXPECT_EQ(t.size(), c.target) << "policy " << c.policy << (c.pictures ? " pictures" : " videos");
    }
}

TEST(TilingSize, LengthTexts)
{
    Durations d;
    for (double s : {3.5, 2.04, 7.0})
        d.add(s);
    EXPECT_EQ(d.first, 3.5);
    EXPECT_EQ(lengthText(0, 20, d, false), QStringLiteral("-ss 0 -t 20 "));
    EXPECT_EQ(lengthText(1, 20, d, false), QStringLiteral("-ss 0 -t 3.5 "));
    EXPECT_EQ(lengthText(2, 20, d, false), QStringLiteral("-ss 0 -t 2.04 "));
    EXPECT_EQ(lengthText(3, 20, d, false), QStringLiteral("-ss 0 -t 7 "));
    EXPECT_EQ(lengthText(3, 20, d, true), QStringLiteral("-ss 0 -t 1 "));
    EXPECT_EQ(lengthText(-1, 20, d, false), QString());
    EXPECT_EQ(lengthSeconds(2, 20, d, false), 2.04);
    EXPECT_EQ(lengthSeconds(0, 20, d, true), 1);
    EXPECT_EQ(lengthSeconds(-1, 20, d, false), -1);
}

TEST(TilingJoin, PieceLengthsInWholeFrames)
{
    struct Case
    {
        double video, limit, seconds;
    };
    const Case cases[] = {
        {3, 10, 3},       // the pictures are shorter than the limit
        {3, 1.5, 1.52},   // the limit cuts them: 38 frames begin before it
        {3, -1, 3},       // no limit
        {1.033, -1, 1.04}, // 31 frames at 30 a second: whole frames at 25
        {2.03, -1, 2.04},
        {0.01, -1, 0.04}, // at least one frame
        {0, 2, 0},        // the pictures' length is not known
        {0, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(joinPieceSeconds(c.video, c.limit), c.seconds) << c.video << " / " << c.limit;
}

TEST(TilingMosaic, GraphsAndPositions)
{
    struct Case
    {
        QList<QSize> sizes;
        int cols;
        bool centred;
        QSize canvas;
        QList<QPoint> positions;
        QString graph;
    };
    const QList<QSize> three{{640, 360}, {320, 240}, {640, 480}};
    const Case cases[] = {
        {three, 3, false, {1600, 480}, {{0, 0}, {640, 0}, {960, 0}},
         QStringLiteral("[0:v]pad=1600:480[0];[0][1:v]overlay=640:0[1];[1][2:v]overlay=960:0")},
        // Centred: each in the middle of its row's height; no free width.
        {three, 3, true, {1600, 480}, {{0, 60}, {640, 120}, {960, 0}},
         QStringLiteral("[0:v]pad=1600:480:0:60[0];[0][1:v]overlay=640:120[1];[1][2:v]overlay=960:0")},
        // Two rows; the narrow one shares its free width out in equal gaps
        // (800 / 3: 266.67 each).
        {{{320, 240}, {160, 120}, {640, 480}, {640, 360}}, 2, true, {1280, 720},
         {{267, 0}, {853, 60}, {0, 240}, {640, 300}},
         QStringLiteral("[0:v]pad=1280:720:267:0[0];[0][1:v]overlay=853:60[1];[1][2:v]overlay=0:240[2];"
                        "[2][3:v]overlay=640:300")},
        {{{320, 240}, {160, 120}, {640, 480}, {640, 360}}, 2, false, {1280, 720},
         {{0, 0}, {320, 0}, {0, 240}, {640, 240}},
         QStringLiteral("[0:v]pad=1280:720[0];[0][1:v]overlay=320:0[1];[1][2:v]overlay=0:240[2];"
                        "[2][3:v]overlay=640:240")},
        // Odd sides grow to even ones: no edge is cut.
        {{{321, 241}, {320, 240}}, 2, false, {642, 242}, {{0, 0}, {321, 0}},
         QStringLiteral("[0:v]pad=642:242[0];[0][1:v]overlay=321:0")},
        {{{321, 241}}, 1, false, {322, 242}, {{0, 0}}, QStringLiteral("[0:v]pad=322:242")},
    };
    for (const Case &c : cases) {
        const MosaicLayout l = mosaicLayout(c.sizes, c.cols, c.centred);
        EXPECT_EQ(l.canvas, c.canvas) << c.graph.toStdString();
        EXPECT_EQ(l.positions, c.positions) << c.graph.toStdString();
        EXPECT_EQ(mosaicGraph(l), c.graph);
    }
}

TEST(TilingMosaic, CellsWithNonSquarePixelsAreTurnedToTheirShownSizeFirst)
{
    const MosaicLayout l = mosaicLayout({{640, 360}, {320, 240}, {640, 360}}, 3, false);
    const QString square = QStringLiteral("scale=640:360,setsar=1");
    // Square pixels everywhere: the graph as it always was.
    EXPECT_EQ(mosaicGraph(l, {QString(), QString(), QString()}), mosaicGraph(l));
    EXPECT_EQ(mosaicGraph(l, {square, QString(), square}),
              QStringLiteral("[2:v]scale=640:360,setsar=1[s2];[0:v]scale=640:360,setsar=1,pad=1600:360[0];"
                             "[0][1:v]overlay=640:0[1];[1][s2]overlay=960:0"));
    const MosaicLayout one = mosaicLayout({{640, 360}}, 1, false);
    EXPECT_EQ(mosaicGraph(one, {square}), QStringLiteral("[0:v]scale=640:360,setsar=1,pad=640:360"));
}

TEST(TilingMosaic, CommandLimitsEveryInputAndMapsTheLabelledPicture)
{
    EXPECT_EQ(mosaicCommand({QStringLiteral("/a b/1.mp4"), QStringLiteral("/v/2.mp4")}, QStringLiteral("-ss 0 -t 2 "),
                            QStringLiteral("[0:v]pad=2:2[0];[0][1:v]overlay=1:0"), QStringLiteral(" -crf 23 "),
                            QStringLiteral("/o/x(00001).mp4")),
              QStringLiteral("-ss 0 -t 2 -i \"/a b/1.mp4\" -ss 0 -t 2 -i \"/v/2.mp4\" -filter_complex "
                             "\"[0:v]pad=2:2[0];[0][1:v]overlay=1:0,format=yuv420p,"
                             "scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1[v]\" -y -map [v] -map 0:a? "
                             "-q:v 0 -q:a 0  -crf 23  \"/o/x(00001).mp4\""));
}

TEST(TilingJoin, Pads)
{
    struct Case
    {
        int w, h, W, H;
        QString pad;
    };
    const Case cases[] = {
        {640, 360, 720, 1280, QStringLiteral("pad=720:1280:40:460")},
        {720, 1280, 720, 1280, QStringLiteral("pad=720:1280:0:0")},
        {641, 361, 720, 1280, QStringLiteral("pad=720:1280:40:460")}, // 39.5 and 459.5 to even
        // Larger and of the target's shape: the source's own (even) size.
        {1440, 2560, 720, 1280, QStringLiteral("pad=1440:2560:0:0")},
        {1921, 1081, 1280, 720, QStringLiteral("pad=1922:1082:0:0")},
        // Larger in another shape: the smallest canvas of the target's
        // shape around it, so that the scaling keeps its proportions.
        {1000, 1500, 720, 1280, QStringLiteral("pad=1000:1778:0:139")},
        {1001, 1501, 720, 1280, QStringLiteral("pad=1002:1780:0:140")},
        {1920, 1080, 720, 1280, QStringLiteral("pad=1920:3414:0:1167")},
        {640, 1600, 720, 1280, QStringLiteral("pad=900:1600:130:0")},
        {360, 640, 320, 240, QStringLiteral("pad=854:640:247:0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinPad(c.w, c.h, c.W, c.H), c.pad) << c.w << "x" << c.h;
}

TEST(TilingJoin, EveryPieceHasSquarePixels)
{
    struct Case
    {
        int w, h;
        bool nonSquare;
        int W, H;
        QString filters;
    };
    const Case cases[] = {
        // A pad of the target's shape: the piece's size option scales it
        // with square pixels, nothing is added.
        {640, 360, false, 720, 1280, QStringLiteral("pad=720:1280:40:460")},
        {800, 600, false, 320, 240, QStringLiteral("pad=800:600:0:0")},
        // Odd sides made even leave the pad a little off the target's shape.
        {321, 241, false, 320, 240, QStringLiteral("pad=322:242:0:0,scale=320:240,setsar=1")},
        {1366, 768, false, 1280, 720, QStringLiteral("pad=1366:770:0:1,scale=1280:720,setsar=1")},
        // Pixels not square: turned to square ones of the shown size first.
        {640, 360, true, 320, 240, QStringLiteral("scale=640:360,setsar=1,pad=640:480:0:60")},
        {640, 360, true, 640, 360, QStringLiteral("scale=640:360,setsar=1,pad=640:360:0:0")},
    };
    for (const Case &c : cases) {
        const QString square = c.nonSquare ? QStringLiteral("scale=%1:%2,setsar=1").arg(c.w).arg(c.h) : QString();
        EXPECT_EQ(joinPictureFilters(square, c.w, c.h, c.W, c.H), c.filters) << c.w << "x" << c.h;
    }
}

TEST(TilingJoin, PiecesAndJoin)
{
    const QString tail = QStringLiteral(" -y -q:v 0 -q:a 0 -r 25 -b:v 2000k -b:a 192k -ar 44100 -ac 2 -sample_fmt s32p "
                                        "-vcodec libx264 -acodec alac  \"/w/0.mp4\"");
    const QString vf = QStringLiteral(" -vf pad=720:1280:40:460,format=yuv420p,"
                                      "scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1,tpad=stop=-1:stop_mode=clone -s 720:1280");
    const QString af = QStringLiteral(" -af aresample=async=1:first_pts=0,apad");
    EXPECT_EQ(joinPieceCommand(QStringLiteral("-ss 0 -t 5 "), QStringLiteral("/v/a.mp4"), true,
                               QStringLiteral("pad=720:1280:40:460"), 720, 1280, 4.96, QString(),
                               QStringLiteral("/w/0.mp4")),
              QStringLiteral("-ss 0 -t 5 -i \"/v/a.mp4\"") + vf + af + QStringLiteral(" -t 4.96") + tail);
    // A silent source gets silence for the length of its picture.
    EXPECT_EQ(joinPieceCommand(QStringLiteral("-ss 0 -t 5 "), QStringLiteral("/v/a.mp4"), false,
                               QStringLiteral("pad=720:1280:40:460"), 720, 1280, 5, QString(),
                               QStringLiteral("/w/0.mp4")),
              QStringLiteral("-ss 0 -t 5 -i \"/v/a.mp4\" -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=44100") +
                  vf + QStringLiteral(" -map 0:v -map 1:a") + af + QStringLiteral(" -t 5") + tail);
    // A length not known: the piece ends with its pictures.
    EXPECT_EQ(joinPieceCommand(QString(), QStringLiteral("/v/a.mp4"), true, QStringLiteral("pad=720:1280:40:460"),
                               720, 1280, 0, QString(), QStringLiteral("/w/0.mp4")),
              QStringLiteral("-i \"/v/a.mp4\" -vf pad=720:1280:40:460,format=yuv420p,"
                             "scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1 -s 720:1280") +
                  af + QStringLiteral(" -shortest") + tail);
    EXPECT_EQ(joinCommand(QStringLiteral("/w/List.txt"), true, QStringLiteral("/o/j.mp4")),
              QStringLiteral("-safe 0 -f concat -i \"/w/List.txt\" -c:v copy -c:a aac -b:a 192k -y \"/o/j.mp4\""));
    EXPECT_EQ(joinCommand(QStringLiteral("/w/List.txt"), false, QStringLiteral("/o/j.mp4")),
              QStringLiteral("-f concat -i \"/w/List.txt\" -c:v copy -c:a aac -b:a 192k -y \"/o/j.mp4\""));
}

TEST(TilingOutputs, NamesAndPreviewFrame)
{
    EXPECT_EQ(outputName(QStringLiteral("mix"), 1, false), QStringLiteral("mix(00001).mp4"));
    EXPECT_EQ(outputName(QStringLiteral("mix"), 12345, true), QStringLiteral("mix(12345).jpg"));
    EXPECT_EQ(previewFrameCommand(QStringLiteral("/w/Pre.mp4"), 300, 90, QStringLiteral("/w/Pre.jpg")),
              QStringLiteral("-ss 0 -t 0.001 -i \"/w/Pre.mp4\" -vframes 1 -f image2  -s 300:90 -q:v 0 -y \"/w/Pre.jpg\""));
}

TEST(TilingSubtitles, LinesAndCursorOverFourOutputs)
{
    struct Case
    {
        QString text;
        QStringList lines;
        QStringList taken; // by four outputs in a row
    };
    const Case cases[] = {
        {QStringLiteral("a\nb\nc\n"), {"a", "b", "c"}, {"a", "b", "c", "a"}},
        // The last line counts even without a line break after it.
        {QStringLiteral("a\nb\nc"), {"a", "b", "c"}, {"a", "b", "c", "a"}},
        {QStringLiteral("a\r\nb\r\n"), {"a", "b"}, {"a", "b", "a", "b"}},
        // Only the last empty piece goes: an empty line inside stays a line.
        {QStringLiteral("a\n\nb\n"), {"a", "", "b"}, {"a", "", "b", "a"}},
        {QString(), {}, {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        const QStringList lines = subtitleLines(c.text);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString();
        const int last = qMax(0, int(lines.size()) - 1);
        int cursor = 0;
        QStringList taken;
        for (int i = 0; i < 4; ++i)
            taken << nextSubtitle(lines, cursor, last);
        EXPECT_EQ(taken, c.taken) << c.text.toStdString();
    }
}

TEST(TilingUnreadable, WhyAPictureCannotBeUsed)
{
    const QString dir = fixtures::freshDir(QStringLiteral("unreadable-texts"));
    const QString empty = dir + QStringLiteral("/empty.jpg");
    const QString text = dir + QStringLiteral("/notes.png");
    QFile(empty).open(QIODevice::WriteOnly);
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("notes");
    t.close();
    EXPECT_EQ(unreadablePictureText(dir + QStringLiteral("/gone.jpg")), QStringLiteral("失败；文件不存在"));
    EXPECT_EQ(unreadablePictureText(empty), QStringLiteral("失败；空文件"));
    EXPECT_EQ(unreadablePictureText(text), QStringLiteral("失败；无法读取图片"));
    // A header that claims more than the reader takes, or than the file's
    // bytes hold.
    const QString huge = dir + QStringLiteral("/huge.jpg");
    const QString thin = dir + QStringLiteral("/thin.png");
    for (const auto &[path, bytes] : {std::pair{huge, hostile::jpegClaiming(20000, 20000)},
                                      std::pair{thin, hostile::pngClaiming(12000, 12000)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    EXPECT_EQ(unreadablePictureText(huge), QStringLiteral("失败；图片尺寸超出上限"));
    EXPECT_EQ(unreadablePictureText(thin), QStringLiteral("失败；图片文件已损坏"));
}

TEST(TilingUnreadable, ClosingMessagesAndPreviewReasons)
{
    EXPECT_EQ(finishMessage(0, 0), QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_EQ(finishMessage(3, 0), QStringLiteral("处理完毕！\r\n有3张图片无法读取，已跳过。\r\n要打开输出目录吗？"));
    EXPECT_EQ(finishMessage(2, 1), QStringLiteral("处理完毕！\r\n有2张图片无法读取，已跳过；1个视频因没有可读取的图片未生成。"
                                                  "\r\n要打开输出目录吗？"));
    EXPECT_EQ(tooFewFilesText(0, 4), QStringLiteral("请先添加前景文件入列表！"));
    EXPECT_EQ(finishMessage(0, 2, false), QStringLiteral("处理完毕！\r\n有0张图片无法读取，已跳过；2个图片阵列因没有可读取的"
                                                         "图片未生成。\r\n要打开输出目录吗？"));
    EXPECT_EQ(tooFewFilesText(3, 4), QStringLiteral("列表中只有3个文件，不足一个拼版所需的4个！"));
    EXPECT_EQ(tooFewInOrderText(0, 4), QStringLiteral("请先添加前景文件入列表！"));
    EXPECT_EQ(tooFewInOrderText(3, 4), QStringLiteral("列表中只有3个文件，不足一个拼版所需的4个！\r\n建议增加列表文件数，"
                                                      "或者减少行数、列数，或者取消勾选【按顺序依次提取】并勾选【可复用】！"));
    EXPECT_EQ(tooFewInOrderText(3, 4, false),
              QStringLiteral("列表中只有3个文件，不足一个拼版所需的4个！\r\n建议增加列表文件数，或者减少行数、列数！"));
    EXPECT_EQ(unreadableVideoText(QStringLiteral("/no/such/clip.mp4")), QStringLiteral("失败；文件不存在"));
}
