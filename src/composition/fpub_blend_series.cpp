// One output of the blend series made in the window's own process: the
// shared job, with the picture's row as its status, the stop button and
// the window's tool run.
#include "app/fpub.h"

#include "composition/blend_series.h"
#include "platform/numbers.h"
#include "toolrun/failure_reason.h"
#include "toolrun/partial_output.h"
#include "toolrun/progress_parse.h"

void FPub::BlendPictureIntoVideo(const QString &mainPath, const QString &picturePath, const QString &outPath,
                                 int videoWidth, int videoHeight, double duration, int pictureRow,
                                 const QDateTime &start, int opacity, const QString &pictureType,
                                 int frameCount, int frameRate, bool &result)
{
    Q_UNUSED(videoWidth);
    Q_UNUSED(videoHeight);
    Q_UNUSED(pictureType);
    using namespace blendseries;
    result = false;
    // The job writes the output's hidden name; the output takes its own
    // name once the job has judged it good.
    const QString partPath = partialout::partPath(outPath);
    ItemStart = QDateTime::currentDateTime();
    CurOutFile = partPath;
    CurForeRow = pictureRow;
    CurBackRow = MSFB->row();
    ChAcurrate->setChecked(true);

    Job job;
    job.mainVideo = mainPath;
    // The picture handed over is the one blended, whatever its name.
    job.picture = picturePath;
    job.output = partPath;
    job.srcDir = WorkDir + QStringLiteral("/Src");
    job.imagesDir = slotImagesDir(WorkDir, 0);
    job.aviFile = slotAviFile(WorkDir, 0);
    job.workDir = WorkDir;
    job.audioFile = WorkDir + QStringLiteral("/Audio.mp3");
    job.duration = duration;
    job.frameCount = frameCount;
    job.frameRate = frameRate;
    job.opacity = opacity;
    job.mode = CmbMixEffect->currentIndex() - 1;
    job.startSeconds = num::leadingNumber(TStart->text());
    job.endSeconds = num::leadingNumber(TEnd->text());
    job.quality = CmbMixComp->currentText();
    job.threadsArg = ThreadsArg;
    job.start = start;

    // Every failure the job says carries its reason, found by the step
    // that failed while its files still take their room.
    JobHooks hooks;
    hooks.status = [this, pictureRow](const QString &text) { MSFF->setTextMatrix(pictureRow, 6, text); };
    hooks.stopRequested = [this] {
        pumpEvents();
        return StopRequested;
    };
    hooks.runTool = [&](const QString &command) {
        Timer1->start();
        JobStatusText = kEncodeStage + QStringLiteral("...");
        CurOutFile = partPath;
        const ToolRunEnd run = RunToolJob(WorkDir, command, partPath, kEncodeStage, QStringLiteral("RorIredi.exe"),
                                          start, windowTitle(), MSFF, 6, pictureRow, 0, false);
        Timer1->stop();
        return run;
    };
    hooks.encoded = [&] {
        // The caption carries the batch's elapsed time after every output.
        setWindowTitle(progress::batchCaption(tagText(), BatchDoneCount, CurBackRow, MSFB->rows() - 1, pictureRow,
                                              MSFF->rows() - 1, ElapsedText(BatchStart)));
    };
    result = makeOutput(job, hooks) == JobEnd::Ok;
    if (result && !partialout::commit(partPath, outPath)) {
        result = false;
        const QString why = FailureReason({}, outPath);
        MSFF->setTextMatrix(pictureRow, 6,
                            failreason::withReason(kFailed, why.isEmpty() ? kOutputNotSaved : why));
    }
    if (!result)
        partialout::drop(partPath);
}
