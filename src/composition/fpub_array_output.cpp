// The common frame of an output of job modes 6 and 7: the sources are
// chosen from the foreground list (in list order or at random), their sizes
// and durations give the target size and length, and the output is handed
// to the composer of the mode. Also the judgement of a finished output and
// the preview picture of these modes.
#include "app/fpub.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include "batch/pair_loop.h"
#include "composition/picture_background.h"
#include "composition/tiling.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "toolrun/derived_args.h"
#include "toolrun/media_probe.h"
#include "toolrun/failure_reason.h"
#include "toolrun/output_verdict.h"
#include "toolrun/partial_output.h"
#include "toolrun/short_step.h"

namespace {

int comboNumber(const QComboBox *c)
{
    return int(num::leadingNumber(c->currentText()));
}

// How long the preview's frame grab may take.
constexpr int kFrameGrabLimitMs = 20000;

} // namespace

QString FPub::TilingOutputName(qint64 k) const
{
    const bool picture = CmbMatch->currentIndex() == 7 && !ChPicsToV->isChecked();
    return tiling::outputName(TCoupleName->text(), k, picture);
}

bool FPub::TilingHalted(const tiling::Output &o) const
{
    return !o.preview && (StopRequested || !batchRunning());
}

FlexGrid *FPub::TilingProgressRows(const tiling::Output &o) const
{
    return o.preview ? nullptr : MSFF;
}

void FPub::TilingStatus(bool preview, int panel, const QString &text)
{
    if (!preview)
        Stb->setPanelText(panel, text);
}

bool FPub::JudgeTilingOutput(const tiling::Output &o, int row, const ToolRunEnd &run)
{
    return judgeTiling(o, row, run.started, false, 0, 0, &run);
}

bool FPub::JudgeTilingOutput(const tiling::Output &o, int row, bool written, bool picture, int width,
                             int height)
{
    return judgeTiling(o, row, written, picture, width, height, nullptr);
}

bool FPub::judgeTiling(const tiling::Output &o, int row, bool written, bool picture, int width, int height,
                       const ToolRunEnd *run)
{
    // A batch's output takes its name only once it has passed; a video
    // only with the end of the run that wrote it.
    const bool good = written && !TilingHalted(o) &&
                      (picture ? verdict::pictureOutputGood(o.writePath, width, height)
                               : run && verdict::videoOutputGood(o.writePath, *run)) &&
                      (o.preview || partialout::commit(o.writePath, o.outPath));
    if (!good) {
        // The row says why (a stopped batch: that it was stopped), found
        // before the hidden file goes: a disk it filled is full only until
        // then.
        QString text = batch::pairFailedText(ElapsedText(o.start));
        if (!o.preview && TilingHalted(o)) {
            text = failreason::withReason(text, failreason::kStoppedReason);
        } else if (!o.preview) {
            QList<failreason::Input> inputs;
            // A picture skipped as unreadable did not fail the output.
            for (const tiling::Source &s : o.sources)
                if (!TilingUnreadableRows.contains(s.row))
                    inputs << RowInput(MSFF, s.row);
            text = failreason::withReason(text, FailureReason(inputs, o.outPath, ToolOutputTail, false, run));
        }
        // Whatever a stopped or failed step left under the output's hidden
        // name is no result.
        if (!o.preview)
            partialout::drop(o.writePath);
        else if (written)
            QFile::remove(o.writePath);
        if (!o.preview && row >= 1 && row < MSFF->rows())
            MSFF->setTextMatrix(row, 6, text);
        return false;
    }
    if (!o.preview)
        NoteOutputMade(o.outPath);
    return true;
}

void FPub::NoteUnreadablePicture(int row)
{
    TilingUnreadableRows.insert(row);
}

bool FPub::BuildArrayOutput(const QDateTime &jobStart, qint64 k, const QString &prefix, bool preview,
                            int &subCursor, QStringList &subLines, int subCount)
{
    Q_UNUSED(jobStart);
    const int jobMode = CmbMatch->currentIndex();
    const int rows = comboNumber(CmbRows);
    const int cols = comboNumber(CmbCols);
    const int n = rows * cols;
    if (!isVisible() || (jobMode != 6 && jobMode != 7) || rows < 1 || cols < 1)
        return false;
    const bool pictures = jobMode == 7;
    const bool toVideo = pictures && ChPicsToV->isChecked();
    // The preview clip is about to be made again under the same name.
    if (preview && toVideo && wmp) {
        wmp->stop();
        wmp->setSource(QUrl());
    }

    // The fixed target size. The picture modes take the size the box shows
    // (the array's canvas, the video's frame); the picture video keeps it
    // as the window's output size. The video modes take the output size
    // derived when it was chosen, or the box's when there is none yet.
    QSize fixed(VWid, VHeight);
    if (pictures || (CmbSize->currentIndex() == 0 && VWid == 0)) {
        const derived::Size s = derived::readOutSize(CmbOutSize->currentText());
        fixed = QSize(s.w, s.h);
        if (toVideo || !pictures) {
            VWid = s.w;
            VHeight = s.h;
        }
    }

    TilingFailure.clear();
    ToolOutputTail.clear();
    const QString choosing = pictures ? QStringLiteral("状态：图片源抽取中...") : QStringLiteral("状态：视频源抽取中...");
    TilingStatus(preview, 5, choosing + u'0' + u'/' + QString::number(n));

    tiling::Output o;
    o.k = k;
    o.preview = preview;
    o.prefix = prefix;
    o.rows = rows;
    o.cols = cols;
    o.start = QDateTime::currentDateTime();

    const int listLength = MSFF->rows() - 1;
    QList<int> chosen;
    if (ChOrder->isChecked()) {
        chosen = tiling::rowsInOrder(k, n, listLength);
    } else {
        // Without reuse a list shorter than the tiling gives no output
        // (drawing could never end); the window stays alive between draws
        // and a stop ends the choice.
        chosen = tiling::rowsAtRandom(n, listLength, ChSame->isChecked(), rng::uniform, [&] {
            pumpEvents();
            return !TilingHalted(o);
        });
    }
    if (chosen.isEmpty()) {
        TilingFailure = ChOrder->isChecked() ? tiling::tooFewInOrderText(listLength, n)
                                             : tiling::tooFewFilesText(listLength, n);
        return false;
    }

    tiling::TargetSize target(CmbSize->currentIndex(), fixed, pictures);
    tiling::Durations durations;
    for (int i = 0; i < chosen.size(); ++i) {
        const int row = chosen[i];
        MSFF->showRow(row, 5);
        tiling::Source s;
        s.row = row;
        s.path = MSFF->rowPath(row);
        s.width = int(num::leadingNumber(MSFF->textMatrix(row, 3)));
        s.height = int(num::leadingNumber(MSFF->textMatrix(row, 4)));
        s.duration = num::leadingNumber(MSFF->textMatrix(row, 5));
        // A clip with non-square pixels takes its place, and counts in the
        // target size, at the size it is shown at, whatever size its row
        // was listed with (a list saved by an older version says the
        // stored one).
        if (!pictures) {
            const MediaProbe probe = probeMedia(s.path);
            s.squareFilter = squarePixelsFilter(probe);
            if (!s.squareFilter.isEmpty()) {
                s.width = probe.width;
                s.height = probe.height;
            }
        }
        durations.add(s.duration);
        target.add(s.width, s.height);
        o.sources << s;
        TilingStatus(preview, 5, choosing + QString::number(i + 1) + u'/' + QString::number(n));
    }
    o.target = target.size();
    o.D = tiling::lengthText(CmbLen->currentIndex(), num::leadingNumber(TLeng->text()), durations, preview);
    o.lengthLimit = tiling::lengthSeconds(CmbLen->currentIndex(), num::leadingNumber(TLeng->text()), durations, preview);
    if (preview)
        o.outPath = WorkDir + (pictures && !toVideo ? QStringLiteral("/Pre.jpg") : QStringLiteral("/Pre.mp4"));
    else
        o.outPath = FreeOutputPath(LOutDir->text() + u'/' + TilingOutputName(k));
    o.writePath = preview ? o.outPath : partialout::partPath(o.outPath);
    if (!preview) {
        // Sources listed from the output folder may carry the output's name
        // (earlier outputs tiled again): the output is given up rather than
        // written over one of them.
        QStringList inputs{WorkDir};
        for (const tiling::Source &s : o.sources)
            inputs << s.path;
        // The name box is free text: whatever it holds, the output stays
        // in the output folder.
        if (batch::pairPathsRefused(o.outPath, inputs, ListedFiles())
            || !batch::outputInFolder(LOutDir->text(), o.outPath))
            return JudgeTilingOutput(o, 1, false, pictures && !toVideo);
    }

    if (!pictures) {
        // A source that is gone, empty, unreadable or no regular file (a
        // named pipe would hold the tool in its open() for ever) fails the
        // output at once, and its own row says why.
        for (const tiling::Source &s : o.sources) {
            const QString unusable = failreason::inputUnusable(s.path);
            if (unusable.isEmpty())
                continue;
            if (!preview && s.row != 1)
                MSFF->setTextMatrix(s.row, 6,
                                    failreason::withReason(batch::pairFailedText(ElapsedText(o.start)), unusable));
            return JudgeTilingOutput(o, 1, false);
        }
        TilingStatus(preview, 5, QStringLiteral("状态：已抽取视频源预处理中..."));
        return ChConcat->isChecked() ? MakeJoin(o) : MakeMosaic(o);
    }
    return toVideo ? MakePictureVideo(o, subCursor, subLines, subCount) : MakePictureArray(o);
}

void FPub::ShowTilingPreview(const QString &source, QSize size)
{
    PreviewAreaW = Frame3->width() - 10;
    PreviewAreaH = Frame3->height() - 30;
    const QSize shown = picback::fitToArea(size.width(), size.height(), PreviewAreaW, PreviewAreaH);
    if (shown.isEmpty())
        return;
    const QString picture = WorkDir + QStringLiteral("/Pre.jpg");
    if (source.endsWith(QStringLiteral(".mp4"))) {
        // The first frame of the preview clip; the grab is awaited.
        QFile::remove(picture);
        ShortStepWait wait;
        wait.limitMs = kFrameGrabLimitMs;
        if (!runShortStep(WorkDir, QStringLiteral("RorIredi.exe"),
                          tiling::previewFrameCommand(source, shown.width(), shown.height(), picture), wait)
                 .clean())
            return;
    } else if (!ZoomPic(source, picture, shown.width(), shown.height())) {
        return;
    }
    // A preview that made nothing leaves the previous picture on screen.
    const QImage img = pictureio::readPicture(picture);
    if (!img.isNull())
        ShowPreviewPicture(img);
}
