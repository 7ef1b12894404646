#pragma once
// The two list files that let a batch survive the program's hourly
// restart: "ListF.txt" (foreground list) and "ListB.txt" (background list)
// in the temp folder. One line per data row, every cell followed by a TAB,
// lines ended by CR LF, UTF-8.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class FlexGrid;

namespace resume {

inline const QString kForeFile = QStringLiteral("ListF.txt");
inline const QString kBackFile = QStringLiteral("ListB.txt");
// The outputs a batch had made when it restarted (one path a line), so
// that the resumed batch never writes over them.
inline const QString kOutputsFile = QStringLiteral("ListO.txt");

// Whether a cell can be stored in a line: a TAB, CR or LF would split it.
bool storable(const QString &cell);
// The file text of some rows. A TAB, CR or LF inside a cell (which the
// lists refuse when a file is added) is written as a blank so that the
// columns of every row stay in place.
QByteArray format(const QList<QStringList> &rows);
// The lines of a file text as the grid's add-row operation takes them (CR
// LF removed; a lone LF also ends a line).
QStringList lines(const QByteArray &text);

// Rows 1 .. rows-1 of a grid, every column.
QList<QStringList> gridRows(const FlexGrid *grid);
// Writes a grid's data rows into `path` (replacing it); false on failure.
bool save(const FlexGrid *grid, const QString &path);
// How reading a list file went: read, not there (no list to resume), or
// refused without being read (not a regular file, larger than
// kMaxListBytes, or unreadable).
enum class Read { Ok, Missing, Refused };
// A list file is read only when it is a regular file of at most this size:
// a link to a device or a pipe would never end (or never start) its reading.
constexpr qint64 kMaxListBytes = 64 * 1024 * 1024;
// Appends the lines of `path` to a grid.
Read load(FlexGrid *grid, const QString &path);
// The message that names a list file refused by load().
QString refusedMessage(const QString &path);
// Plain lines (paths) into `path`, CR LF after each; and back, without
// empty lines (none when the file cannot be read).
bool saveLines(const QStringList &lines, const QString &path);
QStringList loadLines(const QString &path, Read *result = nullptr);

} // namespace resume
