#pragma once
// A small file system of its own for the tests of full and read-only
// disks: a tmpfs mounted on a folder for the life of a scope. Mounting
// needs the right to mount (the superuser here); without it the test that
// needs one skips.
#include <QString>

class SmallDisk
{
public:
    // Mounts a tmpfs of `bytes` on `dir` (made when missing).
    SmallDisk(const QString &dir, qint64 bytes);
    // Unmounts it (lazily, so that a file a tool still holds open cannot
    // keep it).
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    // Makes the mounted file system read-only for everyone, the superuser
    // too; false when that was refused.
    bool makeReadOnly();
    // A file of zeros that leaves about `freeBytes` of the disk free.
    bool fillLeaving(qint64 freeBytes);
    qint64 freeBytes() const;

private:
    QString m_dir;
    bool m_mounted = false;
};
