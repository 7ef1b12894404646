// The values a batch shares with its workers while it runs (the stop value,
// the slots' statuses): apart from the settings file, never flushed, never
// locked, private to the user, and never written through a link.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/picture_helpers.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "support/env_override.h"
#include "support/slow_disk.h"

namespace {

// A folder of its own for the values' base, in place of $XDG_RUNTIME_DIR.
struct OwnRuntime
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/tandemix-runtime-XXXXXX")};
    EnvOverride runtime{"XDG_RUNTIME_DIR", QFile::encodeName(dir.path())};
};

} // namespace

TEST(RunValues, AreKeptApartFromTheSettingsFileAndPerStore)
{
    OwnRuntime base;
    const QString a = QStringLiteral("RunA"), b = QStringLiteral("RunB");
    QFile::remove(settings::filePath(a));
    EXPECT_TRUE(runvalues::lookup(QStringLiteral("Thrs1"), a).readable);
    EXPECT_FALSE(runvalues::lookup(QStringLiteral("Thrs1"), a).found);

    ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs1"), QStringLiteral("视频生成中...1.5Mb"), a).ok());
    ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"), a).ok());
    ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("0"), b).ok());
    EXPECT_EQ(runvalues::get(QStringLiteral("Thrs1"), QString(), a), QStringLiteral("视频生成中...1.5Mb"));
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt"), QString(), a), QStringLiteral("1"));
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt"), QString(), b), QStringLiteral("0"));
    EXPECT_EQ(runvalues::get(QStringLiteral("Thrs1"), QStringLiteral("<none>"), b), QStringLiteral("<none>"));
    // An empty status is a value too.
    ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs1"), QString(), a).ok());
    EXPECT_TRUE(runvalues::lookup(QStringLiteral("Thrs1"), a).found);
    ASSERT_TRUE(runvalues::remove(QStringLiteral("Thrs1"), a).ok());
    EXPECT_FALSE(runvalues::lookup(QStringLiteral("Thrs1"), a).found);
    EXPECT_TRUE(runvalues::remove(QStringLiteral("Thrs1"), a).ok());

    // Nothing reached the settings file; the folder is the user's alone.
    EXPECT_FALSE(QFileInfo::exists(settings::filePath(a)));
    const QString folder = runvalues::folderPath(a);
    EXPECT_TRUE(folder.startsWith(base.dir.path() + u'/'));
    EXPECT_NE(folder, runvalues::folderPath(b));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another home's store of the same name has values of its own.
    {
        QTemporaryDir otherHome;
        EnvOverride config("XDG_CONFIG_HOME", QFile::encodeName(otherHome.path()));
        EXPECT_NE(runvalues::folderPath(a), folder);
        EXPECT_FALSE(runvalues::lookup(QStringLiteral("Abrt"), a).found);
    }

    // Without a runtime folder the shared memory folder serves.
    {
        EnvOverride none("XDG_RUNTIME_DIR", QByteArray());
        ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"), a).ok());
        const QString there = runvalues::folderPath(a);
        EXPECT_TRUE(there.startsWith(QStringLiteral("/dev/shm/"))) << there.toStdString();
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt"), QString(), a), QStringLiteral("1"));
        QDir(there).removeRecursively();
    }

    // Keys that could leave the folder are no keys.
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral(""), QStringLiteral(".Abrt")})
        EXPECT_FALSE(runvalues::set(bad, QStringLiteral("1"), a).ok()) << bad.toStdString();
}

TEST(RunValues, AreNeverFlushedNorLocked)
{
    // Thirty workers write their statuses twice a second: on a slow disk,
    // a flush per write, or one lock for all, would hold them up.
    OwnRuntime base;
    const QString app = QStringLiteral("RunFlush");
    SlowDisk disk(0, 0);
    EnvOverride all("TANDEMIX_SLOW_FLUSH_DIR", QFile::encodeName(QDir::rootPath()));
    const long before = SlowDisk::flushesHere();
    for (int k = 0; k < 20; ++k)
        ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs3"), QString::number(k), app).ok());
    EXPECT_EQ(SlowDisk::flushesHere(), before);
    // (The settings store itself flushes every write.)
    ASSERT_TRUE(settings::set(QStringLiteral("k"), QStringLiteral("v"), app).ok());
    EXPECT_GT(SlowDisk::flushesHere(), before);
    EXPECT_FALSE(QFileInfo::exists(runvalues::folderPath(app) + QStringLiteral("/Thrs3.lock")));
    QFile::remove(settings::filePath(app));
}

TEST(RunValues, AReaderSeesAValueBeforeOrAfterAWriteNeverPartOfOne)
{
    OwnRuntime base;
    const QString app = QStringLiteral("RunTorn");
    const QString shortText = QStringLiteral("压制临时视频中...");
    const QString longText = QStringLiteral("Ok！6秒；0.1Mb；00:00:06；0.2Mb") + QString(3000, u'x');
    ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs2"), shortText, app).ok());
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::alarm(30);
        for (int k = 0; k < 3000; ++k)
            if (!runvalues::set(QStringLiteral("Thrs2"), k % 2 ? longText : shortText, app).ok())
                ::_exit(1);
        ::_exit(0);
    }
    ASSERT_GT(writer, 0);
    int torn = 0, reads = 0;
    while (::waitpid(writer, nullptr, WNOHANG) == 0) {
        const settings::Lookup l = runvalues::lookup(QStringLiteral("Thrs2"), app);
        ++reads;
        torn += !l.readable || !l.found || (l.value != shortText && l.value != longText);
    }
    EXPECT_EQ(torn, 0) << reads << " reads";
    runvalues::removeLeftovers(app);
    EXPECT_EQ(QDir(runvalues::folderPath(app)).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Thrs2")});
}

TEST(RunValues, NothingIsWrittenThroughALinkOrIntoAFolderOfAnothers)
{
    OwnRuntime base;
    const QString app = QStringLiteral("RunLinks");
    QTemporaryDir users;
    const QString userFile = users.path() + QStringLiteral("/notes.txt");
    const QByteArray notes = "the user's own notes\n";
    ASSERT_TRUE(pics::writeBytes(userFile, notes));
    const QString userFolder = users.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(userFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(userFolder).constData(), 0700), 0);

    // Where the folder would be: a link to a folder of the user's, then a
    // folder open to everyone. Both are passed over for a folder of the
    // values' own, and nothing is put into either.
    const QString first = runvalues::folderPath(app);
    ASSERT_FALSE(QFileInfo::exists(first));
    ASSERT_TRUE(QFile::link(userFolder, first));
    ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"), app).ok());
    const QString second = runvalues::folderPath(app);
    EXPECT_NE(second, first);
    EXPECT_TRUE(QDir(userFolder).isEmpty());
    EXPECT_TRUE(QFileInfo(first).isSymLink());
    QFile::remove(first);
    QDir(second).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_EQ(::chmod(QFile::encodeName(first).constData(), 0777), 0);
    ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"), app).ok());
    EXPECT_NE(runvalues::folderPath(app), first);
    EXPECT_TRUE(QDir(first).isEmpty());
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("1"));

    // A link where a value is: the write replaces the link, never the file
    // it leads to, and a read does not follow it.
    const QString value = runvalues::folderPath(app) + QStringLiteral("/Thrs4");
    for (const QString &target : {userFile, users.path() + QStringLiteral("/made.txt")}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::link(target, value));
        EXPECT_FALSE(runvalues::lookup(QStringLiteral("Thrs4"), app).found);
        ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs4"), QStringLiteral("Ok！"), app).ok());
        EXPECT_FALSE(QFileInfo(value).isSymLink());
        EXPECT_EQ(runvalues::get(QStringLiteral("Thrs4"), QString(), app), QStringLiteral("Ok！"));
        ASSERT_TRUE(runvalues::remove(QStringLiteral("Thrs4"), app).ok());
    }
    EXPECT_EQ(pics::fileBytes(userFile), notes);
    EXPECT_FALSE(QFileInfo::exists(users.path() + QStringLiteral("/made.txt")));
}

TEST(RunValues, WhatAKilledWriterLeftGoesAndTheValuesStay)
{
    OwnRuntime base;
    const QString app = QStringLiteral("RunLeft");
    ASSERT_TRUE(runvalues::set(QStringLiteral("Thrs1"), QStringLiteral("Ok！"), app).ok());
    const QString folder = runvalues::folderPath(app);
    // A writer that is gone, and one that still runs (this process).
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const QString dead = folder + QStringLiteral("/.Thrs1.%1.1").arg(gone);
    const QString alive = folder + QStringLiteral("/.Thrs2.%1.1").arg(::getpid());
    ASSERT_TRUE(pics::writeBytes(dead, "half"));
    ASSERT_TRUE(pics::writeBytes(alive, "half"));
    runvalues::removeLeftovers(app);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(alive));
    EXPECT_EQ(runvalues::get(QStringLiteral("Thrs1"), QString(), app), QStringLiteral("Ok！"));
}
