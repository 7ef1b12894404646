/*
 * Lists folders for the media lists in natural name order and walks them depth first. scanOrder
 * makes one visited set for the whole walk. scanInto enters each folder through enterFolder, which
 * refuses a real path seen before. It then reads the folder with readFolder and appends its files
 * before it recurses into each subfolder.
 */
#include "toolrun/folder_scan.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "toolrun/media_list_rules.h"

namespace medialist {

namespace {

QStringList sortedPaths(const QFileInfoList &infos)
{
    QFileInfoList list = infos;
    // stable_sort keeps the directory's own order only for names that naturalLess ranks equal, and
    // it ranks only identical names so.
    std::stable_sort(list.begin(), list.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return naturalLess(a.fileName(), b.fileName());
    });
    QStringList out;
    out.reserve(list.size());
    for (const QFileInfo &fi : list)
        out << fi.filePath();
    return out;
}

void scanInto(const QString &folder, bool withSubfolders, QSet<QString> &visited, QStringList &out)
{
    // A folder reached a second time through a link adds nothing, and this ends any loop of links.
    if (!enterFolder(visited, folder))
        return;
    const FolderEntries e = readFolder(folder);
    if (!e.opened)
        return;
    out += e.files;
    if (withSubfolders)
        for (const QString &sub : e.folders)
            scanInto(sub, true, visited, out);
}

} // namespace

FolderEntries readFolder(const QString &folder)
{
    FolderEntries e;
    QDir dir(folder);
    const QFileInfo fi(folder);
    // Listing a folder needs execute permission as well as read; a folder that fails this comes
    // back with opened false and both lists empty.
    if (!fi.isDir() || !fi.isReadable() || !fi.isExecutable())
        return e;
    e.opened = true;
    e.files = sortedPaths(dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort));
    e.folders = sortedPaths(dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort));
    return e;
}

bool enterFolder(QSet<QString> &visited, const QString &folder)
{
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // so missing folders are refused as well.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || visited.contains(real))
        return false;
    visited.insert(real);
    return true;
}

QStringList scanOrder(const QString &folder, bool withSubfolders)
{
    QSet<QString> visited;
    QStringList out;
    scanInto(folder, withSubfolders, visited, out);
    return out;
}

} // namespace medialist
