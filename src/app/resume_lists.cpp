#include "app/resume_lists.h"

#include <QFile>
#include <QSaveFile>

#include "app/widgets.h"

namespace resume {

bool storable(const QString &cell)
{
    return !cell.contains(u'\t') && !cell.contains(u'\r') && !cell.contains(u'\n');
}

QByteArray format(const QList<QStringList> &rows)
{
    QByteArray out;
    for (const QStringList &row : rows) {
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
    for (int r = 1; r < grid->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->cols(); ++c)
            cells << grid->textMatrix(r, c);
        rows << cells;
    }
    return rows;
}

bool save(const FlexGrid *grid, const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(format(gridRows(grid)));
    return f.commit();
}

bool load(FlexGrid *grid, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QString &line : lines(f.readAll()))
        grid->addItem(line);
    return true;
}

bool saveLines(const QStringList &lines, const QString &path)
{
    QByteArray out;
    for (const QString &l : lines) {
        if (!storable(l))
            continue;
        out += l.toUtf8();
        out += "\r\n";
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out);
    return f.commit();
}

QStringList loadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = lines(f.readAll());
    out.removeAll(QString());
    return out;
}

} // namespace resume
