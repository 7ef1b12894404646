#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/settings_ini.h"

namespace settings {
namespace {

// The store is read only when it is a regular file of a sane size (or not
// there yet): a pipe in its place would hold every read for ever, a link to
// a device would be read until memory runs out. Such a store is treated as
// empty and never written through.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

// A key as earlier builds, through QSettings, took one: no slash at either
// end, none doubled.
QString fullKey(const QString &section, const QString &key)
{
    const QString joined = section + u'/' + key;
    QString out;
    out.reserve(joined.size());
    for (const QChar c : joined) {
        if (c == u'/' && (out.isEmpty() || out.back() == u'/'))
            continue;
        out += c;
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

// Closes a descriptor when it goes out of scope (and with it any flock
// held through it).
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What a look at the store found. Its mode is the one a replacement takes.
struct Contents
{
    enum State { Missing, Read, Unusable } state = Missing;
    QByteArray text;
    mode_t mode = 0;
};

// The store as it is on disk now. Writers replace it whole, so the file
// opened here never changes under the read and no lock is needed; the
// checks are made on the opened file, so nothing can be swapped in between
// check and read.
Contents readStore(const QByteArray &path)
{
    Contents c;
    // Not blocking: opening a pipe to read would wait for a writer.
    int raw;
    do
        raw = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (raw < 0 && errno == EINTR);
    const Fd fd(raw);
    if (!fd.valid()) {
        c.state = errno == ENOENT ? Contents::Missing : Contents::Unusable;
        return c;
    }
    c.state = Contents::Unusable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxStoreBytes)
        return c;
    c.mode = st.st_mode & 07777;
    // Read to the end rather than to the size: a hand edit may still be
    // growing the file, which must not pass the limit either.
    QByteArray text(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (true) {
        if (got == text.size()) {
            if (got > kMaxStoreBytes)
                return c;
            text.resize(qMin<qsizetype>(got * 2 + 4096, kMaxStoreBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return c;
        if (n == 0)
            break;
        got += n;
    }
    if (got > kMaxStoreBytes)
        return c;
    text.truncate(got);
    c.text = text;
    c.state = Contents::Read;
    return c;
}

QVariantMap parsed(const Contents &c)
{
    QVariantMap map;
    if (c.state == Contents::Read)
        settingsini::parse(c.text, map);
    return map;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Puts `text` in place of the file at `target` in one step: a reader sees
// the old file or the new one, never part of one, and after a crash the
// store is one of the two, never empty. A new store gets the usual
// permissions; a replaced one keeps its mode. Only the holder of the write
// lock calls this, so the new file can have one fixed name: whatever is
// found there was left by a writer that was killed, and goes.
bool replaceFile(const QByteArray &target, const QByteArray &text, std::optional<mode_t> keepMode)
{
    const QByteArray temp = target + ".new";
    ::unlink(temp.constData());
    int raw;
    do // 0666: the umask takes off what it takes off any new file.
        raw = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    while (raw < 0 && errno == EINTR);
    if (raw < 0)
        return false;
    bool ok = true;
    {
        const Fd fd(raw);
        if (keepMode)
            ok = ::fchmod(fd.get(), *keepMode) == 0;
        ok = ok && writeAll(fd.get(), text) && ::fdatasync(fd.get()) == 0;
    }
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// The file a write replaces: the store itself, or the file a link in its
// place leads to, so that the link stays.
QByteArray replacedFile(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return path;
    const QByteArray resolved(real);
    ::free(real);
    return resolved;
}

// The writers' turn: an exclusive flock on a file beside the store, waited
// for without polling. The file stays: removing it would let two writers
// lock two different files of one name. While the lock is held the file
// names its holder's process, as the lock files of earlier builds did, so
// that whoever looks (a person, a test pausing a worker) can tell.
class WriteLock
{
public:
    explicit WriteLock(const QByteArray &path)
    {
        do
            m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return;
        int locked;
        do
            locked = ::flock(m_fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        m_held = locked == 0;
        if (m_held) {
            // Only a name for onlookers: the lock holds without it.
            const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n';
            const bool named =
                ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, holder.constData(), size_t(holder.size()), 0) > 0;
            Q_UNUSED(named);
        }
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    ~WriteLock()
    {
        if (m_held) {
            const bool unnamed = ::ftruncate(m_fd, 0) == 0;
            Q_UNUSED(unnamed);
        }
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the lock
    }
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// Sets (or with no value removes) one key. Writers take turns on a lock
// beside the store and read it again under that lock, so a change made by
// another process a moment ago is carried over, never written back over.
void change(const QString &app, const QString &key, const std::optional<QString> &value)
{
    const QString store = filePath(app);
    if (!QDir().mkpath(QFileInfo(store).absolutePath()))
        return;
    const QByteArray path = QFile::encodeName(store);
    const WriteLock lock(path + ".lock");
    if (!lock.held())
        return;

    const Contents now = readStore(path);
    if (now.state == Contents::Unusable)
        return;
    QVariantMap map = parsed(now);
    if (value) {
        map.insert(key, *value);
    } else if (map.remove(key) == 0) {
        return;
    }
    // A store made read-only by its owner stays as it is, as it always has.
    const QByteArray target = replacedFile(path);
    if (now.state == Contents::Read && ::access(target.constData(), W_OK) != 0)
        return;
    replaceFile(target, settingsini::compose(map),
                now.state == Contents::Read ? std::optional<mode_t>(now.mode) : std::nullopt);
}

} // namespace

QString filePath(const QString &app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + u'/' + app + u'/' + app + QStringLiteral(".ini");
}

QString get(const QString &key, const QString &defaultValue, const QString &app, const QString &section)
{
    const QVariant v = parsed(readStore(QFile::encodeName(filePath(app)))).value(fullKey(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void set(const QString &key, const QString &value, const QString &app, const QString &section)
{
    change(app, fullKey(section, key), value);
}

bool contains(const QString &key, const QString &app, const QString &section)
{
    return parsed(readStore(QFile::encodeName(filePath(app)))).contains(fullKey(section, key));
}

void remove(const QString &key, const QString &app, const QString &section)
{
    change(app, fullKey(section, key), std::nullopt);
}

} // namespace settings
