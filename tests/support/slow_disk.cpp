/*
 * Saves three environment variables, then sets TANDEMIX_SLOW_FLUSH to "low-high", puts the
 * slow-flush library first in LD_PRELOAD and turns off AddressSanitizer's link-order check. The
 * destructor restores each variable, or unsets it if it was unset before. flushesHere reads the
 * preloaded library's count.
 */
#include "support/slow_disk.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <utility>

extern "C" long tandemix_slow_flush_count();

struct SlowDisk::Saved
{
    QList<std::pair<const char *, std::pair<bool, QByteArray>>> vars;
    void keep(const char *name)
    {
        vars.append({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    }
};

SlowDisk::SlowDisk(int lowMs, int highMs) : m_saved(std::make_unique<Saved>())
{
    for (const char *name : {"TANDEMIX_SLOW_FLUSH", "LD_PRELOAD", "ASAN_OPTIONS"})
        m_saved->keep(name);
    qputenv("TANDEMIX_SLOW_FLUSH", QByteArray::number(lowMs) + '-' + QByteArray::number(highMs));
    // The programs started from now on take the same calls; a program
    // built with AddressSanitizer would refuse a library loaded ahead of
    // its own run-time.
    QByteArray preload = TANDEMIX_SLOW_FLUSH_LIB;
    // The indices follow the order of the keep calls: 1 is LD_PRELOAD and 2 is ASAN_OPTIONS; an
    // existing preload list is kept after ours.
    if (!m_saved->vars[1].second.second.isEmpty())
        preload += ':' + m_saved->vars[1].second.second;
    qputenv("LD_PRELOAD", preload);
    QByteArray asan = m_saved->vars[2].second.second;
    // Example: an existing ASAN_OPTIONS of a=1 becomes a=1:verify_asan_link_order=0.
    qputenv("ASAN_OPTIONS", (asan.isEmpty() ? QByteArray() : asan + ':') + "verify_asan_link_order=0");
}

SlowDisk::~SlowDisk()
{
    for (const auto &[name, value] : m_saved->vars) {
        if (value.first)
            qputenv(name, value.second);
        else
            qunsetenv(name);
    }
}

long SlowDisk::flushesHere()
{
    return tandemix_slow_flush_count();
}
