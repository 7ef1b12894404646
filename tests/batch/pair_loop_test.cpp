// Pair orders, output names, texts and the work-folder sweep.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "batch/pair_loop.h"
#include "support/media_fixtures.h"

using namespace batch;
using Pairs = QList<std::pair<int, int>>;

TEST(PairOrder, JobModes)
{
    struct Case { int mode, f, b; Pairs want; };
    const auto none = [] { return 0.0; };
    // Mode 0 runs the foreground fastest within each background. Mode 1 pairs foreground and
    // background rows in step, with the foregrounds starting over while backgrounds remain: 2 by 4
    // gives (1,1),(2,2),(1,3),(2,4), and 4 by 2 stops after two pairs. Mode 3 gives each
    // foreground one drawn background, and no foregrounds give no pairs.
    const Case cases[] = {
        {0, 2, 3, {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        {0, 1, 3, {{1, 1}, {1, 2}, {1, 3}}},
        {0, 3, 2, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {1, 2, 4, {{1, 1}, {2, 2}, {1, 3}, {2, 4}}},
        {1, 4, 2, {{1, 1}, {2, 2}}},
        {1, 3, 3, {{1, 1}, {2, 2}, {3, 3}}},
        {3, 3, 1, {{1, 1}, {2, 1}, {3, 1}}},
        {0, 0, 3, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pairOrder(c.mode, c.f, c.b, none), c.want) << c.mode << " " << c.f << "x" << c.b;
}

TEST(PairOrder, RandomBackgroundRows)
{
    // r (B - 1) + 1 rounded half to even: the ends come up half as often.
    EXPECT_EQ(randomBackRow(1, 0.99), 1);
    EXPECT_EQ(randomBackRow(3, 0.0), 1);
    EXPECT_EQ(randomBackRow(3, 0.25), 1);
    EXPECT_EQ(randomBackRow(3, 0.26), 2);
    EXPECT_EQ(randomBackRow(3, 0.74), 2);
    EXPECT_EQ(randomBackRow(3, 0.75), 3);
    // Draws are taken one per foreground, in order: 0 gives row 1, 0.9 gives 2.8 and so row 3, and
    // 0.5 gives row 2.
    QList<double> draws = {0.0, 0.9, 0.5};
    const auto next = [&draws] { return draws.takeFirst(); };
    EXPECT_EQ(pairOrder(3, 3, 3, next), (Pairs{{1, 1}, {2, 3}, {3, 2}}));
}

TEST(PairOrder, ResumeAndNewRound)
{
    // The cursor takes the mode, the foreground and background counts and the draws; start sets
    // the resume rows and pick applies them.
    PairCursor c(0, 2, 2, {});
    c.start(2, 1);
    c.pick();
    EXPECT_EQ(std::make_pair(c.foreRow(), c.backRow()), std::make_pair(2, 1));
    bool round = false;
    // From (2,1) the next pair is (1,2), on a new background, so the round flag is set. (2,2)
    // stays in that round, and after it advance reports the end.
    EXPECT_TRUE(c.advance(&round));
    EXPECT_TRUE(round);
    EXPECT_EQ(std::make_pair(c.foreRow(), c.backRow()), std::make_pair(1, 2));
    EXPECT_TRUE(c.advance(&round));
    EXPECT_FALSE(round);
    EXPECT_FALSE(c.advance(&round));

    // Job mode 1 resumed after the wrap starts again from the foreground row.
    PairCursor m(1, 2, 4, {});
    // Background row 3 lies past the wrap, so pick moves the background back to row 1, matching
    // foreground row 1.
    m.start(1, 3);
    m.pick();
    EXPECT_EQ(m.backRow(), 1);
}

TEST(PairTexts, NamesAndStatus)
{
    EXPECT_EQ(pairOutputPath(QStringLiteral("/out"), QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("/out/a_b.mp4"));
    // The numbers fill the caption in order, the processed count and then 2/5 and 1/4, separated
    // by full-width semicolons.
    EXPECT_EQ(pairCaptionPrefix(QStringLiteral("TandemixV1.0"), 3, 2, 5, 1, 4),
              QStringLiteral("TandemixV1.0   正在处理中...已处理：3；2/5；1/4；共耗时："));
    EXPECT_EQ(pairPanelText(QStringLiteral("f"), QStringLiteral("b")), QStringLiteral("正在画中画中...f←→b"));
    EXPECT_EQ(pairOkText(QStringLiteral("0.512"), QStringLiteral("00:01:07")),
              QStringLiteral("Ok！0.512Mb；00:01:07"));
    EXPECT_EQ(pairFailedText(QStringLiteral("00:00:03")), QStringLiteral("失败；00:00:03"));
    EXPECT_EQ(coverProgressText(QStringLiteral("1.5"), QStringLiteral("00:00:01")),
              QStringLiteral("更换封面中...1.5Mb；00:00:01"));
    EXPECT_EQ(coverDoneText(QStringLiteral("1.5"), QStringLiteral("00:00:01")),
              QStringLiteral("封面更换OK！1.5Mb；00:00:01"));
    EXPECT_EQ(finishMessage(), QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    // Thread count, total and average seconds fill the message; the failure count appears only
    // when it is given.
    EXPECT_EQ(finishMessageSlots(3, 12, QStringLiteral("4.5")),
              QStringLiteral("处理完毕！\r\n3线程模式，共处理：12个视频，平均每个视频耗时：4.5秒。\r\n要打开输出目录吗？"));
    EXPECT_EQ(finishPanelText(6, QStringLiteral("00:00:09")),
              QStringLiteral("状态：处理完毕！共处理：6个；共耗时：00:00:09"));
    // Failed outputs are counted beside the ones made.
    EXPECT_EQ(finishMessageSlots(3, 12, QStringLiteral("4.5"), 2),
              QStringLiteral("处理完毕！\r\n3线程模式，共处理：12个视频，平均每个视频耗时：4.5秒；2个视频生成失败。\r\n"
                             "要打开输出目录吗？"));
    EXPECT_EQ(finishMessageWithFailures(4, 1),
              QStringLiteral("处理完毕！\r\n共生成：4个视频；1个视频生成失败。\r\n要打开输出目录吗？"));
    EXPECT_EQ(finishPanelText(6, QStringLiteral("00:00:09"), 3),
              QStringLiteral("状态：处理完毕！共处理：6个；失败：3个；共耗时：00:00:09"));
    EXPECT_EQ(outputsFailedText(2), QStringLiteral("；2个视频生成失败"));
    // A trailing slash is dropped, so both spellings open the same folder.
    EXPECT_EQ(folderToOpen(QStringLiteral("/d/out/")), QStringLiteral("/d/out"));
    EXPECT_EQ(folderToOpen(QStringLiteral("/d/out")), QStringLiteral("/d/out"));
}

TEST(PairLoopTexts, StepsStillUnderWay)
{
    const struct
    {
        const char *cell;
        bool running;
    } cases[] = {
        {"视频串联预处理中3/4...", true},
        {"视频串联预处理中3/4...45.1%，1.2Mb；00:00:03", true},
        {"画中画生成中...，Mb；00:00:00", true},
        {"更换封面中...1.5Mb；00:00:01", true},
        {"正片叠底中...12.5%；00:00:04", true},
        {"图视叠加1/2...OK！0.5Mb；00:00:02", false}, // a stage that held "..."
        {"视频串联预处理3/4OK！1.2Mb；00:00:03", false},
        {"Ok！0.512Mb；00:01:07", false},
        {"失败；视频预处理不完整 3/5", false},
        {"失败；空文件", false},
        {"", false},
    };
    // Holding "..." is not enough: the stage that ends in OK after it counts as done, and so do
    // OK, failure and empty cells.
    for (const auto &c : cases)
        EXPECT_EQ(inProgressText(QString::fromUtf8(c.cell)), c.running) << c.cell;
}

TEST(Sweep, NameRule)
{
    struct Case { const char *name; bool removed; };
    // Tool executables in any case, Blur files and SizeB files stay, while Color, Cover and List
    // files go; lowercase blur.mp4 and sizeb2.mp4 show that case and trailing digits do not change
    // this.
    const Case cases[] = {{"RorIredi.exe", false}, {"RorIredi643.EXE", false}, {"Blur.jpg", false},
                          {"blur.mp4", false},     {"SizeB.mp4", false},       {"sizeb2.mp4", false},
                          {"Color.mp4", true},     {"Cover.png", true},        {"List.txt", true},
                          {"Color.jpg", true}};
    for (const Case &c : cases)
        EXPECT_EQ(sweepRemovesName(QString::fromUtf8(c.name)), c.removed) << c.name;
}

namespace {
// Writes one byte so the file exists with content; a failed open ends only this helper through
// ASSERT.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
} // namespace

TEST(Sweep, OnlyTheWorkFolderItself)
{
    const QString work = fixtures::freshDir(QStringLiteral("sweep-work"));
    const QString user = fixtures::freshDir(QStringLiteral("sweep-user"));
    for (const char *n : {"RorIredi.exe", "Blur.jpg", "SizeB.mp4", "Color.mp4", "Cover.png", "List.txt",
                          "mine.mp4"})
        touch(work + u'/' + QString::fromUtf8(n));
    QDir(work).mkpath(QStringLiteral("Src"));
    touch(work + QStringLiteral("/Src/frame.png"));
    touch(user + QStringLiteral("/precious.mp4"));
    // The link inside the work folder points at a file outside it.
    QFile::link(user + QStringLiteral("/precious.mp4"), work + QStringLiteral("/link.mp4"));

    // The third argument lists files to keep, and the output folder is elsewhere, so it shields
    // nothing here. The four removed are Color.mp4, Cover.png, List.txt and the link.
    const QStringList gone =
        sweepWorkFolder(work, QStringLiteral("/elsewhere"), {work + QStringLiteral("/mine.mp4")});
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/RorIredi.exe")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/Blur.jpg")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/SizeB.mp4")));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/Color.mp4")));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/Cover.png")));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/List.txt")));
    // A list's own file, what lies in sub-folders and the target of a link stay.
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/mine.mp4")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/Src/frame.png")));
    EXPECT_TRUE(QFile::exists(user + QStringLiteral("/precious.mp4")));
    // The link itself is gone, while its target stays.
    EXPECT_FALSE(QFileInfo(work + QStringLiteral("/link.mp4")).isSymLink());
    EXPECT_EQ(gone.size(), 4);
}

TEST(Sweep, OutputsInTheWorkFolderStay)
{
    // The output folder defaults to the work folder: the outputs made there
    // must survive the sweep after each pair.
    const QString work = fixtures::freshDir(QStringLiteral("sweep-out"));
    for (const char *n : {"a_b.mp4", "Color.mp4", "Cover.png", "CoverAttach.mp4", "BackCopy.png", "notes.txt"})
        touch(work + u'/' + QString::fromUtf8(n));
    // The output folder is given with a trailing slash and still matches the work folder; a_b.mp4
    // and notes.txt stay while the work names go.
    sweepWorkFolder(work, work + u'/', {});
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/a_b.mp4")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/notes.txt")));
    for (const char *n : {"Color.mp4", "Cover.png", "CoverAttach.mp4", "BackCopy.png"})
        EXPECT_FALSE(QFile::exists(work + u'/' + QString::fromUtf8(n))) << n;
}

TEST(Sweep, RefusesEmptyOrMissingFolders)
{
    // An empty path or a folder that does not exist gives an empty list of removed files.
    EXPECT_TRUE(sweepWorkFolder(QString(), QString(), {}).isEmpty());
    EXPECT_TRUE(sweepWorkFolder(QStringLiteral("/no/such/folder"), QString(), {}).isEmpty());
    // A home folder given as the work folder by mistake is left alone (the
    // home is moved into a test folder first).
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = fixtures::freshDir(QStringLiteral("sweep-home"));
    // HOME points at the fresh folder only during this check and is set back afterwards.
    qputenv("HOME", home.toUtf8());
    touch(home + QStringLiteral("/letter.txt"));
    EXPECT_TRUE(sweepWorkFolder(home, QString(), {}).isEmpty());
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/letter.txt")));
    qputenv("HOME", oldHome);
}

TEST(PairLoop, OutputsStayInTheOutputFolder)
{
    struct Case
    {
        const char *path;
        bool ownFolder;
        bool inside;
    };
    // Paths are judged after doubled slashes and .. are resolved. With ownFolder off a path must
    // lie directly in /data/out, and with it on it may lie in a sub-folder; climbing out with ..,
    // the parent folder and an empty path all fail.
    const Case cases[] = {
        {"/data/out/a_b.mp4", false, true},
        {"/data/out//a_b.mp4", false, true},
        {"/data/out/../victim/x_b.mp4", false, false},
        {"/data/out/../out/a_b.mp4", false, true},
        {"/data/out/sub/a-1.mp4", false, false},
        {"/data/out/sub/a-1.mp4", true, true},
        {"/data/out/../victim/a-1.mp4", true, false},
        {"/data/out/x/../../victim/a-1.mp4", true, false},
        {"/data/a_b.mp4", true, false},
        {"/elsewhere/a_b.mp4", false, false},
        {"", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(batch::outputInFolder(QStringLiteral("/data/out/"), QString::fromUtf8(c.path), c.ownFolder),
                  c.inside)
            << c.path << " " << c.ownFolder;
}
