// The pair composer: lays one foreground video over one background (a video
// or a still picture) through a short chain of tool runs, and judges the
// pair by the output file it leaves.
#include "app/fpub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTime>

#include <cstdio>

#include "batch/pair_commands.h"
#include "batch/pair_loop.h"
#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "platform/numbers.h"
#include "platform/own_files.h"
#include "toolrun/failure_reason.h"
#include "toolrun/field_rules.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"
#include "toolrun/partial_output.h"
#include "toolrun/short_step.h"

using namespace batch;

namespace {

double rnd()
{
    return QRandomGenerator::global()->generateDouble();
}

// Replaces `target` by `source` in one step: a rename where both lie on one
// file system, else a copy next to the target that is renamed over it.
bool replaceFile(const QString &source, const QString &target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (ownfiles::copyInto(source, target) != 0)
        return false;
    QFile::remove(source);
    return true;
}

} // namespace

void FPub::ReadColourOptions(batch::ColourOptions &co) const
{
    // Only a number within the box's limits goes into the filter graph,
    // whatever text the box holds.
    const auto checked = [](const QLineEdit *box) {
        return fields::checkStored(box->objectName(), box->text()).text;
    };
    co.adjust = ChAdjust->isChecked();
    co.sharpen = ChSharpen->isChecked();
    co.contrast = ChContrast->isChecked();
    co.contrastText = checked(TContrast);
    co.saturation = ChSaturation->isChecked();
    co.saturationText = checked(TSaturation);
    co.balance = ChColorBalance->isChecked();
    co.dark = ChDark->isChecked();
    co.darkValue = num::leadingNumber(checked(TDark));
    co.mean = ChMean->isChecked();
    co.meanValue = num::leadingNumber(checked(TMean));
    co.bright = ChBrigh->isChecked();
    co.brightValue = num::leadingNumber(checked(TBright));
}

bool FPub::MakePipPair(const QString &backPath, const QString &forePath, const QString &outPath,
                       const QString &captionPrefix, const QDateTime &stageStart, int backWidth,
                       int backHeight, int foreWidth, int foreHeight, int foreRow, int backRow,
                       bool randomMode, bool &blurBack)
{
    // 1. Start.
    Timer1->stop();
    const QDateTime pairStart = QDateTime::currentDateTime();
    ItemStart = pairStart;
    CurForeRow = foreRow;
    CurBackRow = backRow;
    MSFF->showRow(foreRow, 10);
    MSFB->showRow(backRow, 10);
    CurOutFile = partialout::partPath(outPath);
    Stb->setPanelText(5, pairPanelText(MSFF->textMatrix(foreRow, 0), MSFB->textMatrix(backRow, 0)));

    PairAttempt a;
    a.backPath = backPath;
    a.forePath = forePath;
    a.outPath = outPath;
    a.captionPrefix = captionPrefix;
    a.stageStart = stageStart;
    a.pairStart = pairStart;
    a.backWidth = backWidth;
    a.backHeight = backHeight;
    a.foreWidth = foreWidth;
    a.foreHeight = foreHeight;
    a.foreRow = foreRow;
    a.backRow = backRow;
    a.randomMode = randomMode;
    a.hardware = HardwarePathInUse();

    const bool blurBackAtStart = blurBack;
    bool hardwareStepFailed = false;
    if (MakePipPairAttempt(a, blurBack, hardwareStepFailed))
        return true;
    // A machine whose graphics card or driver is gone fails every hardware
    // encode: the pair is made again in software, and so is the rest of the
    // batch.
    if (!a.hardware || !hardwareStepFailed || StopRequested || !batchRunning())
        return false;
    FallBackToSoftware();
    blurBack = blurBackAtStart;
    a.hardware = false;
    return MakePipPairAttempt(a, blurBack, hardwareStepFailed);
}

bool FPub::MakePipPairAttempt(const PairAttempt &pa, bool &blurBack, bool &hardwareStepFailed)
{
    hardwareStepFailed = false;
    // Every step up to the verdict works on the output's hidden name; only
    // a good pair renames it to its own.
    const QString outPath = partialout::partPath(pa.outPath);
    const QString &captionPrefix = pa.captionPrefix;
    const QDateTime &stageStart = pa.stageStart;
    const QDateTime &pairStart = pa.pairStart;
    const int backWidth = pa.backWidth, backHeight = pa.backHeight;
    const int foreWidth = pa.foreWidth, foreHeight = pa.foreHeight;
    const int foreRow = pa.foreRow, backRow = pa.backRow;
    const bool randomMode = pa.randomMode;
    const bool hardware = pa.hardware;

    Timer1->stop();
    CurOutFile = outPath;
    const bool blurOn = ChBlur->isChecked();
    QString blur;
    if (blurOn && blurBack) {
        const double r1 = rnd(), r2 = rnd();
        blur = blurFilter(CmbBlurs->currentText(), randomMode, r1, r2);
    }
    // Where the upper bound is not in use the size set is the size made.
    const double foreShare = num::leadingNumber(fields::checkStored(TFSize->objectName(), TFSize->text()).text);
    const double share = pairSizeShare(foreShare, ownEnabled(TSize2),
                                       num::leadingNumber(TSize2->text()), rnd());

    const QString work = WorkDir;
    auto stopped = [this] { return StopRequested || !batchRunning(); };
    auto setCell = [](FlexGrid *g, int row, const QString &text) {
        if (row >= 1 && row < g->rows())
            g->setTextMatrix(row, 6, text);
    };
    // A failure says why; a stopped pair says that it was stopped. The
    // reason is found before anything of the pair is removed: a disk
    // filled by the pair's own output or work files is full only until
    // they go.
    ToolOutputTail.clear();
    // The end of the pair's latest tool run: a failed one fails the pair
    // at once, so a failure never meets the end of an earlier step.
    ToolRunEnd lastRun;
    auto reasoned = [&](const QString &text) {
        if (stopped())
            return failreason::withReason(text, failreason::kStoppedReason);
        return failreason::withReason(text, FailureReason({RowInput(MSFF, foreRow), RowInput(MSFB, backRow)},
                                                          pa.outPath, ToolOutputTail, false, &lastRun));
    };
    auto shown = [&](const QString &text) {
        Timer1->stop();
        setWindowTitle(captionPrefix + ElapsedText(stageStart));
        setCell(MSFF, foreRow, text);
        return false;
    };
    auto fail = [&](const QString &text) { return shown(reasoned(text)); };
    // A pair that does not end in a good output leaves none behind: a
    // failed or cut-short file is not a result. Nothing is ever written
    // under the output's own name before the verdict, so a file of that
    // name (an earlier run's result) stays when the pair stops or fails.
    auto failOutput = [&] {
        const QString text = reasoned(pairFailedText(ElapsedText(pairStart)));
        partialout::drop(outPath);
        return shown(text);
    };

    // 2. Opacity.
    const int opacityValue = int(num::leadingNumber(CmbTouM->currentText()));
    const bool chromaKey = ChKouTu->isChecked();
    const QString opacity =
        opacityPiece(opacityValue, chromaKey, opacityAlpha(opacityValue, randomMode, rnd()));

    // 3. Colour pieces.
    ColourOptions co;
    ReadColourOptions(co);
    const ColourPieces colours =
        colourPieces(co, randomMode, QTime(0, 0).secsTo(QTime::currentTime()));

    QString fore = pa.forePath;
    QString back = pa.backPath;
    const MediaProbe foreProbe = probeMedia(fore);

    // 4. Colour pre-pass.
    if (co.adjust) {
        const QString colorMp4 = workFile(work, kColorMp4);
        CurOutFile = colorMp4;
        QFile::remove(colorMp4);
        QString cmd = colourPrePassCommand(fore, colours, work, foreProbe.audioFormats);
        FinishCmdLine(cmd, false, false);
        cmd = ThreadsArg + cmd;
        JobStatusText = QStringLiteral("前景颜色调整预处理中...");
        const ToolRunEnd run = RunToolJob(work, cmd, colorMp4, QStringLiteral("前景颜色调整预处理中"),
                                          QStringLiteral("RorIredi.exe"), pairStart, captionPrefix, MSFF, 6,
                                          foreRow, 0, false);
        lastRun = run;
        if (verdict::videoOutputGood(colorMp4, run))
            fore = colorMp4;
        else
            return fail(kPrePassFailed);
    }

    // 5. Foreground duration.
    const double foreDuration = num::leadingNumber(MSFF->textMatrix(foreRow, 5));
    const QString durationText = num::shortest(foreDuration);

    // 6. Random cover frame.
    const QString coverPng = workFile(work, kCoverPng);
    bool haveCover = false;
    if (ChRndCover->isChecked()) {
        const bool forBase = ChForBase->isChecked();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QFile::remove(coverPng);
            const double start = coverStartTime(foreDuration, rnd());
            ShortStepWait wait;
            wait.limitMs = 3000;
            const ShortStepEnd grab = runShortStep(work, QStringLiteral("RorIredi.exe"),
                                                   coverFrameCommand(start, fore, forBase, foreWidth, foreHeight,
                                                                     backWidth, backHeight, work),
                                                   wait);
            if (verdict::pictureOutputGood(coverPng, forBase ? foreWidth : backWidth,
                                           forBase ? foreHeight : backHeight, grab)) {
                haveCover = true;
                break;
            }
            if (StopRequested)
                break;
            if (attempt == 3)
                return fail(kPrePassFailed);
        }
    }

    // 7. Overlay size and position.
    const OverlaySize size = overlaySize(backWidth, foreWidth, foreHeight, share);
    TmpWidth = size.width;
    TmpHeight = size.height;
    int x = 0, y = 0;
    GetPosXY(x, y, CmbPos->currentIndex(),
                             int(num::leadingNumber(MSFB->textMatrix(backRow, 3))),
                             int(num::leadingNumber(MSFB->textMatrix(backRow, 4))), size.width,
                             size.height, num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));

    const QString encoder = hardware ? hardwareEncoderText(CmbSpeed->currentIndex()) : QString();
    const QString tool = pairToolName(hardware);
    const bool backIsVideo = num::leadingNumber(MSFB->textMatrix(backRow, 5)) != 0;

    // The tool reads a phone photo as it is stored, on its side, cannot
    // loop a GIF and reads a name holding "%" as a numbered series: such a
    // still is given as a copy made for this pair (the sweep after the pair
    // takes it away).
    if (!backIsVideo) {
        const pictureio::FullDiskWatch fullWrites;
        const QString still = pictureio::stillForTool(back, workFile(work, kBackCopyPng));
        if (still.isEmpty()) {
            // No tool ran for this step, so no tool's words explain it: an
            // input gone or changed, the upright copy's write that met a full
            // disk, else the still itself (a header claiming more pixels than
            // the reader takes or than its bytes hold, a file no reader
            // takes).
            if (stopped())
                return fail(kPrePassFailed);
            const QString fullFolder = fullWrites.folder();
            QString why = FailureReason({RowInput(MSFF, foreRow), RowInput(MSFB, backRow)}, pa.outPath, QString(),
                                        !fullFolder.isEmpty());
            if (why.isEmpty() && !fullFolder.isEmpty() &&
                fullFolder == QDir::cleanPath(QFileInfo(work).absoluteFilePath()))
                why = QStringLiteral("工作目录空间已满");
            if (why.isEmpty())
                why = failreason::pictureReason(back);
            return shown(failreason::withReason(kPrePassFailed, why));
        }
        back = still;
    }

    // 8. Background trim. A trim that gives no video fails the pair here:
    // the overlay could only fail after it.
    if (backIsVideo && !stopped()) {
        const QString sizeB = workFile(work, kSizeBMp4);
        CurOutFile = sizeB;
        QFile::remove(sizeB);
        back = MSFB->rowPath(backRow);
        QString trimBlur;
        if (blurOn) {
            blurBack = false;
            trimBlur = blur;
        }
        // A background with pixels that are not square is laid out at its
        // shown size (the size the list holds): it is made so here.
        QString cmd = backgroundTrimCommand(back, MSFF->textMatrix(foreRow, 5), trimBlur, work, QString(),
                                            squarePixelsFilter(probeMedia(back), backWidth, backHeight));
        FinishCmdLine(cmd, false, hardware);
        if (hardware)
            cmd = encoderForLibx264(cmd, encoder);
        JobStatusText = QStringLiteral("背景预处理中...");
        cmd = ThreadsArg + cmd;
        const ToolRunEnd run = RunToolJob(work, cmd, sizeB, QStringLiteral("背景预处理中"), tool, pairStart,
                                          captionPrefix, MSFB, 6, backRow, 0, false);
        lastRun = run;
        if (!stopped() && !verdict::videoOutputGood(sizeB, run)) {
            setCell(MSFB, backRow, reasoned(kPrePassFailed));
            hardwareStepFailed = hardware;
            return failOutput();
        }
        setCell(MSFB, backRow, kTrimDone);
        back = sizeB;
    }

    // 9. Blur pass of a still background the batch has not blurred.
    if (blurOn && blurBack && !stopped()) {
        const QString blurMp4 = workFile(work, kBlurMp4);
        CurOutFile = blurMp4;
        QFile::remove(blurMp4);
        QString cmd = blurPassCommand(back, blur, backWidth, backHeight, work);
        FinishCmdLine(cmd, false, hardware);
        if (hardware)
            cmd = encoderAfterEachY(cmd, encoder);
        JobStatusText = QStringLiteral("背景虚化预处理中...");
        cmd = ThreadsArg + cmd;
        const ToolRunEnd run = RunToolJob(work, cmd, blurMp4, QStringLiteral("背景虚化预处理中"), tool,
                                          pairStart, captionPrefix, MSFB, 6, backRow, 0, false);
        lastRun = run;
        blurBack = false;
        if (!stopped() && !verdict::videoOutputGood(blurMp4, run)) {
            hardwareStepFailed = hardware;
            return failOutput();
        }
        back = blurMp4;
    }

    // 10-12. The overlay command.
    OverlayInputs in;
    in.backPath = back;
    in.forePath = fore;
    in.outPath = outPath;
    in.crfArg = CrfArg;
    in.opacity = opacity;
    in.x = x;
    in.y = y;
    in.width = size.width;
    in.height = size.height;
    in.foreHasAudio = fore == pa.forePath ? probeHasAudio(foreProbe) : mediaHasAudio(fore);
    // The colour pre-pass keeps the pixels' shape: the foreground's own
    // probe tells.
    in.foreSquarePixels = foreProbe.squarePixels();
    // A still is read as a picture looped for the pair's duration in every
    // form: read once it gives a single frame, a JPEG none at all.
    in.stillLoop = !backIsVideo && back != workFile(work, kBlurMp4);
    in.foreDurationText = durationText;
    in.moving = CmbPos->currentIndex() == 9;
    in.period = movementPeriod(num::leadingNumber(CmbMove->currentText()));
    if (chromaKey && !stopped()) {
        in.chromaKey = true;
        in.similarity = keySimilarityText(num::leadingNumber(CmbKoutu->currentText()));
        in.blend = keyBlendText(qBound(0.0, num::leadingNumber(TTouM->text()), 10.0));
        in.keyColour = namedKeyColour(CmbColorKT->currentText());
        if (in.keyColour.isEmpty()) {
            // The automatic key colour: the corner pixel of the frame at 1 s.
            // A tool that hangs must not hold the batch: 30 s at most.
            const QString colorJpg = workFile(work, kColorJpg);
            QFile::remove(colorJpg);
            ShortStepWait wait;
            wait.limitMs = 30000;
            runShortStep(work, QStringLiteral("RorIredi.exe"), keyFrameCommand(fore, work), wait);
            quint8 bytes[4] = {0, 0, 0, 0};
            int image = 0;
            if (LoadImageFromFile(colorJpg, image, 0))
                GetPixelColor(image, 1, 1, bytes);
            DisposeImage(image);
            in.keyColour = keyColourFromBytes(bytes[0], bytes[1], bytes[2]);
        }
    }
    QString cmd = overlayCommand(in);

    // 13. Overlay encode.
    CurOutFile = outPath;
    ToolRunEnd overlayRun;
    if (!stopped()) {
        FinishCmdLine(cmd, false, hardware);
        if (hardware)
            cmd = encoderAfterEachY(cmd, encoder);
        cmd = overlayEncodePrefix(ThreadsArg, durationText) + cmd;
        overlayRun = RunToolJob(work, cmd, outPath, QStringLiteral("画中画生成中"), tool, pairStart,
                                captionPrefix, MSFF, 6, foreRow, 0, false);
        lastRun = overlayRun;
    }

    // The overlay is judged before anything else touches its output: a run
    // cut short by a stop, or an output without a picture, is a failure.
    if (stopped())
        return failOutput();
    if (!verdict::videoOutputGood(outPath, overlayRun) || num::fileMegabytes(outPath) == QStringLiteral("0")) {
        hardwareStepFailed = hardware;
        return failOutput();
    }

    // 14. Cover attach, only onto a good output. It is written in the work
    // folder and replaces the output only when it is a good video, so the
    // output is never lost to a failed attach.
    bool replaced = false;
    if (ChRndCover->isChecked() && haveCover && QFileInfo(coverPng).size() > 0) {
        const QString attached = workFile(work, kCoverAttachMp4);
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done && !StopRequested; ++attempt) {
            QFile::remove(attached);
            JobStatusText = kCoverStage;
            ShortStepWait wait;
            wait.limitMs = 6000;
            wait.stopRequested = [this] { return StopRequested; };
            wait.tick = [&] {
                setWindowTitle(captionPrefix + ElapsedText(stageStart));
                setCell(MSFF, foreRow,
                        coverProgressText(num::fileMegabytes(outPath), ElapsedText(pairStart)));
            };
            const ShortStepEnd attach = runShortStep(work, QStringLiteral("RorIredi64.exe"),
                                                     coverAttachCommand(ThreadsArg, outPath, coverPng, attached),
                                                     wait);
            if (!StopRequested && verdict::videoOutputGood(attached, attach))
                done = replaceFile(attached, outPath);
        }
        QFile::remove(attached);
        setWindowTitle(captionPrefix + ElapsedText(stageStart));
        if (done)
            setCell(MSFF, foreRow, coverDoneText(num::fileMegabytes(outPath), ElapsedText(pairStart)));
        replaced = done;
    }

    // 15. Verdict.
    Timer1->stop();
    const QString mb = num::fileMegabytes(outPath);
    setWindowTitle(captionPrefix + ElapsedText(stageStart));
    // A replaced output is judged again (its run, the attach, was judged
    // with it); an untouched one was judged above.
    if (mb == QStringLiteral("0") || (replaced && !verdict::videoFileGood(outPath)))
        return failOutput();
    if (!partialout::commit(outPath, pa.outPath))
        return failOutput();
    setCell(MSFF, foreRow, pairOkText(mb, ElapsedText(pairStart)));
    return true;
}
