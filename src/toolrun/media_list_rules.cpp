/*
 * Holds the rules the media lists follow: the file dialog and filter for each list and job mode,
 * whether durations are probed, the text and checks of a list row, the messages for files left
 * out, when runs are ready, and natural name order. Every function here is pure: it takes a list,
 * a Mode or plain values and returns a text or a decision. dropFilter reuses addDialog, so a drop
 * accepts the same extensions as the dialog.
 */
#include "toolrun/media_list_rules.h"

#include <cmath>

#include "platform/numbers.h"

namespace medialist {

DialogSetup addDialog(List list, const Mode &m)
{
    if (list == List::Fore) {
        switch (m.jobMode) {
        case 6: return {QStringLiteral("添加待多路拼合的视频文件(至少2个)"), kVideoFilter};
        case 7: return {QStringLiteral("添加待排版的图片文件(至少2个)"), kPictureFilter};
        case 8: return {QStringLiteral("添加前景融合图片文件"), kPictureFilter};
        case 4:
        case 5: return {QStringLiteral("添加前景图片文件"), kPictureFilter};
        // Every job mode not named above gets the foreground video dialog.
        default: return {QStringLiteral("添加前景视频文件"), kVideoFilter};
        }
    }
    // picBack is tested before backPic, so when both are set the background takes pictures only.
    if (m.picBack)
        return {QStringLiteral("添加背景图片文件"), kPictureFilter};
    if (m.backPic)
        return {QStringLiteral("添加背景视频、图片文件"), kVideoPictureFilter};
    return {QStringLiteral("添加背景视频文件"), kVideoFilter};
}

DialogSetup audioDialog()
{
    return {QStringLiteral("指定音频文件"), kAudioFilter};
}

QString dropFilter(List list, const Mode &m)
{
    return addDialog(list, m).filter;
}

bool passesExtensionTest(const QString &path, const QString &filter)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A path without a dot uses the whole path as its extension. The test is a substring search of
    // the filter text, so "Clip.MP4" gives "mp4", which passes whenever the filter contains those
    // letters.
    const QString ext = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    return filter.contains(ext);
}

DurationRule durationRule(List list, const Mode &m)
{
    const int j = m.jobMode;
    if (list == List::Fore)
        return (j == 4 || j == 5 || j == 7 || j == 8) ? DurationRule::NotProbed
                                                      : DurationRule::SkipWithout;
    if (m.picBack || j == 4 || j == 5 || j == 7)
        return DurationRule::NotProbed;
    return m.backPic ? DurationRule::PictureWithout : DurationRule::SkipWithout;
}

bool rowWithoutDuration(List list, const Mode &m)
{
    return list == List::Fore && m.jobMode == 8;
}

QString rowText(const QString &name, const QString &ext, const QString &folder, int width,
                int height, std::optional<double> duration)
{
    // A zero or negative size gives an empty cell, and the duration cell is added only when a
    // duration is given, so a row has five or six tab-separated cells.
    const auto size = [](int v) { return v > 0 ? QString::number(v) : QString(); };
    QString t = name + u'\t' + ext + u'\t' + folder + u'\t' + size(width) + u'\t' + size(height);
    if (duration)
        t += u'\t' + num::doubleText(*duration);
    return t;
}

bool isUsablePath(const QString &path)
{
    // Each of these four characters would split a tab-separated row or line, or end a
    // double-quoted argument early.
    for (const QChar c : path)
        if (c == u'"' || c == u'\t' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

namespace {

bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Far above any picture the tools read; it keeps the sizes inside an int.
constexpr double kMaxSide = 1000000;

bool wholeSize(const QString &cell)
{
    const auto v = num::strictNumber(cell);
    // The cell must parse strictly as a whole number from 1 to kMaxSide, so "720" passes while
    // "720.5", "0" and "" fail.
    return v && *v >= 1 && *v <= kMaxSide && *v == std::floor(*v);
}

} // namespace

QString rowProblem(const QStringList &cells, bool withDuration)
{
    const QString name = cells.value(0), ext = cells.value(1), folder = cells.value(2);
    // The name may not be "." or "..", hold a slash or hold a control character; "clip" passes and
    // "a/b" fails.
    if (name == u"." || name == u".." || name.contains(u'/') || holdsControlCharacter(name))
        return QStringLiteral("列表行无效：文件名含有路径或控制字符");
    if (ext.contains(u'/') || holdsControlCharacter(ext))
        return QStringLiteral("列表行无效：扩展名含有路径或控制字符");
    // The folder must be absolute, end with a slash and pass isUsablePath; "/media/clips/" passes
    // and "media/clips" fails.
    if (!folder.startsWith(u'/') || !folder.endsWith(u'/') || !isUsablePath(folder))
        return QStringLiteral("列表行无效：文件夹不是完整路径");
    if (!wholeSize(cells.value(3)) || !wholeSize(cells.value(4)))
        return QStringLiteral("列表行无效：宽高不是数字");
    if (withDuration) {
        const auto d = num::strictNumber(cells.value(5));
        // A duration may be zero, but it may not be negative or non-numeric.
        if (!d || *d < 0)
            return QStringLiteral("列表行无效：时长不是数字");
    }
    return {};
}

QString rowProblemText(const QString &failureText, const QString &problem)
{
    return failureText + QStringLiteral("；") + problem;
}

QString refusedNamesMessage(const QStringList &paths, int shown)
{
    QString text = QStringLiteral("以下文件的文件名含有双引号、制表符或换行符，无法处理，未加入列表：");
    // At most `shown` paths are listed, with tab, CR and LF written out as escapes so that each
    // path stays on one line; the total follows when more were refused.
    for (int i = 0; i < paths.size() && i < shown; ++i) {
        QString p = paths[i];
        p.replace(u'\t', QStringLiteral("\\t")).replace(u'\r', QStringLiteral("\\r"))
            .replace(u'\n', QStringLiteral("\\n"));
        text += QStringLiteral("\r\n") + p;
    }
    if (paths.size() > shown)
        text += QStringLiteral("\r\n……共%1个文件").arg(paths.size());
    return text;
}

QString leftOutMessage(const QStringList &refusedNames, const QStringList &unreadable, int shown)
{
    QString text;
    if (!refusedNames.isEmpty())
        text = refusedNamesMessage(refusedNames, shown);
    // The unreadable files get their own heading after the refused names, separated by a line
    // break when both lists are present, and are cut to `shown` entries in the same way.
    if (!unreadable.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("以下文件无法读取画面或时长（空文件、已损坏、缺少索引或只有声音），未加入列表：");
        for (int i = 0; i < unreadable.size() && i < shown; ++i)
            text += QStringLiteral("\r\n") + unreadable[i];
        if (unreadable.size() > shown)
            text += QStringLiteral("\r\n……共%1个文件").arg(unreadable.size());
    }
    return text;
}

QString addDoneMessage(List list, int jobMode)
{
    if (list == List::Fore) {
        if (jobMode == 8)
            return QStringLiteral("前景融合相册图片文件添加完毕！");
        if (jobMode == 4)
            return QStringLiteral("前景图片文件添加完毕！");
        return QStringLiteral("前景视频文件添加完毕！");
    }
    if (jobMode == 2 || jobMode == 4)
        return QStringLiteral("背景图片文件添加完毕！");
    return QStringLiteral("背景视频文件添加完毕！");
}

Readiness readiness(int foreFiles, int backFiles, const Mode &m)
{
    Readiness r;
    // In mode 2, preview follows run, and a background is needed only under picBack: 3 foreground
    // files, 0 background files and picBack false give both true. Other modes need both lists to
    // run and either one to preview.
    r.pre = foreFiles > 0 || backFiles > 0;
    if (m.jobMode == 2) {
        r.run = foreFiles > 0 && (backFiles > 0 || !m.picBack);
        r.pre = r.run;
    } else {
        r.run = foreFiles > 0 && backFiles > 0;
    }
    return r;
}

bool isTilingMode(int jobMode)
{
    return jobMode == 6 || jobMode == 7;
}

bool tilingReady(int foreFiles)
{
    return foreFiles >= 3;
}

std::optional<int> groupCount(int files, const QString &rowsText, const QString &colsText)
{
    bool okRows = false, okCols = false;
    const int rows = rowsText.trimmed().toInt(&okRows);
    const int cols = colsText.trimmed().toInt(&okCols);
    // Non-numeric or non-positive rows or columns give nullopt. Otherwise the count uses integer
    // division, so 10 files in a 2 by 2 grid give 2 groups.
    if (!okRows || !okCols || rows <= 0 || cols <= 0)
        return std::nullopt;
    return files / (rows * cols);
}

QString loadCaption(const QString &tag, int done, int total)
{
    return tag + QStringLiteral("  文件加载中...") + QString::number(done) + u'/'
           + QString::number(total);
}

namespace {

// Compares two runs of digits by value; equal values with more leading
// zeros sort after.
int compareDigits(const QString &a, qsizetype &i, const QString &b, qsizetype &j)
{
    qsizetype ai = i, bj = j;
    while (ai < a.size() && a[ai].isDigit())
        ++ai;
    while (bj < b.size() && b[bj].isDigit())
        ++bj;
    QStringView da = QStringView(a).mid(i, ai - i), db = QStringView(b).mid(j, bj - j);
    qsizetype za = 0, zb = 0;
    // za + 1 < size keeps at least one digit, so "000" compares as "0".
    while (za + 1 < da.size() && da[za] == u'0')
        ++za;
    while (zb + 1 < db.size() && db[zb] == u'0')
        ++zb;
    const QStringView va = da.mid(za), vb = db.mid(zb);
    int c = 0;
    // Values are ordered by significant digit count, then digit by digit, then by total length, so
    // "7" < "07" < "10".
    if (va.size() != vb.size())
        c = va.size() < vb.size() ? -1 : 1;
    else if (const int k = va.compare(vb); k != 0)
        c = k < 0 ? -1 : 1;
    else if (da.size() != db.size())
        c = da.size() < db.size() ? -1 : 1;
    i = ai;
    j = bj;
    return c;
}

int naturalCompare(const QString &a, const QString &b, Qt::CaseSensitivity cs)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs compare as numbers, and both indexes then jump past their runs.
        if (a[i].isDigit() && b[j].isDigit()) {
            if (const int c = compareDigits(a, i, b, j))
                return c;
            continue;
        }
        // Case is folded one character at a time, and only for the case-insensitive pass.
        const QChar x = cs == Qt::CaseInsensitive ? a[i].toCaseFolded() : a[i];
        const QChar y = cs == Qt::CaseInsensitive ? b[j].toCaseFolded() : b[j];
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter one sorts first: "a" < "ab".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

bool naturalLess(const QString &a, const QString &b)
{
    // The case-insensitive pass decides first, so "file2" < "File10". A case-sensitive pass then
    // splits names that differ only in case: "A" comes before "a" because 'A' has the lower code.
    if (const int c = naturalCompare(a, b, Qt::CaseInsensitive))
        return c < 0;
    if (const int c = naturalCompare(a, b, Qt::CaseSensitive))
        return c < 0;
    return a < b;
}

} // namespace medialist
