// The picture-background compositor of job modes 2, 4 and 5: a canvas of a
// background picture or a plain colour with the captions printed on it;
// modes 4 and 5 lay the foreground picture into it and keep it as a JPEG,
// mode 2 lays the foreground video between the caption bands. The preview
// of these modes is the same work without an output.
#include "app/fpub.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScopeGuard>

#include "app/back_color.h"
#include "app/options_common.h"
#include "batch/pair_commands.h"
#include "batch/pair_loop.h"
#include "composition/picture_background.h"
#include "imaging/blend_modes.h"
#include "imaging/picture_composer.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "platform/ui_services.h"
#include "toolrun/command_finish.h"
#include "toolrun/failure_reason.h"
#include "toolrun/media_probe.h"
#include "toolrun/media_list_rules.h"
#include "toolrun/output_verdict.h"
#include "toolrun/partial_output.h"
#include "toolrun/short_step.h"

using namespace picback;

namespace {

// The frame grab may take this long before it is given up.
constexpr int kFrameGrabLimitMs = 30000;

int cellNumber(const FlexGrid *g, int row, int col)
{
    return int(num::roundEven(num::leadingNumber(g->textMatrix(row, col))));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `target` replaced by a copy of `source` in one step (a copy cannot take
// an existing name, and a rerun must not keep an old picture).
bool replaceWithCopy(const QString &source, const QString &target)
{
    const QByteArray bytes = fileBytes(source);
    return !bytes.isEmpty() && pictureio::writeFileAtomically(target, bytes) == pictureio::WriteResult::Ok;
}

} // namespace

bool FPub::PicBackMix(bool autoPreview, bool batchMode, const QString &fgPath, const QString &outPath,
                      bool &rebuildBack, int fgW, int fgH, int row, const QString &prefix,
                      QVariant &result)
{
    Q_UNUSED(autoPreview);
    result = QVariant();
    const QDateTime start = QDateTime::currentDateTime();
    PreviewRow = batchMode ? row : MSFF->row();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Whatever way the call ends, the label and the foreground preview
    // go and the pointer comes back.
    const auto atEnd = qScopeGuard([this] {
        LZimu->hide();
        PFor->hide();
        SetPointerDefault();
    });
    DrawCaptionLines();

    const int mode = opt::jobMode(*this);
    if (mode != 2 && mode != 4 && mode != 5)
        return false;
    const QString work = WorkDir;
    const auto file = [&work](const QString &name) { return batch::workFile(work, name); };
    const QString backBmp = file(kBackBmp);
    const QString canvasBmp = file(kCanvasBmp);
    const QString preJpg = file(kPreJpg);
    const QString pre2Jpg = file(kPre2Jpg);
    const int foreRow = PreviewRow;
    const QString fore = fgPath.isEmpty() ? MSFF->rowPath(foreRow) : fgPath;
    if (batchMode)
        setWindowTitle(prefix + ElapsedText(BatchStart));

    // The output is written under its hidden name and renamed to its own
    // only after its verdict. One that failed, or was cut short, is no
    // result: it goes, and the row says so.
    const QString partPath = partialout::partPath(outPath);
    const auto stopped = [this, batchMode] { return batchMode && (StopRequested || !batchRunning()); };
    // The background row drawn for this output (none yet: 0).
    int backRow = 0;
    // The output's write met a full disk.
    bool noSpace = false;
    // Why a listed picture is not read (no reader takes it, its header
    // claims too many pixels or more than its bytes hold), with its name:
    // the reason when nothing else explains the failure.
    QString unreadablePicture;
    // A picture written to the work folder on the way (the scaled
    // foreground, the blended background) fails only as "not written": a
    // full disk shows in the writes that met one meanwhile.
    const pictureio::FullDiskWatch fullWrites;
    ToolOutputTail.clear();
    // The end of the latest tool run of this output, for a tool that died
    // without a word.
    ToolRunEnd lastRun;
    // The row says why, found before the output's hidden file goes (a disk
    // it filled is full only until then); a stopped output says that it
    // was stopped, but the one a full disk's question cancelled names the
    // disk.
    const auto fail = [&] {
        if (batchMode) {
            QString text = batch::pairFailedText(ElapsedText(start));
            if (!stopped() || noSpace) {
                const QString fullFolder = fullWrites.folder();
                const bool workFull = !fullFolder.isEmpty() &&
                                      fullFolder == QDir::cleanPath(QFileInfo(work).absoluteFilePath());
                QString reason = FailureReason({RowInput(MSFF, foreRow), RowInput(MSFB, backRow)}, outPath,
                                               ToolOutputTail, noSpace || !fullFolder.isEmpty(), &lastRun);
                if (reason.isEmpty() && workFull)
                    reason = QStringLiteral("工作目录空间已满");
                if (reason.isEmpty())
                    reason = unreadablePicture;
                text = failreason::withReason(text, reason);
            } else {
                text = failreason::withReason(text, failreason::kStoppedReason);
            }
            partialout::drop(partPath);
            if (row >= 1 && row < MSFF->rows())
                MSFF->setTextMatrix(row, 6, text);
        }
        return false;
    };

    // The canvas of job mode 2: the video and its caption bands. A video
    // whose pixels are not square is laid on it at its shown size, the
    // size the list holds.
    int W = 0, H = 0;
    QString foreSquare;
    if (mode == 2) {
        // (A foreground that is no regular file is never probed: a named
        // pipe would hold the probe; the checks below fail it.)
        if (failreason::inputUnusable(fore).isEmpty())
            foreSquare = squarePixelsFilter(probeMedia(fore), fgW, fgH);
        const QSize s = videoCanvas(fgW, fgH, ChTopTxt->isChecked(), ChBtmTxt->isChecked(),
                                    num::leadingNumber(TTopSize->text()),
                                    num::leadingNumber(TBtmSize->text()));
        W = s.width();
        H = s.height();
    }

    // The background picture: drawn at random (mode 5: the
    // foreground's own row) in the batch, the list's current row in the
    // preview.
    const bool pictureBack = mode != 2 || ChPicBack->isChecked();
    QString backPath;
    if (pictureBack) {
        if (batchMode) {
            TmpPos = drawnBackRow(MSFB->rows(), rng::uniform());
            if (mode == 5)
                TmpPos = orderedBackRow(CurForeRow, MSFB->rows());
            if (TmpPos >= 1)
                MSFB->showRow(TmpPos, 5);
        }
        backRow = MSFB->row();
        if (backRow < 1)
            return fail();
        backPath = MSFB->rowPath(backRow);
    }

    if (batchMode) {
        // An output that would take the name of a listed file (the
        // foreground itself when the output folder is the input folder)
        // would overwrite the user's file.
        if (batch::pairPathsRefused(outPath, {fore, backPath, work}, ListedFiles()))
            return fail();
        // A background row whose cells were damaged (a resume list is a
        // file like any other) cannot be tried: the output fails and says so.
        const QString backProblem =
            pictureBack ? medialist::rowProblem(MSFB->rowCells(backRow), true) : QString();
        if (!backProblem.isEmpty()) {
            fail();
            if (row >= 1 && row < MSFF->rows())
                MSFF->setTextMatrix(row, 6, medialist::rowProblemText(MSFF->textMatrix(row, 6),
                                                                      QStringLiteral("背景") + backProblem));
            return false;
        }
        // An input that is gone, empty, unreadable or no regular file (a
        // named pipe would hold every reader of it) fails at once. So does a
        // video of job mode 2 changed since it was listed: its canvas is
        // made for the size its row holds.
        if (!failreason::firstUnusable({RowInput(MSFF, foreRow), RowInput(MSFB, backRow)}).isEmpty() ||
            (mode == 2 && !failreason::firstChangedOrUnusable({RowInput(MSFF, foreRow)}).isEmpty()))
            return fail();
        // "-t 0" would loop the canvas without end.
        if (mode == 2 && !(num::leadingNumber(MSFF->textMatrix(row, 5)) > 0))
            return fail();
    }

    // Mode 2 picture background, stretched to the canvas, with its effect.
    if (mode == 2 && pictureBack) {
        QFile::remove(backBmp);
        BackIsColourCanvas = false;
        const int effect = CmbEffect->currentIndex();
        if (effect > 0) {
            int image = 0;
            if (LoadImageFromFile(backPath, image, 0)) {
                applyEffect(image, effect, int(num::leadingNumber(CmbBlurs->currentText())));
                if (ResampleImage(image, W, H, 1))
                    SaveImageToBmpFile(image, backBmp, 0, 0, -1);
            }
            DisposeImage(image);
        } else {
            ZoomPic(backPath, backBmp, W, H);
        }
        if (!verdict::pictureOutputGood(backBmp, W, H)) {
            unreadablePicture = failreason::pictureReason(backPath);
            return fail();
        }
    }

    // Modes 4 and 5: the background's size, the foreground picture
    // scaled into its box and laid in.
    if (mode == 4 || mode == 5) {
        W = cellNumber(MSFB, backRow, 3);
        H = cellNumber(MSFB, backRow, 4);
        const int fw = cellNumber(MSFF, foreRow, 3);
        const int fh = cellNumber(MSFF, foreRow, 4);
        const QSize box = foregroundBox(fw, fh, W, H);
        CurFileExt = fore.right(3);
        QString forePicture;
        QFile::remove(file(kForPng));
        QFile::remove(file(kForBmp));
        // A picture with transparency keeps it, whatever its name says (a
        // GIF with a clear colour, a TIFF or WebP with alpha): its clear
        // parts show the background, as a PNG's do.
        if (isPngName(fore) || pictureio::readPicture(fore).hasAlphaChannel()) {
            // No overlay file: the composer deletes its overlays, and the
            // scaled picture needs none.
            forePicture = file(kForPng);
            ComposePicture(forePicture, 0, 0, QString(), 0, 0, QString(), fore, fw, fh, 1, box.width(),
                           box.height(), nullptr, fw, fh, fw, fh);
        } else {
            forePicture = file(kForBmp);
            ZoomPic(fore, forePicture, box.width(), box.height());
        }
        if (!verdict::pictureOutputGood(forePicture, box.width(), box.height())) {
            unreadablePicture = failreason::pictureReason(fore);
            return fail();
        }
        int Px = 0, Py = 0;
        GetPosXY(Px, Py, CmbPos->currentIndex(), W, H, box.width(), box.height(),
                 num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));
        QFile::remove(backBmp);
        BackIsColourCanvas = false;
        const Mix mix = mixChoice(CmbMix->currentIndex(), num::leadingNumber(TTouM->text()));
        if (mix.overlay)
            PicsOverLayer(backPath, forePicture, backBmp, Px, Py, mix.a, mix.b);
        else
            BlendPictureFile(backPath, forePicture, Px, Py, backBmp, mix.blendMode, false, 90, 300,
                             mix.opacity, true, true, true);
        if (!verdict::pictureOutputGood(backBmp, W, H)) {
            unreadablePicture = failreason::pictureReason(backPath);
            return fail();
        }
        if (!batchMode) {
            QFile::remove(pre2Jpg);
            BmpToJpg(backBmp, pre2Jpg, 88, 0);
        }
    }

    // Mode 2 colour canvas: painted afresh for the first output of a
    // foreground, with random colours, or when there is none to reuse.
    if (mode == 2 && !pictureBack) {
        if (rebuildBack || ChRnd->isChecked() || !BackIsColourCanvas || !QFileInfo::exists(backBmp)) {
            if (ChRnd->isChecked()) {
                const double r1 = rng::uniform(), r2 = rng::uniform(), r3 = rng::uniform();
                const RandomColours c = randomColours(r1, r2, r3);
                setBackColor(PBackColor, c.canvas);
                setBackColor(CmdColorTop, c.captions);
                setBackColor(CmdColorBtm, c.captions);
            }
            QFile::remove(backBmp);
            BackIsColourCanvas = false;
            if (W > 0 && H > 0) {
                QImage colour(W, H, QImage::Format_RGB32);
                colour.fill(backColor(PBackColor));
                PColor->setPixmap(QPixmap::fromImage(colour));
                BackIsColourCanvas =
                    pictureio::savePicture(colour, backBmp, pictureio::Bmp, 0) == pictureio::WriteResult::Ok;
            }
        } else {
            ZoomPic(backBmp, backBmp, W, H);
        }
        if (!verdict::pictureOutputGood(backBmp, W, H))
            return fail();
    }

    // The captions printed on the canvas.
    PCanvas->setPixmap(QPixmap::fromImage(pictureio::readPicture(backBmp)));
    const int Tb = PaintCaptions(fgH, mode == 2 ? 0 : H);
    QFile::remove(canvasBmp);
    pictureio::savePicture(PCanvas->pixmap().toImage(), canvasBmp, pictureio::Bmp, 0);
    if (!verdict::pictureOutputGood(canvasBmp, W, H))
        return fail();

    // Mode 2: the foreground's frame at 1 s (none from a clip shorter
    // than that: the still then shows the canvas alone).
    const QString frameBmp = file(kForBmp);
    bool frameGrabbed = false;
    if (mode == 2) {
        QFile::remove(frameBmp);
        ShortStepWait wait;
        wait.limitMs = kFrameGrabLimitMs;
        wait.stopRequested = [this] { return StopRequested; };
        frameGrabbed =
            runShortStep(work, QStringLiteral("RorIredi.exe"), frameGrabCommand(fore, work, foreSquare), wait).clean();
        if (stopped())
            return fail();
    }

    // The still: the canvas with the foreground's frame in mode 2 (a frame
    // a failed grab left is none).
    QFile::remove(preJpg);
    if (mode == 2 && frameGrabbed && QFileInfo(frameBmp).size() > 0)
        PicsOverLayer(canvasBmp, frameBmp, preJpg, 0, Tb, 0, 100);
    else
        BmpToJpg(canvasBmp, preJpg, 98, 0);
    const bool haveStill = verdict::pictureOutputGood(preJpg, W, H);
    if (!haveStill && mode != 2)
        return fail();
    if (mode == 2 && !batchMode && haveStill)
        replaceWithCopy(preJpg, pre2Jpg);

    // The preview's size.
    const QSize shown = fitToArea(W, H, Frame3->width() - 10, Frame3->height() - 30);

    // Modes 4 and 5: the picture is the output.
    bool good = false;
    if ((mode == 4 || mode == 5) && batchMode) {
        const QByteArray bytes = fileBytes(preJpg);
        pictureio::WriteResult written = pictureio::WriteResult::Failed;
        while (!bytes.isEmpty()) {
            written = pictureio::writeFileAtomically(partPath, bytes);
            if (written != pictureio::WriteResult::DiskFull)
                break;
            noSpace = true;
            const MsgResult answer = msgBox(diskFullText(outPath), MsgButtons::RetryCancel, MsgIcon::Exclamation);
            MsgAnswer = int(answer);
            if (answer != MsgResult::Retry) {
                StopRequested = true;
                break;
            }
        }
        if (written != pictureio::WriteResult::Ok || !verdict::pictureOutputGood(partPath, W, H) ||
            !partialout::commit(partPath, outPath))
            return fail();
        MSFF->setTextMatrix(row, 6, batch::pairOkText(num::fileMegabytes(outPath), ElapsedText(start)));
        good = true;
    }

    // The preview pictures, shrunk to the preview area.
    if (haveStill) {
        ZoomPic(preJpg, preJpg, shown.width(), shown.height());
        if (!batchMode) {
            if (mode == 2)
                replaceWithCopy(preJpg, pre2Jpg);
            else
                ZoomPic(pre2Jpg, pre2Jpg, shown.width(), shown.height());
        }
        ShowPreviewPicture(pictureio::readPicture(preJpg));
    }

    // Mode 2: the video over the canvas. A hardware encode that fails is
    // made again in software, and so is the rest of the batch.
    if (mode == 2 && batchMode) {
        ItemStart = start;
        CurOutFile = partPath;
        const auto encode = [&](bool hardware) {
            VideoInputs in;
            in.canvasPath = canvasBmp;
            in.forePath = fore;
            in.outPath = partPath;
            in.durationText = num::shortest(num::leadingNumber(MSFF->textMatrix(row, 5)));
            in.Tb = Tb;
            in.crfArg = CrfArg;
            in.squarePixels = foreSquare;
            if (hardware) {
                in.decoderOptions = cmdfinish::decoderOptions(CmbSpeed->currentIndex());
                in.reencode = CmbSpeed->currentIndex() != 0;
            }
            QString cmd = videoCommand(in);
            // The hardware options are in their place already: the finish
            // only tidies.
            FinishCmdLine(cmd, false, false);
            cmd = ThreadsArg + cmd;
            const ToolRunEnd run = RunToolJob(work, cmd, partPath, stageText(BatchDoneCount, TNum->text()),
                                              batch::pairToolName(hardware), start, prefix, MSFF, 6, row, 0, false);
            lastRun = run;
            return !stopped() && verdict::videoOutputGood(partPath, run);
        };
        if (stopped())
            return fail();
        const bool hardware = HardwarePathInUse();
        good = encode(hardware);
        if (!good && hardware && !stopped()) {
            FallBackToSoftware();
            good = encode(false);
        }
        if (!good || !partialout::commit(partPath, outPath))
            return fail();
    }
    return good;
}
