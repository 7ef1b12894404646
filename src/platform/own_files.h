#pragma once
// Writing files at fixed names in folders that others can reach: the temp
// folder (shared by every user of the machine), the work folder, the
// output folder the user picked, the program folder. A symbolic link, or a
// second hard link, at such a name must never make the program create,
// empty or overwrite the file it leads to. So a file is never opened at
// its final name: it is made new under a name of its own beside it (made
// exclusively, so nothing planted there can be taken for it) and renamed
// over the final name, and a rename replaces a link itself, never what it
// leads to.
#include <QByteArray>
#include <QString>

namespace ownfiles {

// A new file of our own beside `path` (same folder, "." + name + ".XXXXXX"),
// open for writing: its descriptor, with its name in the file system's
// encoding in `tempName`; -1 with errno set when it cannot be made. It gets
// `mode` when one is given, else the permissions of a plain file at `path`
// itself (never those of what a link there leads to), else 0666 less the
// umask. A real folder at `path` is refused (EISDIR).
int createBeside(const QString &path, QByteArray &tempName, int mode = -1);

// Writes all of `left` bytes at `data` to `fd`, again where a signal cut a
// write short. 0, or the errno of the failure.
int writeAll(int fd, const char *data, qint64 left);

// Renames a file that createBeside() made, written and closed, over `path`;
// on failure the file goes. 0, or the errno of the failure.
int renameOver(const QByteArray &tempName, const QString &path);

// Writes `bytes` into a new file beside `path` and renames it over `path`.
// With `durable`, the data reaches the disk before the rename, so a power
// cut leaves the old file or the new one, never an empty one. 0, or the
// errno of the failure; nothing of ours is left beside `path` then.
int replace(const QString &path, const QByteArray &bytes, bool durable = false);

// The same with the contents of the file `source`, read as it is (through
// a link at `source`: reading is harmless); `mode` as in createBeside().
int copyInto(const QString &source, const QString &target, int mode = -1);

// Makes a new, empty file at exactly `path` and opens it for writing:
// anything at that name already, a link (also one that leads nowhere)
// included, makes it fail with EEXIST. The descriptor, or -1 with errno.
int createNew(const QString &path, int mode = 0666);

// Removes a link at `path`: a symbolic link (also one that leads nowhere),
// or a name of a file that has other names too; what it leads to stays.
// A plain file with no other name, a folder, or nothing at all is left
// alone. For a name another program is about to write (the video tool
// opens its output through whatever lies there): true when a link went.
bool dropLink(const QString &path);

// Removes the file at `path` and the files createBeside() made for it that
// a killed writer left behind. A link at `path` goes itself.
void removeWithTemporaries(const QString &path);

} // namespace ownfiles
