/*
 * Tests the process, timing, machine and shell helpers against real child processes and scratch
 * folders. Children are started through procs::start, and the decoy test shows that a process of
 * the same name started any other way is neither seen nor ended. Name queries match
 * case-insensitively and whole, and each kill call ends one process. BrowseForFolder runs against
 * a scripted UI that replays queued answers and records each dialog's title. ShellFileOp is driven
 * from a table of paths and operation codes, and the closing checks show what survived on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/process_checks.h"
#include "toolrun/system_utils.h"

namespace {

// Creates or truncates a one-byte file. It returns void because ASSERT_TRUE may only be used in a
// function returning void, where a failed open ends the calling test.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Runs /bin/sleep for 1000 seconds under the given image name, long enough to outlast every query.
// A null return means the start failed.
QProcess *startSleeper(const QString &image)
{
    return procs::start(image, QStringLiteral("/bin/sleep"), {QStringLiteral("1000")}, QString(),
                        false);
}

} // namespace

TEST(SystemUtils, ProcessQueriesByImageName)
{
    // No process of this name may exist yet, so leftovers from another run would show up here.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi.exe")));
    QProcess *a = startSleeper(QStringLiteral("RorIredi.exe"));
    ASSERT_NE(a, nullptr);
    const qint64 pidA = a->processId();
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("RorIredi.exe")));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("roriredi.EXE")));
    // The extra true asks for more than one running copy, so a single sleeper gives false while
    // two give true, as the check after the second start shows.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi.exe"), true));
    // The name must match whole: a longer name sharing the prefix is not found.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi64.exe")));

    QProcess *b = startSleeper(QStringLiteral("RorIredi.exe"));
    ASSERT_NE(b, nullptr);
    const qint64 pidB = b->processId();
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("RorIredi.exe"), true));

    // Report only: nothing is ended, the flag says whether one runs.
    bool report = true;
    // With the flag true the call ends nothing and returns 0, only setting the flag to whether a
    // match runs.
    EXPECT_EQ(KillProcessByName(QStringLiteral("RorIredi.exe"), report), 0);
    EXPECT_TRUE(report);
    EXPECT_TRUE(proccheck::alive(pidA));
    bool reportNone = true;
    EXPECT_EQ(KillProcessByName(QStringLiteral("RorIredi64.exe"), reportNone), 0);
    EXPECT_FALSE(reportNone);

    // One call ends the first only, in any letter case.
    bool kill = false;
    // With the flag false the call ends one process and returns the count ended (1). The sleeper
    // started first is the one that goes.
    EXPECT_EQ(KillProcessByName(QStringLiteral("roriredi.EXE"), kill), 1);
    EXPECT_FALSE(proccheck::alive(pidA));
    EXPECT_TRUE(proccheck::alive(pidB));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("RorIredi.exe")));
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi.exe"), true));
    // The one-argument form is true while there was a process to end and false once none is left.
    EXPECT_TRUE(KillProcessByName(QStringLiteral("RorIredi.exe")));
    EXPECT_FALSE(proccheck::alive(pidB));
    EXPECT_FALSE(KillProcessByName(QStringLiteral("RorIredi.exe")));
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi.exe")));
}

TEST(SystemUtils, ADecoyOfTheSameNameSurvives)
{
    // A process named like the tool that this program did not start (a
    // user's own copy) is neither seen nor ended.
    const QString dir = fixtures::freshDir(QStringLiteral("decoy"));
    const QString decoyPath = dir + QStringLiteral("/RorIredi.exe");
    // The link gives the child the tool's file name while sleep is what runs. The child is started
    // with a plain QProcess, so procs::start never records it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), decoyPath));
    QProcess decoy;
    decoy.start(decoyPath, {QStringLiteral("1000")});
    ASSERT_TRUE(decoy.waitForStarted());
    const qint64 pid = decoy.processId();

    EXPECT_FALSE(IsProcessRunning(QStringLiteral("RorIredi.exe")));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(KillProcessByName(QStringLiteral("RorIredi.exe")));
    // The registry's own killAll also ends nothing here and returns 0.
    EXPECT_EQ(procs::killAll(QStringLiteral("RorIredi.exe")), 0);
    EXPECT_TRUE(proccheck::alive(pid));

    // Nothing else ends the decoy, so the test stops it itself.
    decoy.kill();
    decoy.waitForFinished();
}

TEST(SystemUtils, DelayKeepsTheWindowAlive)
{
    bool fired = false;
    QObject context;
    QTimer::singleShot(50, &context, [&fired] { fired = true; });
    // The 50 ms timer can only fire during the 0.3 s wait if DelaySeconds keeps handling events.
    // Zero and negative waits must simply return.
    DelaySeconds(0.3);
    EXPECT_TRUE(fired);
    DelaySeconds(0);
    DelaySeconds(-1);
}

TEST(SystemUtils, MachineFacts)
{
    // GetCpuCoreCount equals Qt's ideal thread count and is never below 1.
    EXPECT_EQ(GetCpuCoreCount(), QThread::idealThreadCount());
    EXPECT_GE(GetCpuCoreCount(), 1);
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(IsWow64());
#endif
    const QString dir = fixtures::freshDir(QStringLiteral("short"));
    // GetShortName returns an existing path unchanged and gives an empty string for a missing file
    // or an empty path.
    EXPECT_EQ(GetShortName(dir), dir);
    EXPECT_EQ(GetShortName(dir + QStringLiteral("/missing.mp4")), QString());
    EXPECT_EQ(GetShortName(QString()), QString());
}

TEST(SystemUtils, BrowseForFolder)
{
    // ScopedScriptedUi stands in for real dialogs for the lifetime of this scope.
    ScopedScriptedUi scripted;
    const QString dir = fixtures::freshDir(QStringLiteral("browse"));
    bool newStyle = true;

    // Start folders as the dialog gets them.
    const std::pair<QString, QString> starts[] = {
        {dir + QStringLiteral("//sub"), dir + QStringLiteral("/sub/")},
        {dir + u'/', dir + u'/'},
        {dir, dir + u'/'},
        {QString(), QStringLiteral("/")},
    };
    // folderDialogStart collapses doubled slashes and adds a trailing slash, so dir//sub becomes
    // dir/sub/, and an empty start becomes "/".
    for (const auto &[given, shown] : starts)
        EXPECT_EQ(folderDialogStart(given), shown) << given.toStdString();

    // Answers: a folder, the root, cancel, a folder that does not exist.
    scripted.ui.folderAnswers = {dir, QStringLiteral("/"), QString(),
                                 dir + QStringLiteral("/gone")};
    // A chosen folder comes back with a trailing slash. Cancel gives an empty string, and a folder
    // that does not exist falls back to folders::programDir().
    EXPECT_EQ(BrowseForFolder(QStringLiteral("选择输出目录"), dir, newStyle), dir + u'/');
    EXPECT_EQ(BrowseForFolder(QStringLiteral("选择输出目录"), dir, newStyle), QStringLiteral("/"));
    EXPECT_EQ(BrowseForFolder(QStringLiteral("选择输出目录"), dir, newStyle), QString());
    EXPECT_EQ(BrowseForFolder(QStringLiteral("选择输出目录"), dir, newStyle),
              folders::programDir());
    // Each of the four calls opened exactly one dialog, titled with the caption passed in.
    EXPECT_EQ(scripted.ui.folderDialogs.size(), 4);
    EXPECT_EQ(scripted.ui.folderDialogs.first(), QStringLiteral("选择输出目录"));
}

TEST(SystemUtils, DeletesFolderTreesAndNothingElse)
{
    const QString dir = fixtures::freshDir(QStringLiteral("fileop"));
    const QString tree = dir + QStringLiteral("/Src 图片");
    QDir().mkpath(tree + QStringLiteral("/deep/deeper"));
    touch(tree + QStringLiteral("/000000001.bmp"));
    touch(tree + QStringLiteral("/deep/deeper/x.bmp"));
    // A link inside the tree points at a file that must survive.
    const QString keep = dir + QStringLiteral("/keep.txt");
    touch(keep);
    ASSERT_TRUE(QFile::link(keep, tree + QStringLiteral("/link.txt")));
    // A link to a folder is removed as a link; the folder it names stays.
    const QString keepDir = dir + QStringLiteral("/keepdir");
    QDir().mkpath(keepDir);
    touch(keepDir + QStringLiteral("/inside.txt"));
    const QString dirLink = dir + QStringLiteral("/dirlink");
    ASSERT_TRUE(QFile::link(keepDir, dirLink));

    // Each case gives a source, an operation code and the expected result. Only code 3 deletes,
    // and leading blanks in the code are accepted.
    const struct
    {
        QString source;
        QString code;
        bool result;
    } cases[] = {
        {tree, QStringLiteral("2"), false},               // only deleting is offered
        {QString(), QStringLiteral("3"), false},          // empty
        {QStringLiteral("   "), QStringLiteral("3"), false},
        {QStringLiteral("/"), QStringLiteral("3"), false}, // the root
        {QStringLiteral("//"), QStringLiteral("3"), false},
        {QStringLiteral("/tmp"), QStringLiteral("3"), false}, // right below the root
        {QDir::homePath(), QStringLiteral("3"), false},
        {QDir::homePath() + QStringLiteral("/.."), QStringLiteral("3"), false},
        {QStringLiteral("relative/path"), QStringLiteral("3"), false},
        {dir + QStringLiteral("/missing"), QStringLiteral("3"), false},
        {dirLink, QStringLiteral("3"), true},
        {tree, QStringLiteral(" 3"), true},
        {tree, QStringLiteral("3"), false}, // already gone
    };
    // The cases run in order, so the tree deleted by " 3" is already gone when the last case asks
    // again, and that case fails.
    for (const auto &c : cases)
        EXPECT_EQ(ShellFileOp(c.source, QString(), c.code), c.result)
            << c.source.toStdString() << " " << c.code.toStdString();
    // Deletion removed the nested tree but followed no link: keep.txt survives, and the folder
    // link is removed while the folder it named keeps its file.
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_FALSE(QFileInfo(dirLink).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(keepDir + QStringLiteral("/inside.txt")));
    EXPECT_TRUE(QFileInfo::exists(QDir::homePath()));
}
