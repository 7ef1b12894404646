// The loop of job modes 2, 4 and 5: every foreground row gets TNum outputs
// (videos in mode 2, pictures in modes 4 and 5), each made by the
// picture-background compositor; the program restarts itself after an
// hour and a restarted copy makes the interrupted foreground's outputs
// again.
#include "app/fpub.h"

#include <QVariant>

#include "batch/foreground_loop.h"
#include "batch/pair_loop.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "toolrun/media_list_rules.h"

using namespace batch;

bool FPub::PerForegroundLoop(int jobMode, const QString &outDir, const QDateTime &runStart,
                             QDateTime &stageStart)
{
    BatchForeRow = 1;
    BatchBackRow = 1;
    stageStart = QDateTime::currentDateTime();
    StopRequested = false;

    const int foreCount = MSFF->rows() - 1;
    const int backCount = MSFB->rows() - 1;
    const bool video = jobMode == 2;
    int total = 0;
    for (int f = 1; f <= foreCount; ++f) {
        // A resumed run starts at the saved row (brought into range:
        // the lists may have changed).
        if (RebootMe) {
            f = qBound(1, CurForeRow, foreCount);
            RebootMe = false;
        }
        CurForeRow = f;
        BatchDoneCount = 0;
        // The row in view; its outputs get a folder of their own when there
        // are several.
        MSFF->showRow(f, 10);
        const QString foreName = MSFF->textMatrix(f, 0);
        const QString tnumText = TNum->text();
        const int perForeground = outputsPerForeground(tnumText);
        // A row whose cells were damaged (a resume list is a file like any
        // other) is not tried, and no folder is made for it: it fails and
        // says why.
        const QString rowFault = medialist::rowProblem(MSFF->rowCells(f), true);
        if (!rowFault.isEmpty()) {
            MSFF->setTextMatrix(f, 6, medialist::rowProblemText(pairFailedText(ElapsedText(QDateTime::currentDateTime())),
                                                               rowFault));
            pumpEvents();
            if (StopRequested || !batchRunning() || !ChBat->isChecked())
                break;
            continue;
        }
        if (perForeground > 1)
            folders::makePath(foregroundOutputFolder(outDir, foreName, perForeground));
        // The outputs of this row so far: a restarted copy makes them again.
        QStringList rowOutputs;
        for (int n = 1; n <= perForeground; ++n) {
            ++BatchDoneCount;
            ++total;
            MSFF->showRow(f, 10);
            const int fgW = int(num::leadingNumber(MSFF->textMatrix(f, 3)));
            const int fgH = int(num::leadingNumber(MSFF->textMatrix(f, 4)));
            // A background row in view (the compositor draws the one it
            // takes).
            if ((ChPicBack->isChecked() || jobMode == 4 || jobMode == 5) && backCount >= 1) {
                int back = randomBackRow(backCount, rng::uniform());
                if (jobMode == 5)
                    back = qMin(f, backCount);
                MSFB->showRow(back, 0);
                CurBackRow = back;
            }
            // (The batch's stage start stays where the loop set it: the
            // finish summary times the whole batch, not the last output.)
            const QString prefix = foregroundCaptionPrefix(tagText(), total, n, tnumText, f, foreCount);
            BatchCaptionPrefix = prefix;
            // Two foregrounds of one base name (a.mp4, a.mov) never write
            // over each other's outputs.
            const QString outPath =
                FreeOutputPath(foregroundOutputPath(outDir, foreName, perForeground, n, video));
            bool firstOutput = n == 1;
            QVariant result;
            if (!outputInFolder(outDir, outPath, perForeground > 1)) {
                MSFF->setTextMatrix(f, 6, medialist::rowProblemText(pairFailedText(ElapsedText(QDateTime::currentDateTime())),
                                                                   kOutputOutsideFolder));
            } else if (PicBackMix(false, true, MSFF->rowPath(f), outPath, firstOutput, fgW, fgH, f, prefix, result))
                NoteOutputMade(outPath);
            KeepRowFailuresShown();
            rowOutputs << outPath;
            if (RestartAfterHour(runStart, rowOutputs))
                return false;
            pumpEvents();
            if (StopRequested || !batchRunning())
                break;
        }
        // Without "批量" only the first foreground's outputs are made.
        if (StopRequested || !batchRunning() || !ChBat->isChecked())
            break;
    }
    return true;
}
