#pragma once
// The pairing of foreground and background rows in the job modes that make
// one video per pair (modes 0, 1 and 3), the names of their outputs, the
// texts the batch shows, and the rule of the work-folder sweep. Plain values
// only; the window's loop drives them.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace batch {

// ---------------------------------------------------------------------------
// Pair order
// ---------------------------------------------------------------------------
// Walks the pairs of one job mode over F foreground and B background rows
// (rows numbered from 1). The window calls pick() before each pair (it sets
// the background row of modes 1 and 3) and advance() after it.
class PairCursor
{
public:
    // `random01` gives a fresh number in [0, 1) for job mode 3.
    PairCursor(int jobMode, int foreCount, int backCount, std::function<double()> random01);

    // Where the run starts (1, 1 or the saved rows of a resumed run).
    void start(int foreRow, int backRow);

    // The rows of the pair about to be made.
    void pick();
    int foreRow() const { return m_fore; }
    int backRow() const { return m_back; }

    // Moves past the pair just made. False when the run has no further pair.
    // `newRound` tells that job mode 0 went on to the next background row
    // (the foreground statuses are then cleared).
    bool advance(bool *newRound = nullptr);

private:
    int m_mode;
    int m_foreCount, m_backCount;
    std::function<double()> m_random;
    int m_fore = 1, m_back = 1;
    bool m_wrapped = false;
};

// Every pair of a whole run, in order, as (foreground row, background row).
QList<std::pair<int, int>> pairOrder(int jobMode, int foreCount, int backCount,
                                     const std::function<double()> &random01);

// Background row of job mode 3: r (B - 1) + 1 rounded half to even.
int randomBackRow(int backCount, double r);

// ---------------------------------------------------------------------------
// Names and texts
// ---------------------------------------------------------------------------
// Output folder, "/", foreground base name, "_", background base name, ".mp4".
QString pairOutputPath(const QString &outDir, const QString &foreName, const QString &backName);

// The output file names a run can make that the name-length check before
// the run must see: in job mode 1 the name of every pair, in job modes 0
// and 3 (any foreground with any background) the longest foreground name
// with the longest background name.
QStringList pairOutputNames(int jobMode, const QStringList &foreNames, const QStringList &backNames);

// Window caption of a pair without its elapsed time.
QString pairCaptionPrefix(const QString &tag, int doneCount, int foreRow, int foreCount,
                          int backRow, int backCount);
// Panel 5 while a pair is made.
QString pairPanelText(const QString &foreName, const QString &backName);
// Row verdicts.
QString pairOkText(const QString &megabytes, const QString &elapsed);
QString pairFailedText(const QString &elapsed);
inline const QString kPrePassFailed = QStringLiteral("失败！");
inline const QString kTrimDone = QStringLiteral("背景预处理OK！");
inline const QString kCoverStage = QStringLiteral("更换封面中...");
QString coverProgressText(const QString &megabytes, const QString &elapsed);
QString coverDoneText(const QString &megabytes, const QString &elapsed);

// Whether a status cell shows a step under way: every such text has the
// "..." of a stage being worked on (the percent and size may follow); a
// verdict says "OK！", "Ok！" or "失败", also when its stage held "..."
// ("图视叠加1/2...OK！"). Once a batch has ended, by a stop or otherwise,
// no step is under way.
bool inProgressText(const QString &cell);

// The finish of a batch. `failedCount` outputs could not be made (0: the
// texts say nothing of failures).
QString finishMessage();
QString finishMessageSlots(int slotCount, int pictureCount, const QString &averageSeconds, int failedCount = 0);
QString finishPanelText(int doneCount, const QString &elapsed, int failedCount = 0);
// The finish of a one-slot blend series some of whose outputs failed: how
// many were made and how many failed.
QString finishMessageWithFailures(int madeCount, int failedCount);
// Added to a row's own text: how many of the outputs made from its file
// failed ("；2个视频生成失败").
QString outputsFailedText(int failedCount);

// ---------------------------------------------------------------------------
// Work-folder sweep
// ---------------------------------------------------------------------------
// Whether the sweep after a pair removes a work-folder file of this name:
// names holding ".exe", "blur" or "sizeb" (any case) stay.
bool sweepRemovesName(const QString &fileName);
// Deletes what the sweep removes from `workDir`: only plain files directly
// inside it (no folders, nothing below, no link followed), never a file of
// `keepPaths` (the lists' own files) and, when the output folder is the work
// folder itself, only the composer's own temporary files. Returns the paths
// deleted. The still preview sweeps with a rule of its own (`removesName`)
// and looks at no more than `maxNames` names (below 0: all).
QStringList sweepWorkFolder(const QString &workDir, const QString &outputDir,
                            const QSet<QString> &keepPaths,
                            const std::function<bool(const QString &)> &removesName = sweepRemovesName,
                            int maxNames = -1);

// Whether a pair must not be made because of its paths: a path that holds a
// double quote, tab or line break cannot be carried by a command text (it
// would name another file), and an output that is one of `listedPaths`
// (the lists' own files) would overwrite a user's input.
bool pairPathsRefused(const QString &outPath, const QStringList &inputPaths,
                      const QSet<QString> &listedPaths);

// Whether an output path lies directly in the output folder, or with
// `ownFolder` in a folder of its own directly below it (the several
// outputs of one foreground): no name piece of a list leads an output
// anywhere else. Judged on the cleaned paths, without following links.
bool outputInFolder(const QString &outDir, const QString &outPath, bool ownFolder = false);
// The reason given when it does not.
inline const QString kOutputOutsideFolder = QStringLiteral("输出路径不在输出目录中");

// The folder to show after a batch: the output folder without a trailing "/".
QString folderToOpen(const QString &outputDir);

} // namespace batch
