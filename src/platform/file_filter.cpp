/*
 * Turns "description|patterns" pairs into Qt's "description (p P)" entries joined by ";;". For
 * example, "视频|*.mp4" becomes "视频 (*.mp4 *.MP4)".
 */
#include "platform/file_filter.h"

#include <QStringList>

QString toQtNameFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    if (parts.size() < 2)
        return filter;
    QStringList out;
    // Pairs are read two at a time. A trailing description with no patterns after it is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (!patterns.contains(t))
                patterns << t;
            if (!patterns.contains(t.toUpper()))
                patterns << t.toUpper();
        }
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}
