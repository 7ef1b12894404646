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
        // 1, 2. A resumed run starts at the saved row (brought into range:
        // the lists may have changed).
        if (RebootMe) {
            f = qBound(1, CurForeRow, foreCount);
            RebootMe = false;
        }
        CurForeRow = f;
        BatchDoneCount = 0;
        // 3, 4.
        MSFF->showRow(f, 10);
        const QString foreName = MSFF->textMatrix(f, 0);
        const QString tnumText = TNum->text();
        const int perForeground = outputsPerForeground(tnumText);
        if (perForeground > 1)
            folders::makePath(foregroundOutputFolder(outDir, foreName, perForeground));
        // The outputs of this row so far: a restarted copy makes them again.
        QStringList rowOutputs;
        for (int n = 1; n <= perForeground; ++n) {
            // 5.1-5.3.
            ++BatchDoneCount;
            ++total;
            MSFF->showRow(f, 10);
            const int fgW = int(num::leadingNumber(MSFF->textMatrix(f, 3)));
            const int fgH = int(num::leadingNumber(MSFF->textMatrix(f, 4)));
            if ((ChPicBack->isChecked() || jobMode == 4 || jobMode == 5) && backCount >= 1) {
                int back = randomBackRow(backCount, rng::uniform());
                if (jobMode == 5)
                    back = qMin(f, backCount);
                MSFB->showRow(back, 0);
                CurBackRow = back;
            }
            // 5.4-5.7.
            stageStart = QDateTime::currentDateTime();
            const QString prefix = foregroundCaptionPrefix(tagText(), total, n, tnumText, f, foreCount);
            // Two foregrounds of one base name (a.mp4, a.mov) never write
            // over each other's outputs.
            const QString outPath =
                FreeOutputPath(foregroundOutputPath(outDir, foreName, perForeground, n, video));
            bool firstOutput = n == 1;
            QVariant result;
            if (PicBackMix(false, true, MSFF->rowPath(f), outPath, firstOutput, fgW, fgH, f, prefix, result))
                NoteOutputMade(outPath);
            rowOutputs << outPath;
            // 5.8-5.10.
            if (RestartAfterHour(runStart, rowOutputs))
                return false;
            pumpEvents();
            if (StopRequested || !batchRunning())
                break;
        }
        // 6.
        if (StopRequested || !batchRunning() || !ChBat->isChecked())
            break;
    }
    return true;
}
