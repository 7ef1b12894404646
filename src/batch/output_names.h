#pragma once
// Output names of a batch: a name taken by an earlier output of the same
// batch is never written again, and a name the file system cannot hold is
// found before the first output instead of failing every one.
#include <QString>
#include <QStringList>
#include <functional>

namespace batch {

// `path` itself when `taken` says it is free; otherwise the first of
// "folder/name(2).ext", "folder/name(3).ext" ... that is free.
QString freeOutputPath(const QString &path, const std::function<bool(const QString &)> &taken);

// Whether a file named `fileName` cannot be made in `folder`: its name is
// longer than the folder's file system takes (in bytes), or the whole path
// longer than a path may be. A folder that does not exist is asked about
// through its nearest existing parent.
bool fileNameTooLong(const QString &folder, const QString &fileName);

// The first of `fileNames` that cannot be made in `folder`, or empty.
QString firstNameTooLong(const QString &folder, const QStringList &fileNames);

} // namespace batch
