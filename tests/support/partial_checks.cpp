/*
 * Helpers for whole-output tests. filesBelow and oursBelow list the files below a folder;
 * oursBelow keeps only those partialout::isPartName accepts. plant fills a Planted record with
 * leftovers and look-alike user files, and expectSwept checks that record after the run that
 * should have swept them, so plant must come first. For a death test's child, sharedWithChild
 * passes a value through the environment, keepFilesFromChildren marks descriptors close-on-exec,
 * and killThisProgramWhenWritten starts a thread that ends the whole process with SIGKILL.
 */
#include "support/partial_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "toolrun/partial_output.h"

namespace partialcheck {

QStringList filesBelow(const QString &dir)
{
    QStringList l;
    const QDir root(dir);
    // Hidden and system entries are included so that dot-named outputs show up; only files are
    // listed, never the folders that hold them.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        l << root.relativeFilePath(it.next());
    // Sorted so that two lists compare equal whatever order the directory iteration gave.
    l.sort();
    return l;
}

QStringList oursBelow(const QString &dir)
{
    QStringList l;
    // Only the bare file name is tested, so a part file in any subfolder counts as ours.
    for (const QString &f : filesBelow(dir))
        if (partialout::isPartName(QFileInfo(f).fileName()))
            l << f;
    return l;
}

void plant(const QString &folder, Planted &p)
{
    QDir().mkpath(folder);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // A failed open records a test failure, but planting goes on with the remaining files.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    };
    // A cut-short output, the picture writer's own temporary beside a
    // hidden name, and a copy's ".part" beside one.
    const QString part = partialout::partPath(folder + QStringLiteral("/left.mp4"));
    const QString pictureTemp = folder + QStringLiteral("/.") +
                                QFileInfo(partialout::partPath(folder + QStringLiteral("/left.jpg"))).fileName() +
                                QStringLiteral(".Ab12Cd");
    const QString copyPart = partialout::partPath(folder + QStringLiteral("/copied.mp4")) + QStringLiteral(".part");
    // All three are recorded in ours, so expectSwept requires every one of them to be removed.
    for (const QString &path : {part, pictureTemp, copyPart}) {
        write(path, "cut short");
        p.ours << path;
    }
    // Users' files whose names only look like ours.
    for (const QString &name :
         {QStringLiteral(".tandemix-part-notes.mp4"), QStringLiteral(".tandemix-part-0123456789ABCDEF.mp4"),
          QStringLiteral(".tandemix-part-0123456789abcde.mp4"), QStringLiteral(".tandemix-part-0123456789abcdefg.mp4"),
          QStringLiteral("tandemix-part-0123456789abcdef.mp4"), QStringLiteral("..tandemix-part-.jpg"),
          QStringLiteral("holiday.mp4.part"), QStringLiteral(".holiday.jpg.Ab12Cd")}) {
        const QString path = folder + u'/' + name;
        // Each user file holds its own name, so a file left with another file's bytes also fails
        // expectSwept.
        const QByteArray bytes = "a user's file: " + name.toUtf8();
        write(path, bytes);
        p.users.insert(path, bytes);
    }
    // A folder of our name is no file of ours.
    const QString dir = folder + QStringLiteral("/.tandemix-part-0123456789abcdef");
    QDir().mkpath(dir);
    write(dir + QStringLiteral("/inside.txt"), "kept");
    // Only the file inside is recorded; if that file survives, its folder did too.
    p.users.insert(dir + QStringLiteral("/inside.txt"), "kept");
}

void expectSwept(const Planted &p)
{
    for (const QString &path : p.ours)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (auto it = p.users.cbegin(); it != p.users.cend(); ++it) {
        QFile f(it.key());
        // Stops the check at a user file that cannot be opened, since there is nothing to compare.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_EQ(f.readAll(), it.value()) << it.key().toStdString();
    }
}

QString sharedWithChild(const char *variable, const QString &value)
{
    // Only the first caller, the parent, sets the variable; the child inherits it and gets the
    // parent's value back. Example: the parent passes /tmp/a and gets /tmp/a; the child passes
    // /tmp/b and still gets /tmp/a.
    if (qEnvironmentVariableIsEmpty(variable))
        qputenv(variable, value.toUtf8());
    return qEnvironmentVariable(variable);
}

void keepFilesFromChildren()
{
    // Descriptors 0 to 2 stay inheritable; every other number below 1024 is marked close-on-exec,
    // and fcntl merely fails on numbers that are not open.
    for (int fd = 3; fd < 1024; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void killThisProgramWhenWritten(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::inotify_init1(IN_CLOEXEC);
    // The folder is watched rather than the file because the file may not exist yet; creations,
    // moves in, writes and closes all wake the thread.
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                                      IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        ADD_FAILURE() << "cannot watch " << folder.toStdString();
        return;
    }
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    // Detached, the thread runs until it kills the process or the read fails; it captures copies,
    // so it does not depend on this call's locals.
    std::thread([fd, file, name] {
        alignas(struct inotify_event) char events[4096];
        for (;;) {
            struct stat st;
            // Checked before each blocking read, which also catches a file that already had
            // content before the watch began.
            if (::stat(file.constData(), &st) == 0 && st.st_size > 0)
                ::kill(::getpid(), SIGKILL);
            const ssize_t n = ::read(fd, events, sizeof events);
            // A read interrupted by a signal is retried; any other error ends the thread without
            // killing.
            if (n < 0 && errno != EINTR)
                return;
            // A picture written in one go is renamed to the watched name and
            // may be renamed on within microseconds: the event itself
            // strikes, as later looking for the file could miss it.
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(events + at);
                if (e->len > 0 && name == e->name && (e->mask & (IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE)))
                    ::kill(::getpid(), SIGKILL);
                // Events vary in length: the fixed header plus len bytes of padded name.
                at += ssize_t(sizeof(struct inotify_event)) + e->len;
            }
        }
    }).detach();
}

} // namespace partialcheck
