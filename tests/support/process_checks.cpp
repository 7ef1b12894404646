/*
 * Reads /proc directly. readStat parses the state and process group of a process, and alive and
 * groupMembers rest on it. anyLeft combines the two, and gone polls anyLeft every 20 ms until
 * nothing is left or the deadline passes. Zombie and dead states count as ended.
 */
#include "support/process_checks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace proccheck {
namespace {

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp.
bool readStat(qint64 pid, char *state, qint64 *pgrp)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    // The command name in parentheses may itself contain spaces or parentheses, so the last ')'
    // marks its end; the state begins two bytes later.
    const int close = int(line.lastIndexOf(')'));
    if (close < 0)
        return false;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 3)
        return false;
    *state = rest[0].isEmpty() ? '?' : rest[0][0];
    *pgrp = rest[2].toLongLong();
    return true;
}

} // namespace

QList<qint64> withArgumentText(const QString &text)
{
    QList<qint64> out;
    const QByteArray needle = text.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        // Non-numeric entries are skipped; cmdline separates arguments with NUL bytes, and
        // contains searches across all of them.
        if (!ok || !alive(pid))
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out << pid;
    }
    return out;
}

bool alive(qint64 pid)
{
    char state = 0;
    qint64 pgrp = 0;
    return pid > 0 && readStat(pid, &state, &pgrp) && state != 'Z' && state != 'X';
}

QList<qint64> groupMembers(qint64 pgid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        char state = 0;
        qint64 pgrp = 0;
        if (readStat(pid, &state, &pgrp) && pgrp == pgid && state != 'Z' && state != 'X')
            out << pid;
    }
    return out;
}

bool anyLeft(qint64 pid)
{
    // The pid also serves as a group id, which catches the leader's group members after the leader
    // itself has ended.
    return alive(pid) || !groupMembers(pid).isEmpty();
}

bool gone(qint64 pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (anyLeft(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace proccheck
