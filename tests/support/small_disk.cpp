/*
 * Mounts a size-limited tmpfs on the folder in the constructor and lazily unmounts it in the
 * destructor. makeReadOnly remounts it read-only, freeBytes reports the space left to ordinary
 * users, and fillLeaving writes zeros until about the asked amount remains.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>

SmallDisk::SmallDisk(const QString &dir, qint64 bytes) : m_dir(dir)
{
    QDir().mkpath(dir);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // A failure, such as lacking the right to mount, only leaves m_mounted false; callers check
    // mounted().
    m_mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
}

bool SmallDisk::makeReadOnly()
{
    return m_mounted && ::mount("tmpfs", QFile::encodeName(m_dir).constData(), nullptr,
                                MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs vs;
    if (::statvfs(QFile::encodeName(m_dir).constData(), &vs) != 0)
        return -1;
    // Available blocks times fragment size: the space a non-superuser may still fill.
    return qint64(vs.f_bavail) * qint64(vs.f_frsize);
}

bool SmallDisk::fillLeaving(qint64 freeBytes)
{
    const qint64 fill = this->freeBytes() - freeBytes;
    // Free space already at or below the target means there is nothing to write, which counts as
    // success.
    if (fill <= 0)
        return true;
    // In a folder of its own: the sweeps of the work folder take the plain
    // files directly inside it.
    QDir().mkpath(m_dir + QStringLiteral("/.filler"));
    QFile f(m_dir + QStringLiteral("/.filler/zeros"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, '\0');
    // Writes in 64 KiB pieces with a shorter last piece; a fill of 100 KiB writes 64 KiB, then 36
    // KiB.
    for (qint64 left = fill; left > 0; left -= block.size())
        if (f.write(block.constData(), qMin<qint64>(left, block.size())) <= 0)
            return false;
    return f.flush();
}
