/*
 * Reads this process's address-space figures from /proc/self/status and caps further growth
 * through RLIMIT_AS. Both figures come from one field parser, and the cap is measured from the
 * current size, so anything set up before it counts as already held.
 */
#include "support/address_space.h"

#include <QFile>
#include <QList>

#include <sys/resource.h>

namespace addressspace {
namespace {

qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

qint64 currentKb()
{
    return statusKb("VmSize");
}

qint64 peakKb()
{
    return statusKb("VmPeak");
}

bool limitGrowth(qint64 kb)
{
    const qint64 now = currentKb();
    if (now < 0)
        return false;
    const rlim_t bytes = rlim_t(now + kb) * 1024;
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace addressspace
