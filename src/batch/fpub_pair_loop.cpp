// The pairing loop of job modes 0, 1 and 3: forms the pairs, blurs still
// backgrounds, has each pair made, sweeps the work folder, deletes used
// backgrounds on request and restarts the program after an hour.
#include "app/fpub.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include "batch/pair_commands.h"
#include "batch/pair_loop.h"
#include "imaging/picture_library.h"
#include "platform/numbers.h"
#include "toolrun/media_list_rules.h"

using namespace batch;

namespace {

void selectRow(FlexGrid *g, int row)
{
    g->setRow(row);
    g->setColSel(g->cols() - 1);
}

// Why a pair's rows cannot be tried as their cells stand (a resume list is
// a file like any other), or empty: the pair then fails and says so.
QString pairRowsProblem(const FlexGrid *fores, int foreRow, const FlexGrid *backs, int backRow)
{
    const QString fore = medialist::rowProblem(fores->rowCells(foreRow), true);
    if (!fore.isEmpty())
        return fore;
    const QString back = medialist::rowProblem(backs->rowCells(backRow), true);
    return back.isEmpty() ? back : QStringLiteral("背景") + back;
}

// A width or height cell, a whole number once the row passed its checks.
int sizeCell(const QString &text)
{
    return int(num::strictNumber(text).value_or(0));
}

} // namespace

QSet<QString> FPub::ListedFiles() const
{
    QSet<QString> s;
    for (const FlexGrid *g : {MSFF, MSFB})
        for (int r = 1; r < g->rows(); ++r)
            s.insert(g->rowPath(r));
    return s;
}

bool FPub::PairingLoop(int jobMode, const QString &outDir, const QDateTime &runStart,
                       QDateTime &stageStart)
{
    stageStart = QDateTime::currentDateTime();
    BatchStart = QDateTime::currentDateTime();
    BatchBackRow = 1;
    BatchForeRow = 1;
    if (RebootMe) {
        BatchBackRow = CurBackRow;
        BatchForeRow = CurForeRow;
        RebootMe = false;
    }
    BlurBack = ChBlur->isChecked();

    const int foreCount = MSFF->rows() - 1;
    const int backCount = MSFB->rows() - 1;
    if (foreCount < 1 || backCount < 1)
        return true;
    // Saved rows from an older list are brought into range.
    BatchForeRow = qBound(1, BatchForeRow, foreCount);
    BatchBackRow = qBound(1, BatchBackRow, backCount);

    PairCursor cursor(jobMode, foreCount, backCount,
                      [] { return QRandomGenerator::global()->generateDouble(); });
    cursor.start(BatchForeRow, BatchBackRow);

    QString pairBackFile;
    bool pairOk = false;
    // Whether the last foreground has had its pair in this round: its row
    // keeps a failure of an earlier round, which is no pair of this one.
    bool lastForeThisRound = false;
    while (true) {
        // 1-3.
        CurForeRow = BatchForeRow;
        CurBackRow = BatchBackRow;
        ++BatchDoneCount;
        // 4.
        cursor.pick();
        BatchBackRow = cursor.backRow();
        CurBackRow = BatchBackRow;
        // The pair being made, counted from 1 to the totals, and the pairs
        // done before it: the same caption from the composer and the
        // progress monitor.
        const QString prefix =
            pairCaptionPrefix(tagText(), BatchDoneCount - 1, BatchForeRow, foreCount, BatchBackRow, backCount);
        BatchCaptionPrefix = prefix;
        // 5.
        selectRow(MSFF, BatchForeRow);
        selectRow(MSFB, BatchBackRow);
        if (MSFB->row() - 5 >= 1)
            MSFB->setTopRow(MSFB->row() - 5);
        if (MSFF->row() - 10 >= 1)
            MSFF->setTopRow(MSFF->row() - 10);
        // 6.
        QString backPath = MSFB->rowPath(BatchBackRow);
        pairBackFile = backPath;
        pairOk = false;
        const QDateTime pairStart = QDateTime::currentDateTime();
        bool blurFailed = false;
        // A row that cannot be tried (damaged cells of a resume list) is
        // not read at all. An input that is gone, empty, unreadable or no
        // regular file (a named pipe would hold the tool in its open() for
        // ever) fails the pair before anything reads it; so does one changed
        // since it was listed, whose row's size and length are no longer its
        // own (its picture would be laid squeezed to the old shape).
        const QString rowsProblem = pairRowsProblem(MSFF, BatchForeRow, MSFB, BatchBackRow);
        const QList<failreason::Input> pairInputs{RowInput(MSFF, BatchForeRow), RowInput(MSFB, BatchBackRow)};
        const QString unusable = rowsProblem.isEmpty() ? failreason::firstChangedOrUnusable(pairInputs) : QString();
        // 7. A still background is blurred here, once per pair. The old
        // picture goes first, so that a failed blur can never hand on the
        // picture of an earlier pair.
        if (ChBlur->isChecked() && rowsProblem.isEmpty() && unusable.isEmpty()) {
            BlurBack = true;
            bool isNumber = false;
            const double d = MSFB->textMatrix(BatchBackRow, 5).trimmed().toDouble(&isNumber);
            if (!isNumber || d == 0) {
                BlurBack = false;
                const QString blurJpg = workFile(WorkDir, kBlurJpg);
                QFile::remove(blurJpg);
                const int strength = int(num::leadingNumber(CmbBlurs->currentText()));
                int image = 0;
                const bool made = !QFileInfo::exists(blurJpg) && LoadImageFromFile(backPath, image, 0) &&
                                  FarBlur(image, strength) && SaveImageToJpgFile(image, blurJpg, 65, 1) &&
                                  QFileInfo::exists(blurJpg);
                DisposeImage(image);
                blurFailed = !made;
                backPath = blurJpg;
            }
        }
        // 8.
        const QString forePath = MSFF->rowPath(BatchForeRow);
        // An output this batch made earlier under the same name (two
        // foregrounds "a.mp4" and "a.avi") keeps its file: this pair takes a
        // free name.
        const QString outPath = FreeOutputPath(pairOutputPath(outDir, MSFF->textMatrix(BatchForeRow, 0),
                                                              MSFB->textMatrix(BatchBackRow, 0)));
        // 9. A row that cannot be tried, or an output that would leave the
        // output folder, fails the pair with its reason.
        const QString problem = !rowsProblem.isEmpty()               ? rowsProblem
                                : !outputInFolder(outDir, outPath) ? kOutputOutsideFolder
                                                                   : QString();
        const int bw = sizeCell(MSFB->textMatrix(BatchBackRow, 3));
        const int bh = sizeCell(MSFB->textMatrix(BatchBackRow, 4));
        const int fw = sizeCell(MSFF->textMatrix(BatchForeRow, 3));
        const int fh = sizeCell(MSFF->textMatrix(BatchForeRow, 4));
        const bool refused = pairPathsRefused(outPath, {forePath, backPath, WorkDir}, ListedFiles());
        if (!problem.isEmpty()) {
            MSFF->setTextMatrix(BatchForeRow, 6,
                                medialist::rowProblemText(pairFailedText(ElapsedText(pairStart)), problem));
        } else if (!unusable.isEmpty()) {
            MSFF->setTextMatrix(BatchForeRow, 6,
                                failreason::withReason(pairFailedText(ElapsedText(pairStart)), unusable));
        } else if (blurFailed || refused) {
            MSFF->setTextMatrix(BatchForeRow, 6,
                                failreason::withReason(pairFailedText(ElapsedText(pairStart)),
                                                       FailureReason(pairInputs, outPath)));
        } else {
            pairOk = MakePipPair(backPath, forePath, outPath, prefix, stageStart, bw, bh, fw, fh,
                                 BatchForeRow, BatchBackRow, ChRnd->isChecked(), BlurBack);
        }
        if (pairOk)
            NoteOutputMade(outPath);
        lastForeThisRound = lastForeThisRound || BatchForeRow == foreCount;
        KeepRowFailuresShown();
        // 10. The hourly restart; the new copy makes this pair again.
        if (RestartAfterHour(runStart, {outPath}))
            return false;
        // 11.
        bool more = true;
        if (ownVisible(CmdStop)) {
            bool newRound = false;
            more = cursor.advance(&newRound);
            BatchForeRow = cursor.foreRow();
            BatchBackRow = cursor.backRow();
            if (jobMode == 1) {
                CurBackRow = BatchBackRow;
                BlurBack = ChBlur->isChecked();
            }
            if (newRound) {
                lastForeThisRound = false;
                BlurBack = ChBlur->isChecked();
                // (A row that failed keeps its failure.)
                for (int r = 1; r < MSFF->rows(); ++r)
                    if (!RowFailedInBatch(MSFF, r))
                        MSFF->setTextMatrix(r, 6, QString());
                selectRow(MSFF, 1);
                MSFF->setTopRow(1);
            }
        }
        // 12, 13.
        pumpEvents();
        sweepWorkFolder(WorkDir, outDir, ListedFiles());
        if (!more)
            break;
        // 14.
        if (!ChBat->isChecked() || StopRequested || !ownVisible(CmdStop))
            break;
        if (!MSFB->textMatrix(backCount, 6).isEmpty() && lastForeThisRound &&
            !MSFF->textMatrix(foreCount, 6).isEmpty())
            break;
        // 15. A background is given up only for a pair that came out right.
        if (jobMode == 1 && ChDelBack->isChecked() && pairOk)
            QFile::remove(pairBackFile);
    }

    if (jobMode == 1 && ChDelBack->isChecked()) {
        MSFB->clearRows();
        if (pairOk)
            QFile::remove(pairBackFile);
    }
    return true;
}
