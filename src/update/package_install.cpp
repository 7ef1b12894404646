/*
 * Installs an update package in two phases and keeps an undo journal. unpack reads RAR and RAR5
 * archives through libarchive and writes each regular file, under its base name, into staging/new;
 * the first bad entry refuses the whole package. swap renames the files being replaced into
 * staging/old (the program file goes to its backup name) and renames the new files into the
 * program folder, recording each successful rename. rollback replays the journal backwards and
 * commit forgets it; both remove the staging folder. The destructor rolls back whenever a staging
 * folder is still set. Calls go unpack, then swap, then commit or rollback.
 */
#include "update/package_install.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/package_facts.h"

namespace update {
namespace {

QByteArray fsName(const QString &path)
{
    // encodeName gives the byte form of the path that the POSIX calls below expect.
    return QFile::encodeName(path);
}

// lstat: a link counts as itself, never as what it points to.
bool entryStat(const QString &path, struct stat &st)
{
    return ::lstat(fsName(path).constData(), &st) == 0;
}

// The last part of an entry's path. The reader has already turned "\" into
// "/" ("C:\x" arrives as "C:/x"); both are cut here all the same.
QString baseName(const QString &path)
{
    // lastIndexOf gives -1 when a separator is absent, so cut + 1 is 0 and the whole path is kept.
    // "dir/sub/a.dll" gives "a.dll", and "x/" gives "", which the caller refuses.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString entryName(archive_entry *e)
{
    // The UTF-8 form is preferred and the locale form is the fallback. An entry with neither gets
    // an empty name, which unpack refuses.
    if (const char *utf8 = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const char *local = archive_entry_pathname(e))
        return QString::fromLocal8Bit(local);
    return {};
}

// Writes the entry's data into a new file; false when the data cannot be
// read or written.
bool writeEntry(archive *a, const QString &path, mode_t mode, QString &why)
{
    // O_NOFOLLOW refuses a link at the last path component. The 0600 start keeps the file private
    // until fchmod sets its real mode.
    const int fd = ::open(fsName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    bool ok = true;
    char buf[64 * 1024];
    for (;;) {
        // archive_read_data returns 0 at the end of the entry's data, a negative value for a
        // damaged entry, and otherwise the number of bytes it placed in buf.
        const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            why = QStringLiteral("damaged entry: %1").arg(QString::fromLocal8Bit(archive_error_string(a)));
            ok = false;
            break;
        }
        // write may accept fewer bytes than it is offered, so the loop goes on from `done` until
        // the whole chunk is written. It retries after EINTR and stops on a zero or failed write.
        for (la_ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                why = QStringLiteral("cannot write %1").arg(path);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // The mode is set outright, whatever the process's file-creation mask.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is always released; a failing close also
    // fails the entry.
    ok = ::close(fd) == 0 && ok;
    // `why` keeps the first reason set. Only a failure with no reason yet (in fchmod, fsync or
    // close) gets the generic one.
    if (!ok && why.isEmpty())
        why = QStringLiteral("cannot finish %1").arg(path);
    return ok;
}

} // namespace

PackageInstall::PackageInstall(const QString &programDir, const QString &programFile)
    : m_dir(programDir), m_program(programFile)
{
}

PackageInstall::~PackageInstall()
{
    if (!m_staging.isEmpty())
        rollback();
}

bool PackageInstall::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool PackageInstall::unpack(const QString &package)
{
    // Each call resets the list and the error. A second unpack while a staging folder exists is
    // refused, so an earlier unpack must first be committed or rolled back.
    m_files.clear();
    m_error.clear();
    if (!m_staging.isEmpty())
        return fail(QStringLiteral("already unpacked"));
    // The staging folder inside the program folder keeps both ends of every later rename on one
    // file system, which rename requires. QTemporaryDir replaces XXXXXX with a unique suffix.
    QTemporaryDir staging(m_dir + QStringLiteral("/.Tandemix-update-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("cannot create the staging folder"));
    // The folder has to outlive this local object, so auto-removal is turned off; removeStaging
    // deletes it instead.
    staging.setAutoRemove(false);
    m_staging = staging.path();
    if (!QDir().mkpath(m_staging + QStringLiteral("/new")) || !QDir().mkpath(m_staging + QStringLiteral("/old"))) {
        removeStaging();
        return fail(QStringLiteral("cannot create the staging folder"));
    }

    archive *a = archive_read_new();
    // Only the two RAR readers: whatever else a file may be, it is not our
    // package.
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    QString why;
    const QString backup = backupFileName(m_program);
    if (archive_read_open_filename(a, fsName(package).constData(), 64 * 1024) != ARCHIVE_OK) {
        why = QStringLiteral("not an archive: %1").arg(QString::fromLocal8Bit(archive_error_string(a)));
    } else {
        archive_entry *e = nullptr;
        int r = ARCHIVE_EOF;
        // The loop stops at the first recorded reason or when the reader stops returning
        // ARCHIVE_OK. r then tells a clean end (ARCHIVE_EOF) apart from a reader failure.
        while (why.isEmpty() && (r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
            const QString path = entryName(e);
            const mode_t type = archive_entry_filetype(e);
            // Folders are skipped because every file is flattened to its base name below.
            if (type == AE_IFDIR)
                continue;
            if (archive_entry_symlink(e) || archive_entry_hardlink(e) || type != AE_IFREG) {
                why = QStringLiteral("not a plain file: %1").arg(path);
                break;
            }
            // Because of the flattening, "a/x.dll" and "b/x.dll" both become x.dll. The later
            // entry's data replaces the earlier one, and the name is listed only once.
            const QString name = baseName(path);
            if (name.isEmpty() || name == u"." || name == u"..") {
                why = QStringLiteral("entry without a name: %1").arg(path);
                break;
            }
            // swap moves the current program to the backup name, so an entry with that name would
            // collide with it.
            if (name == backup) {
                why = QStringLiteral("entry named like the backup: %1").arg(path);
                break;
            }
            // A file that is replaced keeps its mode; a new one takes the
            // archive's, and the program file must run.
            struct stat st;
            // For example, an archive mode of 0 becomes 0644, and an existing plain file with 0600
            // keeps 0600. For the program file, 0644 becomes 0755 and 0600 becomes 0700.
            mode_t mode = archive_entry_perm(e) & 0777;
            if (mode == 0)
                mode = 0644;
            // lstat means a link with this name does not lend its target's mode. Only an existing
            // regular file keeps its bits.
            if (entryStat(m_dir + u'/' + name, st) && S_ISREG(st.st_mode))
                mode = st.st_mode & 0777;
            if (name == m_program)
                mode |= S_IXUSR | ((mode & S_IRGRP) ? S_IXGRP : 0) | ((mode & S_IROTH) ? S_IXOTH : 0);
            if (!writeEntry(a, m_staging + QStringLiteral("/new/") + name, mode, why))
                break;
            if (!m_files.contains(name))
                m_files << name;
        }
        if (why.isEmpty() && r != ARCHIVE_EOF)
            why = QStringLiteral("damaged archive: %1").arg(QString::fromLocal8Bit(archive_error_string(a)));
    }
    archive_read_free(a);
    // An archive that holds only folders, or lacks the program file, is refused here after the
    // reader has been freed.
    if (why.isEmpty() && !m_files.contains(m_program))
        why = QStringLiteral("the package has no %1").arg(m_program);
    if (!why.isEmpty()) {
        // Any refusal drops both the list and the staging folder, so files() and stagingDir() are
        // empty again.
        m_files.clear();
        removeStaging();
        return fail(why);
    }
    return true;
}

bool PackageInstall::move(const QString &from, const QString &to)
{
    // Only a successful rename goes into the journal, so rollback never tries to undo a move that
    // did not happen.
    if (std::rename(fsName(from).constData(), fsName(to).constData()) != 0) {
        m_error = QStringLiteral("cannot rename %1 to %2: %3")
                      .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_journal.emplace_back(from, to);
    return true;
}

bool PackageInstall::swap()
{
    // One swap is allowed per unpack; removeStaging resets m_swapped together with the staging
    // path.
    if (m_staging.isEmpty() || m_files.isEmpty() || m_swapped)
        return fail(QStringLiteral("nothing to install"));
    m_swapped = true;
    const QString backup = m_dir + u'/' + backupFileName(m_program);
    struct stat st;
    bool ok = true;
    // An earlier backup is first moved into staging/old, which frees the backup name for the
    // current program; rollback moves it back.
    if (entryStat(backup, st))
        ok = move(backup, m_staging + QStringLiteral("/old/") + backupFileName(m_program));
    // The program file last: until then the old program stays in place.
    QStringList order = m_files;
    // For example, the files {a.dll, Tandemix, b.dat} are installed in the order a.dll, b.dat,
    // Tandemix.
    order.removeAll(m_program);
    order << m_program;
    for (const QString &name : order) {
        if (!ok)
            break;
        const QString target = m_dir + u'/' + name;
        // A folder of that name stays where it is, and the rename below
        // fails on it.
        if (entryStat(target, st) && !S_ISDIR(st.st_mode))
            ok = move(target, name == m_program ? backup : m_staging + QStringLiteral("/old/") + name);
        // The running program is never written into: a new file is renamed
        // over its name.
        ok = ok && move(m_staging + QStringLiteral("/new/") + name, target);
    }
    if (!ok) {
        // After everything has been put back, the error still names the rename that failed.
        const QString why = m_error;
        rollback();
        m_error = why;
    }
    return ok;
}

void PackageInstall::rollback()
{
    // Renames are undone newest first. A name that one move freed is restored only after whatever
    // later took it has gone back.
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it)
        std::rename(fsName(it->second).constData(), fsName(it->first).constData());
    m_journal.clear();
    removeStaging();
}

void PackageInstall::commit()
{
    // The journal is emptied first, so nothing can be undone afterwards. The files in staging/old
    // are deleted, while the program's backup stays in the program folder.
    m_journal.clear();
    removeStaging();
}

void PackageInstall::removeStaging()
{
    // removeRecursively deletes staging/new and staging/old with their contents. Resetting
    // m_swapped lets a later unpack and swap run.
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
    m_staging.clear();
    m_swapped = false;
}

} // namespace update
