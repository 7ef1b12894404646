#pragma once
// The list files the tool joins with its concat reader: one line per piece,
// "file '<absolute path>'", CR LF line ends. A quote in a path is written
// as '\'' (close, escaped quote, open again), the reader's own way; the
// reader needs "-safe 0" in front of it to take absolute paths.
#include <QString>
#include <QStringList>

namespace concatlist {

// The line of one piece (without its line end).
QString line(const QString &path);

// The text of a whole list: every piece's line followed by CR LF.
QString text(const QStringList &paths);

// Writes the list for `paths` to `listFile` (replaced as a whole); false
// when it could not be written.
bool write(const QString &listFile, const QStringList &paths);

// The input options of a list: "-safe 0 " (when `safe0`) followed by
// "-f concat -i " and the quoted list path.
QString input(const QString &listFile, bool safe0);

} // namespace concatlist
