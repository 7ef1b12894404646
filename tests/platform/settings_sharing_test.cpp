// The settings store as the program and its workers share it: each process
// writes its own keys, often texts of one length (a slot's progress, then
// its last word), and every read must see the file as it is on disk. A
// reader that trusts a file's size and time misses a same-length text
// written within the same millisecond, and a writer that keeps such a
// stale copy puts old values back over newer ones.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/settings.h"
#include "platform/settings_ini.h"
#include "support/store_lock_holder.h"

namespace {

QString freshApp(const QString &name)
{
    QFile::remove(settings::filePath(name));
    return name;
}

QByteArray storeText(const QString &app)
{
    QFile f(settings::filePath(app));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key as the file holds it, read straight from the disk.
QString onDisk(const QString &app, const QString &key)
{
    QVariantMap map;
    settingsini::parse(storeText(app), map);
    return map.value(settings::kSection + u'/' + key, QStringLiteral("<missing>")).toString();
}

// A child that does its store calls and ends; one that hangs is ended by
// its alarm, which its parent sees as a failure.
pid_t forkChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        ::_exit(body());
    }
    return pid;
}

// True when the child ended by itself with status 0.
bool endedWell(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

// The store's folder is put back however the test ends.
struct ConfigHomeBack
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    ~ConfigHomeBack() { qputenv("XDG_CONFIG_HOME", saved); }
};

} // namespace

TEST(SettingsSharing, ASameLengthWriteInTheSameMillisecondIsSeen)
{
    // Another process (a worker) replaces a progress text by its last word
    // of the same length, and the file's time lands in the millisecond of
    // the write before: nothing but the content tells the two files apart.
    enum class How { InPlace, Renamed };
    enum class Next { Read, WriteAnotherKey };
    struct Case
    {
        const char *what;
        How how;
        Next next;
    };
    const Case cases[] = {
        {"rewritten in place, then read", How::InPlace, Next::Read},
        {"replaced by a new file, then read", How::Renamed, Next::Read},
        {"rewritten in place, then another key written", How::InPlace, Next::WriteAnotherKey},
        {"replaced by a new file, then another key written", How::Renamed, Next::WriteAnotherKey},
    };
    const QString before = QStringLiteral("视频生成中...10.02Mb；00:00:06");
    const QString after = QStringLiteral("Ok！6秒；0.1Mb；00:00:06；0.2Mb");
    ASSERT_EQ(before.toUtf8().size(), after.toUtf8().size());
    const QString key = QStringLiteral("Thrs2");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp(QStringLiteral("SameLength-%1").arg(n++));
        const QString path = settings::filePath(app);
        settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app);
        settings::set(key, before, app);
        ASSERT_EQ(settings::get(key, QString(), app), before);
        ASSERT_TRUE(settings::contains(key, app));

        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        QByteArray text = storeText(app);
        const QByteArray oldBytes = before.toUtf8();
        ASSERT_TRUE(text.contains(oldBytes));
        text.replace(oldBytes, after.toUtf8());
        if (c.how == How::InPlace) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
        } else {
            QSaveFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(text), text.size());
            ASSERT_TRUE(f.commit());
        }
        // Back into the millisecond the file had, a few microseconds on.
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = st.st_mtim;
        times[1].tv_nsec = st.st_mtim.tv_nsec / 1000000 * 1000000 + (st.st_mtim.tv_nsec % 1000000 + 7000) % 1000000;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
        ASSERT_EQ(now.st_size, st.st_size);
        ASSERT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec / 1000000, st.st_mtim.tv_nsec / 1000000);

        if (c.next == Next::WriteAnotherKey) {
            settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app);
            EXPECT_EQ(onDisk(app, key).toStdString(), after.toStdString());
            EXPECT_EQ(onDisk(app, QStringLiteral("Abrt")), "1");
        }
        EXPECT_EQ(settings::get(key, QString(), app).toStdString(), after.toStdString());
        EXPECT_EQ(onDisk(app, key).toStdString(), after.toStdString());
    }
}

TEST(SettingsSharing, EveryWritersLastWordIsReadAndKept)
{
    // Writers stand for the workers, each with keys of its own that it
    // writes over and over with texts of one length, the last one its
    // final word; a reader stands for the window and reads all the while.
    // Once every writer has ended, the reader's next read and the file
    // itself hold every final word. On a memory disk a write takes
    // microseconds, as on a fast disk, and writes of several processes
    // follow each other within one millisecond again and again; the
    // private config folder is a disk that flushes slowly.
    struct Place
    {
        const char *what;
        QString folder; // empty: none here
        int rounds;
    };
    QTemporaryDir memoryDisk(QStringLiteral("/dev/shm/tandemix-store-XXXXXX"));
    const Place places[] = {
        {"a memory disk", memoryDisk.isValid() ? memoryDisk.path() : QString(), 150},
        {"the config folder", qEnvironmentVariable("XDG_CONFIG_HOME"), 20},
    };
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 3;
    QStringList keys;
    for (int w = 1; w <= kWriters; ++w)
        for (int k = 1; k <= kKeysEach; ++k)
            keys << QStringLiteral("Thrs%1%2").arg(w).arg(k);
    const auto progress = [](const QString &key, int round) {
        return key + QStringLiteral(" 视频生成中...%1Mb").arg(round, 3, 10, QLatin1Char('0'));
    };
    const auto last = [](const QString &key) { return key + QStringLiteral(" Ok！made:0.1Mb；00:06"); };
    ASSERT_EQ(progress(keys[0], 0).toUtf8().size(), last(keys[0]).toUtf8().size());
    const ConfigHomeBack configHomeBack;

    for (const Place &place : places) {
        SCOPED_TRACE(place.what);
        if (place.folder.isEmpty())
            continue;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(place.folder));
        const QString app = freshApp(QStringLiteral("Sharing"));
        // A store that already holds the program's other values.
        for (int i = 0; i < 30; ++i)
            settings::set(QStringLiteral("Option%1").arg(i), QString::number(i * 7), app);

        int done[2];
        int results[2];
        ASSERT_EQ(::pipe(done), 0);
        ASSERT_EQ(::pipe(results), 0);
        const pid_t reader = forkChild([&] {
            ::close(done[1]);
            ::close(results[0]);
            pollfd ended{done[0], POLLIN, 0};
            do {
                for (const QString &key : keys)
                    settings::get(key, QString(), app);
            } while (::poll(&ended, 1, 0) == 0);
            QByteArray seen;
            for (const QString &key : keys)
                seen += (key + u'=' + settings::get(key, QStringLiteral("<missing>"), app) + u'\n').toUtf8();
            writeAll(results[1], seen);
            return 0;
        });
        ASSERT_GT(reader, 0);
        ::close(done[0]);
        ::close(results[1]);
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w) {
            const QStringList own = keys.mid(w * kKeysEach, kKeysEach);
            writers.push_back(forkChild([&, own] {
                for (int round = 0; round < place.rounds; ++round)
                    for (const QString &key : own)
                        settings::set(key, progress(key, round), app);
                for (const QString &key : own)
                    settings::set(key, last(key), app);
                return 0;
            }));
            ASSERT_GT(writers.back(), 0);
        }
        for (const pid_t w : writers)
            EXPECT_TRUE(endedWell(w));
        // The reader's next read starts after every writer has ended.
        ::close(done[1]);
        QByteArray seen;
        char buffer[4096];
        for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            seen.append(buffer, got);
        }
        ::close(results[0]);
        EXPECT_TRUE(endedWell(reader));

        QStringList expectedSeen;
        for (const QString &key : keys)
            expectedSeen << key + u'=' + last(key);
        EXPECT_EQ(QString::fromUtf8(seen).toStdString(), (expectedSeen.join(u'\n') + u'\n').toStdString());
        for (const QString &key : keys)
            EXPECT_EQ(onDisk(app, key).toStdString(), last(key).toStdString());
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(onDisk(app, QStringLiteral("Option%1").arg(i)), QString::number(i * 7));
        QFile::remove(settings::filePath(app));
    }
}

TEST(SettingsSharing, AWriteWaitsForAnotherProcesssLockOnlyAWhileAndSaysSo)
{
    // Another process holds the store's lock: a worker paused by its user,
    // or one stuck flushing to a stalled disk. A write waits for it a
    // little and then gives up and says so, leaving the store as it was;
    // a lock let go within that while is taken, whether its holder closed
    // the lock file or only unlocked it. A lock needs no more than a
    // descriptor opened to read.
    enum class Release { Never, Close, Unlock };
    struct Case
    {
        const char *what;
        bool readOnly;
        Release release;
    };
    const Case cases[] = {
        {"held on", false, Release::Never},
        {"held on through a descriptor to read", true, Release::Never},
        {"let go by closing the lock file", false, Release::Close},
        {"let go by unlocking it", true, Release::Unlock},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp(QStringLiteral("HeldLock%1").arg(n++));
        ASSERT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("0"), app).ok());
        const QByteArray before = storeText(app);
        const QByteArray lockPath = QFile::encodeName(settings::filePath(app) + QStringLiteral(".lock"));
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t holder = forkChild([&] {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(lockPath.constData(), c.readOnly ? O_RDONLY : O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return 2;
            if (::write(ready[1], "h", 1) != 1)
                return 2;
            if (c.release == Release::Never) {
                // Held until the test lets go, or until it is clear the
                // write never gave up.
                pollfd told{go[0], POLLIN, 0};
                return ::poll(&told, 1, 20000) == 1 ? 0 : 3;
            }
            ::usleep(300 * 1000);
            if (c.release == Release::Close)
                ::close(fd);
            else
                ::flock(fd, LOCK_UN);
            char b;
            return ::read(go[0], &b, 1) >= 0 ? 0 : 2;
        });
        ASSERT_GT(holder, 0);
        ::close(ready[1]);
        ::close(go[0]);
        char b = 0;
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::close(ready[0]);

        const settings::WriteResult r = settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), app);
        if (c.release == Release::Never) {
            EXPECT_EQ(r.error, settings::WriteError::LockBusy);
            EXPECT_FALSE(settings::causeText(r).isEmpty());
            // The write gave up while the lock was still held.
            EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0);
            EXPECT_EQ(storeText(app), before);
            EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("0"));
        } else {
            EXPECT_TRUE(r.ok()) << settings::causeText(r).toStdString();
            EXPECT_EQ(settings::get(QStringLiteral("Abrt"), QString(), app), QStringLiteral("1"));
        }
        ::close(go[1]);
        EXPECT_TRUE(endedWell(holder));
        EXPECT_TRUE(settings::set(QStringLiteral("Abrt"), QStringLiteral("2"), app).ok());
        QFile::remove(settings::filePath(app));
    }
}

TEST(SettingsSharing, ALockFileOfAnotherUserStillLetsTheStoreBeWritten)
{
    // The lock file was left by another user (the superuser's run, say),
    // readable but not writable: the lock is taken through a descriptor
    // to read, and the store is written.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to act as another user";
    QTemporaryDir shared(QStringLiteral("/tmp/tandemix-shared-store-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    const QByteArray home = QFile::encodeName(shared.path());
    const QByteArray folder = home + "/Shared";
    ASSERT_EQ(::chmod(home.constData(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    const QByteArray lock = folder + "/Shared.ini.lock";
    const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chmod(lock.constData(), 0644), 0);

    const pid_t other = forkChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 2;
        qputenv("XDG_CONFIG_HOME", home);
        if (!settings::set(QStringLiteral("Abrt"), QStringLiteral("1"), QStringLiteral("Shared")).ok())
            return 3;
        return settings::get(QStringLiteral("Abrt"), QString(), QStringLiteral("Shared")) == QStringLiteral("1")
                   ? 0
                   : 4;
    });
    ASSERT_GT(other, 0);
    EXPECT_TRUE(endedWell(other));
}

namespace {

// Takes the store's lock as the program's own writers take it: through a
// descriptor to read and write, with the holder's number written in the
// lock file while it holds it.
int takeNamedLock(const QByteArray &lockPath)
{
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
        return -1;
    const QByteArray name = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name.constData(), size_t(name.size()), 0) != name.size())
        return -1;
    return fd;
}

} // namespace

TEST(SettingsSharing, AWriteThatChangesNothingTakesNoLock)
{
    // Values already stored as given, and a key already gone, are written
    // while another process holds the lock: nothing to wait for.
    const QString app = freshApp(QStringLiteral("NoChange"));
    ASSERT_TRUE(settings::setMany({{QStringLiteral("Thrs1"), QString()}, {QStringLiteral("k"), QStringLiteral("v")}},
                                  app)
                    .ok());
    const QByteArray before = storeText(app);
    StoreLockHolder holder(app, StoreLockHolder::Until::LetGo);
    ASSERT_TRUE(holder.holding());

    EXPECT_TRUE(settings::set(QStringLiteral("k"), QStringLiteral("v"), app).ok());
    EXPECT_TRUE(settings::set(QStringLiteral("Thrs1"), QString(), app).ok());
    EXPECT_TRUE(
        settings::setMany({{QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("Thrs1"), QString()}}, app)
            .ok());
    EXPECT_TRUE(settings::remove(QStringLiteral("never"), app).ok());
    EXPECT_EQ(storeText(app), before);
    EXPECT_TRUE(holder.letGo());
    QFile::remove(settings::filePath(app));
}

TEST(SettingsSharing, ALockThatChangesHandsIsWaitedForAndAPausedHolderIsNot)
{
    // A lock that passes from writer to writer for longer than one
    // holder's limit is no stuck lock: the write waits its turn and goes
    // through. (Here the lock is never free while it changes hands: each
    // holder passes it on to a process of its own, which names itself.)
    // A holder that is paused would hold it until someone resumes it: the
    // write gives up at once and says so.
    enum class Holder { HandedOn, Paused };
    struct Case
    {
        const char *what;
        Holder holder;
    };
    const Case cases[] = {
        {"handed on every 250 ms for 3.5 s", Holder::HandedOn},
        {"held by a paused process", Holder::Paused},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = freshApp(QStringLiteral("Hands%1").arg(n++));
        ASSERT_TRUE(settings::set(QStringLiteral("k"), QStringLiteral("0"), app).ok());
        const QByteArray before = storeText(app);
        const QByteArray lockPath = QFile::encodeName(settings::filePath(app) + QStringLiteral(".lock"));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t first = forkChild([&] {
            ::close(ready[0]);
            const int fd = takeNamedLock(lockPath);
            if (fd < 0 || ::write(ready[1], "h", 1) != 1)
                return 2;
            ::close(ready[1]);
            if (c.holder == Holder::Paused) {
                ::raise(SIGSTOP);
                return 0;
            }
            for (int turn = 0; turn < 14; ++turn) {
                ::usleep(250 * 1000);
                const pid_t next = ::fork();
                if (next != 0)
                    ::_exit(next > 0 ? 0 : 2); // the next holder has the lock now
                const QByteArray name = QByteArray::number(qint64(::getpid())) + '\n';
                if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name.constData(), size_t(name.size()), 0) < 0)
                    ::_exit(2);
            }
            return ::ftruncate(fd, 0) == 0 ? 0 : 2;
        });
        ASSERT_GT(first, 0);
        ::close(ready[1]);
        char b = 0;
        ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::close(ready[0]);
        if (c.holder == Holder::Paused) {
            int status = 0;
            ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
            ASSERT_TRUE(WIFSTOPPED(status));
        }

        const settings::WriteResult r = settings::set(QStringLiteral("k"), QStringLiteral("1"), app);
        if (c.holder == Holder::HandedOn) {
            EXPECT_TRUE(r.ok()) << settings::causeText(r).toStdString();
            EXPECT_EQ(settings::get(QStringLiteral("k"), QString(), app), QStringLiteral("1"));
            EXPECT_TRUE(endedWell(first));
        } else {
            EXPECT_EQ(r.error, settings::WriteError::LockHolderPaused);
            EXPECT_FALSE(settings::causeText(r).isEmpty());
            EXPECT_EQ(storeText(app), before);
            ::kill(first, SIGCONT);
            EXPECT_TRUE(endedWell(first));
            EXPECT_TRUE(settings::set(QStringLiteral("k"), QStringLiteral("1"), app).ok());
        }
        QFile::remove(settings::filePath(app));
    }
}
