#pragma once
// Looks at the machine's process table (/proc) so that tests can tell
// whether a process really ended, independent of what the program's own
// bookkeeping believes.
#include <QList>
#include <QString>
#include <QtGlobal>

namespace proccheck {

// Whether a process with that id exists and is not a zombie.
bool alive(qint64 pid);
// Ids of live (non-zombie) processes in the process group `pgid`.
QList<qint64> groupMembers(qint64 pgid);
// Whether the process or anything in its process group is still alive.
bool anyLeft(qint64 pid);
// Ids of live processes whose command line (any argument) contains `text`.
QList<qint64> withArgumentText(const QString &text);
// Whether the process and its group are gone, giving the system up to
// `timeoutMs` to deliver the signals that were already sent.
bool gone(qint64 pid, int timeoutMs = 5000);

} // namespace proccheck
