/*
 * Turns the per-foreground job settings into an output count, output paths, the names checked
 * before a run and a window caption. Output count, folder, paths and names all switch on whether a
 * foreground gets more than one output: if so, its outputs go in a subfolder named after it, with
 * zero-padded numbered file names.
 */
#include "batch/foreground_loop.h"

#include "platform/numbers.h"

namespace batch {

namespace {

QString numbered(const QString &foreName, int n, bool video)
{
    // The number is padded to four digits, so n=7 gives "name(0007).jpg"; past 9999 it simply
    // grows wider.
    return foreName + u'(' + QStringLiteral("%1").arg(n, 4, 10, QChar(u'0')) + u')' +
           (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
}

} // namespace

int outputsPerForeground(const QString &tnumText)
{
    const double v = num::leadingNumber(tnumText);
    // Texts whose number is below 1, such as 0.5, give 0; large values are capped at 1e9 so the
    // int conversion cannot overflow.
    return v >= 1 ? int(qMin(v, 1e9)) : 0;
}

QString foregroundOutputFolder(const QString &outDir, const QString &foreName, int perForeground)
{
    return perForeground > 1 ? outDir + u'/' + foreName : outDir;
}

QString foregroundOutputPath(const QString &outDir, const QString &foreName, int perForeground,
                             int n, bool video)
{
    if (perForeground > 1)
        return foregroundOutputFolder(outDir, foreName, perForeground) + u'/' + numbered(foreName, n, video);
    return outDir + u'/' + foreName + (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
}

QStringList foregroundOutputNames(const QStringList &foreNames, int perForeground, bool video)
{
    QStringList names;
    for (const QString &f : foreNames) {
        if (perForeground > 1)
            names << f << numbered(f, perForeground, video);
        else
            names << f + (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
    }
    return names;
}

QString foregroundCaptionPrefix(const QString &tag, int total, int n, const QString &tnumText,
                                int foreRow, int foreCount)
{
    return tag + QStringLiteral("   正在处理中...已处理：") + QString::number(total) + u'；' +
           QString::number(n) + u'/' + tnumText + u'；' + QString::number(foreRow) + u'/' +
           QString::number(foreCount) + QStringLiteral("；共耗时：");
}

} // namespace batch
