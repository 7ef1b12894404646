/*
 * Turns the foreground and background list grids into tab-separated UTF-8 text and back, so that a
 * restarted copy can resume its batch. save flattens a grid's data rows through gridRows and
 * format, then replaces the file as a whole. load reads through readList, splits the text with
 * lines and hands each line to the grid. saveLines and loadLines do the same for plain path lists.
 */
#include "app/resume_lists.h"

#include <QFile>

#include "app/widgets.h"
#include "platform/own_files.h"
#include "toolrun/text_files.h"

namespace resume {

bool storable(const QString &cell)
{
    return !cell.contains(u'\t') && !cell.contains(u'\r') && !cell.contains(u'\n');
}

QByteArray format(const QList<QStringList> &rows)
{
    QByteArray out;
    for (const QStringList &row : rows) {
        // The cell is taken by value, so blanking happens on a copy and the caller's row is
        // untouched; for example, "a\tb" is written as "a b" followed by its TAB.
        for (QString cell : row) {
            if (!storable(cell)) {
                cell.replace(u'\t', u' ');
                cell.replace(u'\r', u' ');
                cell.replace(u'\n', u' ');
            }
            out += cell.toUtf8();
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

QStringList lines(const QByteArray &text)
{
    QStringList out;
    qsizetype start = 0;
    // Splits on LF only. A final CR LF adds no empty last line, because start then equals the
    // size, and empty text gives no lines.
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        out << QString::fromUtf8(line);
        start = end + 1;
    }
    return out;
}

QList<QStringList> gridRows(const FlexGrid *grid)
{
    QList<QStringList> rows;
    // Row 0 holds the column headers, so the data starts at row 1.
    for (int r = 1; r < grid->rows(); ++r)
        rows << grid->rowCells(r);
    return rows;
}

bool save(const FlexGrid *grid, const QString &path)
{
    // The lists lie in the temp folder, which every user of the machine
    // can write: replaced as a whole, never written at their names.
    return ownfiles::replace(path, format(gridRows(grid)), true) == 0;
}

namespace {

Read readList(const QString &path, QByteArray &bytes)
{
    static_assert(kMaxListBytes == textfiles::kMaxTextFileBytes);
    switch (textfiles::readBytes(path, bytes)) {
    case textfiles::Status::Ok:
        return Read::Ok;
    case textfiles::Status::Missing:
        return Read::Missing;
    default:
        return Read::Refused;
    }
}

} // namespace

Read load(FlexGrid *grid, const QString &path)
{
    QByteArray bytes;
    const Read r = readList(path, bytes);
    if (r == Read::Ok)
        for (const QString &line : lines(bytes))
            grid->addItem(line);
    return r;
}

QString refusedMessage(const QString &path)
{
    return QStringLiteral("续传列表文件不是普通文件、过大（超过64MB）或无法读取，已忽略：\r\n") + path;
}

bool saveLines(const QStringList &lines, const QString &path)
{
    QByteArray out;
    for (const QString &l : lines) {
        // A path holding a TAB, CR or LF is dropped rather than blanked, since a changed path
        // would name another file.
        if (!storable(l))
            continue;
        out += l.toUtf8();
        out += "\r\n";
    }
    return ownfiles::replace(path, out, true) == 0;
}

QStringList loadLines(const QString &path, Read *result)
{
    QByteArray bytes;
    const Read r = readList(path, bytes);
    if (result)
        *result = r;
    if (r != Read::Ok)
        return {};
    QStringList out = lines(bytes);
    // Drops the empty lines left by blank entries or by consecutive line ends.
    out.removeAll(QString());
    return out;
}

} // namespace resume
