// The reasons a failed row gives, on real files, folders, small disks and
// the real tool's output.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "support/small_disk.h"
#include "toolrun/failure_reason.h"
#include "toolrun/tool_run_end.h"

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sets a file's modification time to `seconds` after the epoch.
bool setModified(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Everything the tool prints, as the window's tool run reads it.
QString ffmpegOutput(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

} // namespace

TEST(FailureReason, InputsSayWhatIsWrongWithThemWithoutOpeningAPipe)
{
    const QString dir = fixtures::freshDir(QStringLiteral("reason-inputs"));
    const QString good = dir + QStringLiteral("/good.mp4");
    ASSERT_TRUE(writeFile(good, "some bytes"));
    const QString empty = dir + QStringLiteral("/empty.mp4");
    ASSERT_TRUE(writeFile(empty, {}));
    const QString pipe = dir + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString folder = dir + QStringLiteral("/folder.mp4");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString locked = dir + QStringLiteral("/locked.mp4");
    ASSERT_TRUE(writeFile(locked, "bytes"));
    ::chmod(QFile::encodeName(locked).constData(), 0);

    struct Case { QString path; QString reason; };
    const Case cases[] = {
        {good, {}},
        {dir + QStringLiteral("/gone.mp4"), QStringLiteral("输入文件不存在：gone.mp4")},
        {empty, QStringLiteral("输入文件为空：empty.mp4")},
        {pipe, QStringLiteral("不是普通文件：pipe.mp4")},
        {folder, QStringLiteral("不是普通文件：folder.mp4")},
        // The superuser reads whatever the permissions say.
        {locked, ::geteuid() == 0 ? QString() : QStringLiteral("输入文件无法读取：locked.mp4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(failreason::inputUnusable(c.path), c.reason);
        EXPECT_EQ(failreason::inputReason(c.path), c.reason);
    }
    EXPECT_FALSE(failreason::identityOf(pipe).known());
    EXPECT_FALSE(failreason::identityOf(folder).known());
    EXPECT_FALSE(failreason::identityOf(dir + QStringLiteral("/gone.mp4")).known());
}

TEST(FailureReason, AFileChangedSinceItWasListedIsNamed)
{
    const QString dir = fixtures::freshDir(QStringLiteral("reason-changed"));
    const QString path = dir + QStringLiteral("/a.mp4");
    ASSERT_TRUE(writeFile(path, "0123456789"));
    ASSERT_TRUE(setModified(path, 1600000000));
    const failreason::FileIdentity listed = failreason::identityOf(path);
    ASSERT_TRUE(listed.known());
    EXPECT_EQ(listed.size, 10);
    EXPECT_EQ(failreason::inputReason(path, listed), QString());

    const QString changed = QStringLiteral("输入文件已改变：a.mp4");
    // Cut, grown, overwritten with other bytes of the same length (a new
    // modification time), emptied, gone.
    ASSERT_TRUE(writeFile(path, "01234"));
    ASSERT_TRUE(setModified(path, 1600000000));
    EXPECT_EQ(failreason::inputReason(path, listed), changed);
    ASSERT_TRUE(writeFile(path, "0123456789abc"));
    ASSERT_TRUE(setModified(path, 1600000000));
    EXPECT_EQ(failreason::inputReason(path, listed), changed);
    ASSERT_TRUE(writeFile(path, "9876543210"));
    ASSERT_TRUE(setModified(path, 1600000001));
    EXPECT_EQ(failreason::inputReason(path, listed), changed);
    // Only an unknown identity (a row restored from a saved list) never
    // claims a change.
    EXPECT_EQ(failreason::inputReason(path, {}), QString());
    ASSERT_TRUE(writeFile(path, {}));
    EXPECT_EQ(failreason::inputReason(path, listed), QStringLiteral("输入文件为空：a.mp4"));
    QFile::remove(path);
    EXPECT_EQ(failreason::inputReason(path, listed), QStringLiteral("输入文件不存在：a.mp4"));
}

TEST(FailureReason, FoldersMissingReadOnlyOrFull)
{
    const QString dir = fixtures::freshDir(QStringLiteral("reason-folders"));
    EXPECT_EQ(failreason::outputFolderReason(dir), QString());
    EXPECT_EQ(failreason::workFolderReason(dir), QString());
    EXPECT_EQ(failreason::outputFolderReason(dir + QStringLiteral("/gone")), QStringLiteral("输出目录不存在"));

    const QString small = dir + QStringLiteral("/small");
    SmallDisk disk(small, 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    EXPECT_EQ(failreason::outputFolderReason(small), QString());
    // Room left, but below what a tool that said "no space" counts as full.
    ASSERT_TRUE(disk.fillLeaving(2 * 1024 * 1024));
    EXPECT_EQ(failreason::outputFolderReason(small), QString());
    EXPECT_EQ(failreason::outputFolderReason(small, true), QStringLiteral("输出目录空间已满"));
    EXPECT_EQ(failreason::workFolderReason(small, true), QStringLiteral("工作目录空间已满"));
    // Nearly nothing left: full whatever was said.
    ASSERT_TRUE(disk.fillLeaving(100 * 1024) || disk.freeBytes() < 200 * 1024);
    EXPECT_EQ(failreason::outputFolderReason(small), QStringLiteral("输出目录空间已满"));
    EXPECT_EQ(failreason::workFolderReason(small), QStringLiteral("工作目录空间已满"));
    ASSERT_TRUE(disk.makeReadOnly());
    EXPECT_EQ(failreason::outputFolderReason(small), QStringLiteral("输出目录只读"));
}

TEST(FailureReason, TheToolsLastErrorLine)
{
    const QString dir = fixtures::freshDir(QStringLiteral("reason-tool"));
    // A whole run ends with statistics only: nothing to quote.
    const QString ok = ffmpegOutput({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=size=160x120:duration=1"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
                                     QStringLiteral("aac"), QStringLiteral("-y"), dir + QStringLiteral("/ok.mp4")});
    ASSERT_TRUE(ok.contains(QStringLiteral("frame=")));
    EXPECT_EQ(failreason::toolErrorLine(ok), QString()) << ok.toStdString();

    const QString missing = ffmpegOutput({QStringLiteral("-i"), dir + QStringLiteral("/none.mp4"),
                                          QStringLiteral("-y"), dir + QStringLiteral("/x.mp4")});
    // The file's name stays, its folders go.
    EXPECT_EQ(failreason::toolErrorLine(missing), QStringLiteral("none.mp4: No such file or directory"));

    // An odd width libx264 refuses: its own line, without the memory
    // address of its tag, and not the closing "Conversion failed!".
    const QString odd = ffmpegOutput({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc2=size=160x120:duration=1"), QStringLiteral("-vf"),
                                      QStringLiteral("scale=161:120,format=yuv420p"), QStringLiteral("-c:v"),
                                      QStringLiteral("libx264"),
                                      QStringLiteral("-y"), dir + QStringLiteral("/odd.mp4")});
    const QString line = failreason::toolErrorLine(odd);
    EXPECT_FALSE(line.isEmpty());
    EXPECT_FALSE(line.contains(QStringLiteral("Conversion failed")));
    EXPECT_FALSE(line.contains(QStringLiteral("0x"))) << line.toStdString();
    EXPECT_LE(line.size(), failreason::kToolLineChars);

    // A run that fills its disk says so, and its folder is then full.
    const QString small = dir + QStringLiteral("/small");
    SmallDisk disk(small, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    const QString full = ffmpegOutput({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                       QStringLiteral("testsrc2=size=640x480:duration=5"), QStringLiteral("-c:v"),
                                       QStringLiteral("rawvideo"), QStringLiteral("-y"), small + QStringLiteral("/big.avi")});
    EXPECT_TRUE(failreason::saysNoSpace(full));
    EXPECT_TRUE(failreason::toolErrorLine(full).contains(QStringLiteral("No space left on device")))
        << failreason::toolErrorLine(full).toStdString();
    failreason::Facts facts;
    facts.outputDir = small;
    facts.workDir = dir;
    facts.toolOutput = full;
    EXPECT_EQ(failreason::reasonFor(facts), QStringLiteral("输出目录空间已满"));
    // An input that is gone comes before everything else.
    facts.inputs = {{dir + QStringLiteral("/none.mp4"), {}}};
    EXPECT_EQ(failreason::reasonFor(facts), QStringLiteral("输入文件不存在：none.mp4"));
}

// A write of ours that met a full disk names the folder it was written in,
// though the disk has room again: the nearer folder when one lies inside
// the other, nothing for a folder that is neither.
TEST(FailureReason, AFullDiskAWriteMetNamesItsFolder)
{
    struct Row
    {
        const char *folder, *out, *work, *want;
    };
    const Row rows[] = {
        {"/o", "/o", "/w", "输出目录空间已满"},
        {"/w/Images2", "/o", "/w", "工作目录空间已满"},
        {"/o/w/Src", "/o", "/o/w", "工作目录空间已满"},
        {"/w/o/sub", "/w/o", "/w", "输出目录空间已满"},
        {"/wx", "/o", "/w", ""},
        {"", "/o", "/w", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(failreason::fullFolderReason(QString::fromUtf8(r.folder), QString::fromUtf8(r.out),
                                               QString::fromUtf8(r.work)),
                  QString::fromUtf8(r.want))
            << r.folder;

    const QString dir = fixtures::freshDir(QStringLiteral("reason-nospace"));
    failreason::Facts facts;
    facts.outputDir = dir + QStringLiteral("/out");
    facts.workDir = dir;
    QDir().mkpath(facts.outputDir);
    facts.toolOutput = QStringLiteral("[mp4 @ 0x55d0] Invalid argument\n");
    facts.noSpaceFolder = dir + QStringLiteral("/Images1");
    EXPECT_EQ(failreason::reasonFor(facts), QStringLiteral("工作目录空间已满"));
}

TEST(FailureReason, APictureThatDoesNotReadSaysWhy)
{
    const QString dir = fixtures::freshDir(QStringLiteral("picture-reasons"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason; // before the file's name; empty: the picture reads
    };
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        small.save(&b, "PNG");
    }
    const Case cases[] = {
        {"good.png", png, ""},
        {"huge.jpg", hostile::jpegClaiming(20000, 20000), "图片尺寸超出上限："},
        {"huge.bmp", hostile::bmpClaiming(21845, 32768), "图片尺寸超出上限："},
        {"thin.png", hostile::pngClaiming(12000, 12000), "图片文件已损坏："},
        {"lying.png", hostile::pngWithTextClaiming2GiB(true), "图片文件已损坏："},
        {"wide.png", hostile::pngClaiming(0xFFFFFFFFu, 0xFFFFFFFFu), "图片尺寸超出上限："},
        {"text.png", QByteArray("no picture"), "无法读取图片："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + u'/' + QString::fromUtf8(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const QString expected = *c.reason ? QString::fromUtf8(c.reason) + QString::fromUtf8(c.name) : QString();
        EXPECT_EQ(failreason::pictureReason(path), expected);
    }
}

TEST(FailureReason, TheReasonIsAddedOnce)
{
    EXPECT_EQ(failreason::withReason(QStringLiteral("失败；1秒"), QString()), QStringLiteral("失败；1秒"));
    EXPECT_EQ(failreason::withReason(QStringLiteral("失败；1秒"), QStringLiteral("输出目录只读")),
              QStringLiteral("失败；1秒；输出目录只读"));
    EXPECT_EQ(failreason::withReason(QStringLiteral("失败；1秒；输出目录只读"), QStringLiteral("输出目录只读")),
              QStringLiteral("失败；1秒；输出目录只读"));
}

TEST(FailureReason, AKeptTailStartsAtAWholeLine)
{
    // A clean run's output kept from inside the tool's long configuration
    // line: what is left of that line is no error of the tool's.
    const QString banner = QStringLiteral("ffmpeg version 5.1\n  configuration: --prefix=/usr") +
                           QString(200, u'x') + QStringLiteral(" --enable-frei0r --enable-shared\n");
    const QString rest = QStringLiteral("  libavutil      57. 28.100 / 57. 28.100\n"
                                        "frame=   77 fps=0.0 q=-1.0 Lsize=      20kB time=00:00:03.08 bitrate=  53kbits/s\n");
    for (int keep : {int(rest.size()) + 40, int(rest.size()) + 150}) {
        SCOPED_TRACE(keep);
        QString tail;
        failreason::keepTail(tail, banner, keep);
        failreason::keepTail(tail, rest, keep);
        EXPECT_EQ(failreason::toolErrorLine(tail), QString()) << tail.toStdString();
        ToolRunEnd end;
        end.keepOutput(QString(ToolRunEnd::kOutputTail - 40, u'y') + banner);
        end.keepOutput(rest);
        EXPECT_EQ(failreason::toolErrorLine(end.lastOutput), QString());
    }
    // A cut that falls on a line's start keeps that whole line.
    QString tail;
    failreason::keepTail(tail, QStringLiteral("one\ntwo\n"), 4);
    EXPECT_EQ(tail, QStringLiteral("two\n"));
}
