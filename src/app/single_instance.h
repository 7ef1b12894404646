#pragma once
// One running copy of the program per user. The first copy holds a lock
// file in the temp folder; a later copy finds it held and asks the user.
// Ending another copy acts only on the process named in the lock, and only
// when it is this same program run by this same user, never on ourselves.
#include <QString>
#include <memory>

class QLockFile;

namespace instance {

// The lock file of this user's copies of the program.
QString lockPath();
// Takes the lock at `path` when nobody holds it (a lock left by a copy that
// died is taken over); nullptr when another live process holds it.
std::unique_ptr<QLockFile> tryTake(const QString &path);
// The process that holds the lock at `path`; 0 when none or unknown.
qint64 holderPid(const QString &path);
// Whether `pid` is another running copy of this program of this user.
bool isOtherCopy(qint64 pid);
// Ends `pid` when it is another copy (SIGTERM, then SIGKILL after
// `graceMs`), waiting in an event loop until it is gone, and then the
// tools and workers it had started. True when it ended.
bool endOtherCopy(qint64 pid, int graceMs = 3000);

} // namespace instance
