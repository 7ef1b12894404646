/*
 * Turns job modes and row counts into an ordered walk of foreground/background pairs, names the
 * outputs those pairs make, builds the batch's status and finish texts, and decides which
 * work-folder files a sweep deletes and which output paths a pair may write. PairCursor holds the
 * walk's state: start() sets the rows, then each pair is pick() followed by advance(), and
 * pairOrder() runs that loop to the end. The sweep and path checks compare paths through
 * canonicalOrClean, so files not yet written still compare by their cleaned absolute path.
 */
#include "batch/pair_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "batch/pair_commands.h"
#include "platform/numbers.h"
#include "toolrun/media_list_rules.h"

namespace batch {

PairCursor::PairCursor(int jobMode, int foreCount, int backCount, std::function<double()> random01)
    : m_mode(jobMode), m_foreCount(foreCount), m_backCount(backCount), m_random(std::move(random01))
{
}

void PairCursor::start(int foreRow, int backRow)
{
    m_fore = foreRow;
    m_back = backRow;
    // A resumed run of job mode 1 starts without the wrap, so its background
    // row goes back to the foreground row.
    m_wrapped = false;
}

int randomBackRow(int backCount, double r)
{
    return int(num::roundEven(r * (backCount - 1))) + 1;
}

void PairCursor::pick()
{
    // Mode 3 draws a fresh background row for each pair, row 1 when no random source was given;
    // mode 1 ties the background to the foreground until the foreground list has wrapped once;
    // other modes keep the rows advance() set.
    if (m_mode == 3)
        m_back = randomBackRow(m_backCount, m_random ? m_random() : 0.0);
    else if (m_mode == 1 && !m_wrapped)
        m_back = m_fore;
}

bool PairCursor::advance(bool *newRound)
{
    if (newRound)
        *newRound = false;
    // Mode 3 makes one pair per foreground row, so a run from row 1 has exactly F pairs.
    if (m_mode == 3) {
        ++m_fore;
        return m_fore <= m_foreCount;
    }
    // Mode 1 steps both rows together and ends when the background list runs out, restarting the
    // foreground at 1 if it runs out first: F = 2, B = 3 gives (1,1), (2,2), (1,3).
    if (m_mode == 1) {
        ++m_fore;
        ++m_back;
        if (m_back > m_backCount)
            return false;
        if (m_fore > m_foreCount) {
            m_fore = 1;
            m_wrapped = true;
        }
        return true;
    }
    // Any other mode is the full cross product with the background as the outer loop: F = 2, B = 2
    // gives (1,1), (2,1), (1,2), (2,2), with newRound set on the step to (1,2).
    ++m_fore;
    if (m_fore > m_foreCount) {
        ++m_back;
        if (m_back > m_backCount)
            return false;
        m_fore = 1;
        if (newRound)
            *newRound = true;
    }
    return true;
}

QList<std::pair<int, int>> pairOrder(int jobMode, int foreCount, int backCount,
                                     const std::function<double()> &random01)
{
    QList<std::pair<int, int>> out;
    // Without this check the do-while would still emit (1, 1) for an empty list.
    if (foreCount < 1 || backCount < 1)
        return out;
    PairCursor c(jobMode, foreCount, backCount, random01);
    c.start(1, 1);
    // The starting pair is emitted before the first advance(), in the window's order of pick,
    // make, advance.
    do {
        c.pick();
        out.append({c.foreRow(), c.backRow()});
    } while (c.advance());
    return out;
}

QString pairOutputPath(const QString &outDir, const QString &foreName, const QString &backName)
{
    return outDir + u'/' + foreName + u'_' + backName + QStringLiteral(".mp4");
}

QStringList pairOutputNames(int jobMode, const QStringList &foreNames, const QStringList &backNames)
{
    QStringList out;
    if (foreNames.isEmpty() || backNames.isEmpty())
        return out;
    const auto name = [](const QString &f, const QString &b) {
        return f + u'_' + b + QStringLiteral(".mp4");
    };
    if (jobMode == 1) {
        // Mode 1 needs no random source; the rows are 1-based, hence the -1 when indexing.
        for (const auto &[f, b] : pairOrder(1, int(foreNames.size()), int(backNames.size()), {}))
            out << name(foreNames[f - 1], backNames[b - 1]);
        return out;
    }
    const auto longest = [](const QStringList &names) {
        QString l;
        qsizetype bytes = -1;
        for (const QString &n : names) {
            const qsizetype b = n.toUtf8().size();
            // Length is counted in UTF-8 bytes, not characters; on a tie the first name wins
            // because the comparison is strict.
            if (b > bytes) {
                bytes = b;
                l = n;
            }
        }
        return l;
    };
    out << name(longest(foreNames), longest(backNames));
    return out;
}

QString pairCaptionPrefix(const QString &tag, int doneCount, int foreRow, int foreCount,
                          int backRow, int backCount)
{
    return tag + QStringLiteral("   正在处理中...已处理：") + QString::number(doneCount) + u'；' +
           QString::number(foreRow) + u'/' + QString::number(foreCount) + u'；' +
           QString::number(backRow) + u'/' + QString::number(backCount) + QStringLiteral("；共耗时：");
}

QString pairPanelText(const QString &foreName, const QString &backName)
{
    return QStringLiteral("正在画中画中...") + foreName + QStringLiteral("←→") + backName;
}

QString pairOkText(const QString &megabytes, const QString &elapsed)
{
    return QStringLiteral("Ok！") + megabytes + QStringLiteral("Mb；") + elapsed;
}

QString pairFailedText(const QString &elapsed)
{
    return QStringLiteral("失败；") + elapsed;
}

QString coverProgressText(const QString &megabytes, const QString &elapsed)
{
    return kCoverStage + megabytes + QStringLiteral("Mb；") + elapsed;
}

QString coverDoneText(const QString &megabytes, const QString &elapsed)
{
    return QStringLiteral("封面更换OK！") + megabytes + QStringLiteral("Mb；") + elapsed;
}

bool inProgressText(const QString &cell)
{
    return cell.contains(QStringLiteral("...")) && !cell.contains(QStringLiteral("OK！")) &&
           !cell.contains(QStringLiteral("Ok！")) && !cell.contains(QStringLiteral("失败"));
}

QString finishMessage()
{
    return QStringLiteral("处理完毕！\r\n要打开输出目录吗？");
}

QString outputsFailedText(int failedCount)
{
    return QStringLiteral("；") + QString::number(failedCount) + QStringLiteral("个视频生成失败");
}

QString finishMessageSlots(int slotCount, int pictureCount, const QString &averageSeconds, int failedCount)
{
    return QStringLiteral("处理完毕！\r\n") + QString::number(slotCount) +
           QStringLiteral("线程模式，共处理：") + QString::number(pictureCount) +
           QStringLiteral("个视频，平均每个视频耗时：") + averageSeconds + QStringLiteral("秒") +
           (failedCount > 0 ? outputsFailedText(failedCount) : QString()) +
           QStringLiteral("。\r\n要打开输出目录吗？");
}

QString finishMessageWithFailures(int madeCount, int failedCount)
{
    return QStringLiteral("处理完毕！\r\n共生成：") + QString::number(madeCount) + QStringLiteral("个视频") +
           outputsFailedText(failedCount) + QStringLiteral("。\r\n要打开输出目录吗？");
}

QString finishPanelText(int doneCount, const QString &elapsed, int failedCount)
{
    return QStringLiteral("状态：处理完毕！共处理：") + QString::number(doneCount) + QStringLiteral("个；") +
           (failedCount > 0 ? QStringLiteral("失败：") + QString::number(failedCount) + QStringLiteral("个；")
                            : QString()) +
           QStringLiteral("共耗时：") + elapsed;
}

bool sweepRemovesName(const QString &fileName)
{
    // Lowercased first, so the kept markers match in any case: "Blur.PNG" stays.
    const QString l = fileName.toLower();
    return !l.contains(QStringLiteral(".exe")) && !l.contains(QStringLiteral("blur")) &&
           !l.contains(QStringLiteral("sizeb"));
}

namespace {

QString canonicalOrClean(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path is
    // used instead, so an output not yet written still compares with its listed form.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

} // namespace

QStringList sweepWorkFolder(const QString &workDir, const QString &outputDir,
                            const QSet<QString> &keepPaths,
                            const std::function<bool(const QString &)> &removesName, int maxNames)
{
    QStringList removed;
    if (workDir.trimmed().isEmpty())
        return removed;
    const QFileInfo wi(workDir);
    if (!wi.isDir())
        return removed;
    const QString work = canonicalOrClean(workDir);
    // Refuse a work folder that is the file-system root or the home folder:
    // a mistake there must never empty a user's folder.
    if (work == QDir::rootPath() || work == canonicalOrClean(QDir::homePath()))
        return removed;
    // When output and work folders are the same, only the five temporaries below may go, matched
    // without case, so finished outputs survive.
    const bool outputIsWork = !outputDir.isEmpty() && canonicalOrClean(outputDir) == work;
    const QSet<QString> ownTemporaries = {kColorMp4.toLower(), kCoverPng.toLower(), kColorJpg.toLower(),
                                          kCoverAttachMp4.toLower(), kBackCopyPng.toLower()};
    QSet<QString> keep;
    for (const QString &p : keepPaths)
        keep.insert(canonicalOrClean(p));

    QFileInfoList entries =
        QDir(work).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The limit cuts the listing before any name test, so files that stay count against maxNames
    // too.
    if (maxNames >= 0 && entries.size() > maxNames)
        entries.resize(maxNames);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir())
            continue;
        const QString name = fi.fileName();
        if (!(removesName ? removesName(name) : sweepRemovesName(name)))
            continue;
        if (outputIsWork && !ownTemporaries.contains(name.toLower()))
            continue;
        // The path is rebuilt from the canonical work folder and the bare name, so deletion stays
        // inside that folder.
        const QString path = work + u'/' + name;
        // A symbolic link is never matched against keep, since canonicalising it would resolve to
        // its target; removing it deletes only the link.
        if (!fi.isSymLink() && keep.contains(canonicalOrClean(path)))
            continue;
        // Only files actually deleted are reported; a failed removal is skipped.
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

bool pairPathsRefused(const QString &outPath, const QStringList &inputPaths,
                      const QSet<QString> &listedPaths)
{
    // Any output or input path that medialist::isUsablePath rejects refuses the pair before any
    // path is canonicalised.
    if (!medialist::isUsablePath(outPath))
        return true;
    for (const QString &p : inputPaths)
        if (!medialist::isUsablePath(p))
            return true;
    // Both sides go through canonicalOrClean, so a link or relative spelling of a listed file
    // still matches the output.
    const QString out = canonicalOrClean(outPath);
    for (const QString &p : listedPaths)
        if (canonicalOrClean(p) == out)
            return true;
    return false;
}

bool outputInFolder(const QString &outDir, const QString &outPath, bool ownFolder)
{
    if (outDir.isEmpty() || outPath.isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QDir(outDir).absolutePath());
    // A relative outPath is resolved against outDir and cleaned, so ".." pieces count: outDir
    // "/v/out" with "a/../../x.mp4" gives parent "/v", which fails.
    const QString parent = QFileInfo(QDir::cleanPath(QDir(outDir).absoluteFilePath(outPath))).path();
    if (parent == dir)
        return true;
    // With ownFolder one extra level is allowed: "a/b.mp4" under "/v/out" has parent "/v/out/a",
    // whose own parent matches; a root parent is never accepted this way.
    return ownFolder && parent != QStringLiteral("/") && QFileInfo(parent).path() == dir;
}

QString folderToOpen(const QString &outputDir)
{
    QString d = outputDir;
    // Only one trailing slash or backslash is chopped, and a lone "/" stays.
    if (d.size() > 1 && (d.endsWith(u'/') || d.endsWith(u'\\')))
        d.chop(1);
    return d;
}

} // namespace batch
