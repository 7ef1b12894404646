#pragma once
// Reading a folder for the media lists: its files and subfolders in a
// stable order, and a record of the folders already entered so that a
// symbolic link back up the tree cannot send a scan round in circles.
#include <QSet>
#include <QString>
#include <QStringList>

namespace medialist {

struct FolderEntries
{
    bool opened = false;  // false: the folder does not exist or cannot be read
    QStringList files;    // full paths of the files directly in the folder
    QStringList folders;  // full paths of its subfolders
};

// Lists one folder. Hidden entries are passed over; both lists are in
// natural name order (naturalLess), so a scan gives the same order on
// every file system.
FolderEntries readFolder(const QString &folder);

// Records that a scan enters `folder`; false when the folder (by its real
// path, links resolved) was entered before or does not exist.
bool enterFolder(QSet<QString> &visited, const QString &folder);

// Every file a scan would see, depth first: a folder's own files, then
// each subfolder with everything below it (subfolders only when asked).
QStringList scanOrder(const QString &folder, bool withSubfolders);

} // namespace medialist
