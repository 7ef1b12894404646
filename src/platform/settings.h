#pragma once
#include <QList>
#include <QString>

#include <utility>

// The per-user settings store: string values under an application name and
// a section, kept in ~/.config/<application>/<application>.ini (or under
// $XDG_CONFIG_HOME). The program and its workers read and write the same
// file at once, so nothing of it is kept in memory: every read opens and
// parses the file as it is at that moment, and every write takes a lock
// beside the file, reads it again, changes its keys and replaces the file
// whole (written, flushed to the disk, renamed over it). A reader thus sees
// the file before or after a write, never part of one, and a writer never
// puts back a value another process has changed since. Every value is a
// plain text: one stored as an object ("@Variant(...)", "@ByteArray(...)",
// "@Rect(...)" ...) is damaged, is never decoded, reads as missing and is
// gone from the file after its next write (see settings_ini.h). A store
// that is no regular file or larger than 64 MB reads as empty and is never
// written through.
//
// A write waits for another process's turn on the lock for at most
// kLockWaitMs, and not at all for a holder that is paused: a process stuck
// on a stalled disk while it holds the lock must not freeze the window. A
// lock that passes from one writer to the next is no stuck one: each turn
// restarts the wait, up to kLockTotalWaitMs in all. A write that would
// change nothing takes no lock. A write that does not take place says why;
// the store logs it as well.
//
// The values that change many times a second while a batch runs (the
// slots' statuses, the stop value) are not kept here but in
// platform/run_values.h: every write of this file is flushed to the disk.
//
// Links: the store's own name may be a link (a user who keeps the file
// elsewhere); the file it leads to is replaced. The lock file is never
// opened through a link, and a write removes nothing but its own
// temporary file.
namespace settings {

inline const QString kApp = QStringLiteral("Tandemix");
inline const QString kSection = QStringLiteral("Default");

// The longest a write waits for one holder of the lock.
constexpr int kLockWaitMs = 2000;
// The longest a write waits for a lock that keeps changing hands.
constexpr int kLockTotalWaitMs = 10000;

// Why a write did not take place.
enum class WriteError {
    None,
    // The disk (or the user's quota) is full.
    DiskFull,
    // The store, its folder or its file system is read-only.
    ReadOnly,
    // The lock beside the store cannot be made or taken (a folder in its
    // place, a file system without locks).
    CannotLock,
    // Another process held the lock for longer than kLockWaitMs.
    LockBusy,
    // The process that holds the lock is paused (stopped by a signal or a
    // debugger): it lets go only when someone resumes it.
    LockHolderPaused,
    // The lock changed hands for longer than kLockTotalWaitMs without
    // this write getting its turn.
    LockContended,
    // A link sits where the lock file is: it is not followed.
    LockIsLink,
    // The private folder of the running values belongs to another user
    // or is open to others (platform/run_values.h).
    FolderNotOwn,
    // The store would grow beyond what a read takes (64 MB).
    TooLarge,
    // The store is no regular file, or too large to be read.
    NotAFile,
    // A folder sits where the new store is written before it takes the
    // store's place (the store's name and ".new").
    Blocked,
    // Anything else: the system's error tells.
    Failed,
};

struct WriteResult
{
    WriteError error = WriteError::None;
    // The system's error number, where one tells more (0: none).
    int systemError = 0;
    bool ok() const { return error == WriteError::None; }
};

// The cause of a failed write in the program's own words ("磁盘空间已满"
// ...), for a message that names the store's file.
QString causeText(const WriteResult &result);

// A key as a read found it. `readable` is false when the store could not
// be read (an error of the system, or a store that is no regular file):
// then nothing is known of the key, and a caller that decides from it asks
// again later instead.
struct Lookup
{
    bool readable = false;
    bool found = false;
    QString value;
};

Lookup lookup(const QString &key, const QString &app = kApp, const QString &section = kSection);

// The value, or `defaultValue` when the key is missing or the store cannot
// be read.
QString get(const QString &key, const QString &defaultValue = QString(),
            const QString &app = kApp, const QString &section = kSection);
bool contains(const QString &key, const QString &app = kApp,
              const QString &section = kSection);

// Keys and the values they take, written together: under one lock, in one
// replacement of the file. Values that are already stored as given are
// not written again; when none changes, the file is left as it is.
using Values = QList<std::pair<QString, QString>>;
WriteResult setMany(const Values &values, const QString &app = kApp, const QString &section = kSection);
WriteResult set(const QString &key, const QString &value,
                const QString &app = kApp, const QString &section = kSection);
WriteResult remove(const QString &key, const QString &app = kApp,
                   const QString &section = kSection);
// Path of the file behind an application's store.
QString filePath(const QString &app = kApp);

} // namespace settings
