#pragma once
// What the tests of whole outputs share: finding the program's hidden
// output files below a folder, planting leftovers of a killed run beside
// users' files that merely look like them, and ending this very program
// (a death test's child) the moment a file is being written.
#include <QHash>
#include <QString>
#include <QStringList>

namespace partialcheck {

// Every file below `dir` (hidden ones and those in subfolders too), as
// paths relative to `dir`, sorted.
QStringList filesBelow(const QString &dir);
// Those of them that are the program's hidden output files.
QStringList oursBelow(const QString &dir);

// Leftovers planted in a folder: files a killed run of ours leaves (which
// the next batch must remove) and users' files of similar names (which it
// must leave as they are), with their contents.
struct Planted
{
    QStringList ours;
    QHash<QString, QByteArray> users;
};
// Plants both kinds in `folder` (made when missing) and adds them to `p`.
void plant(const QString &folder, Planted &p);
// Ours gone, the users' files there with their contents.
void expectSwept(const Planted &p);

// The value a death test's child must share with its parent: the parent
// sets the environment variable to `value`; the child, started again from
// the test's beginning, finds it set and takes the parent's value.
QString sharedWithChild(const char *variable, const QString &value);

// In a death test's child: none of the test framework's open files reach
// the programs it starts (they would keep the framework waiting).
void keepFilesFromChildren();

// Ends this program with SIGKILL as soon as `path` exists with some
// content; watched from a thread of its own on the file system's events,
// so that it strikes also while the program's main thread is busy.
void killThisProgramWhenWritten(const QString &path);

} // namespace partialcheck
