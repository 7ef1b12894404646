#include "toolrun/progress_parse.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "platform/numbers.h"

namespace progress {

QString patternText()
{
    // "." never crosses a line feed, so a chunk holding several progress
    // lines yields the first one. "ki?b" also takes the "KiB" of newer
    // tool versions, whose progress lines no longer contain "kB".
    return QStringLiteral(R"(time\=(\d{2}\:\d{2}\:\d{2}\.\d+)|size\=(.+)ki?b)");
}

static const QRegularExpression &pattern()
{
    static const QRegularExpression re(patternText(),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::MultilineOption);
    return re;
}

LineMatch matchChunk(const QString &chunk)
{
    LineMatch m;
    // Only a line feed ends a line here: ffmpeg separates its progress
    // lines with carriage returns, which "." passes over, so the match runs
    // to the last "kb" before the next line feed.
    const QRegularExpressionMatch rm = pattern().match(chunk);
    if (!rm.hasMatch())
        return m;
    m.found = true;
    m.text = rm.captured(0);
    const int s = int(m.text.indexOf(QStringLiteral("size="), 0, Qt::CaseInsensitive));
    if (s >= 0) {
        m.hasSize = true;
        m.sizeKb = num::leadingNumber(m.text.mid(s + 5));
    }
    const int t = int(m.text.indexOf(QStringLiteral("time="), 0, Qt::CaseInsensitive));
    if (t >= 0) {
        m.hasTime = true;
        QString rest = m.text.mid(t + 5);
        const int blank = int(rest.indexOf(u' '));
        m.timeText = blank >= 0 ? rest.left(blank) : rest;
    }
    return m;
}

bool clockSeconds(const QString &clock, double *seconds)
{
    const QStringList parts = clock.trimmed().split(u':');
    if (parts.size() != 3)
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    *seconds = std::abs(v[0]) * 3600 + v[1] * 60 + v[2];
    return true;
}

QString percentText(const QString &timeText, const QString &durationCell)
{
    if (timeText.isEmpty())
        return {};
    double secs = 0;
    if (!clockSeconds(timeText, &secs))
        return {};
    bool ok = false;
    const double duration = durationCell.trimmed().toDouble(&ok);
    if (!ok || !(duration > 0))
        return {};
    double pct = num::roundEven(secs / duration * 100.0, 2);
    if (pct > 100)
        pct = 100;
    if (pct < 0)
        pct = 0;
    return num::shortest(pct) + u'%';
}

TickResult tick(const TickInput &in)
{
    TickResult r;
    r.size = in.fileSize;
    r.pipeOutput = in.pipeOutput;
    const LineMatch m = matchChunk(in.pipeOutput);
    if (m.found) {
        r.matched = true;
        r.size = num::kilobytesAsMegabytes(m.hasSize ? m.sizeKb : 0.0);
        // The chunk is replaced by the position found, so a tick that comes
        // before the next chunk does not read the same line twice.
        r.pipeOutput = m.timeText;
        if (m.hasTime)
            r.percent = percentText(m.timeText, in.durationCell);
    }
    if (in.pipeDone)
        r.percent = QStringLiteral("100%");
    r.status = in.jobStatusText + r.percent + QStringLiteral("，") + r.size +
               QStringLiteral("Mb；") + in.itemElapsed;
    return r;
}

bool worksOnBackground(const QString &jobStatusText)
{
    return jobStatusText.contains(QStringLiteral("背景"));
}

QString batchCaption(const QString &tag, int doneCount, int backRowShown, int backRows,
                     int foreRowShown, int foreRows, const QString &batchElapsed)
{
    return tag + QStringLiteral("   正在处理中...已处理：") + QString::number(doneCount) +
           QStringLiteral("；") + QString::number(backRowShown) + u'/' +
           QString::number(backRows) + QStringLiteral("；") + QString::number(foreRowShown) +
           u'/' + QString::number(foreRows) + QStringLiteral("；共耗时：") + batchElapsed;
}

QString runningStatus(const QString &stage, const QString &size, const QString &elapsed)
{
    return stage + QStringLiteral("...") + size + QStringLiteral("Mb；") + elapsed;
}

QString finishedStatus(const QString &stage, const QString &size, const QString &elapsed)
{
    QString s = stage;
    s.remove(QStringLiteral("中"));
    return s + QStringLiteral("OK！") + size + QStringLiteral("Mb；") + elapsed;
}

bool isPictureSequence(const QString &argumentText)
{
    if (!argumentText.contains(QStringLiteral("-f image2")))
        return false;
    // The numbered pattern starts a file name: after a folder separator or
    // right after the opening quote of the path.
    return argumentText.contains(QStringLiteral("/%")) ||
           argumentText.contains(QStringLiteral("\"%"));
}

bool AbortScanner::feed(const QString &chunk)
{
    if (m_found)
        return true;
    const QString text = m_tail + chunk;
    if (text.contains(abortText())) {
        m_found = true;
        return true;
    }
    // Keep just enough of the end to complete the text with the next chunk.
    const int keep = int(abortText().size()) - 1;
    m_tail = text.size() > keep ? text.right(keep) : text;
    return false;
}

void AbortScanner::reset()
{
    m_tail.clear();
    m_found = false;
}

} // namespace progress
