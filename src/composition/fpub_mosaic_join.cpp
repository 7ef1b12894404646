// Job mode 6: the chosen videos tiled into one picture (the mosaic) or
// played one after another (the join).
#include "app/fpub.h"

#include <QFile>

#include "batch/pair_loop.h"
#include "composition/tiling.h"
#include "toolrun/failure_reason.h"
#include "toolrun/concat_list.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"
#include "toolrun/video_format.h"

bool FPub::MakeMosaic(const tiling::Output &o)
{
    QList<QSize> sizes;
    QStringList paths, squareFilters;
    double longest = 0;
    for (const tiling::Source &s : o.sources) {
        sizes << QSize(s.width, s.height);
        squareFilters << s.squareFilter;
        paths << s.path;
        longest = qMax(longest, s.duration);
    }
    const tiling::MosaicLayout layout = tiling::mosaicLayout(sizes, o.cols, ChCenter->isChecked());
    const QString graph = tiling::mosaicGraph(layout, squareFilters);

    CurForeRow = 1;
    ItemStart = QDateTime::currentDateTime();
    CurOutFile = o.writePath;
    // After a stop nothing new starts, and an older file of the output's
    // name stays as it is.
    if (TilingHalted(o))
        return JudgeTilingOutput(o, 1, false);
    ToolRunEnd run;
    const auto mosaic = [&](bool hardware) {
        QString cmd = tiling::mosaicCommand(paths, o.D, graph, CrfArg, o.writePath);
        FinishCmdLine(cmd, false, hardware);
        cmd = ThreadsArg + cmd;
        run = RunToolJob(WorkDir, cmd, o.writePath, QStringLiteral("视频多路拼合中"), QStringLiteral("RorIredi.exe"),
                         ItemStart, o.prefix, TilingProgressRows(o), 6, 1, longest, true);
        return verdict::videoOutputGood(o.writePath, run);
    };
    // A hardware decoder that cannot read the first source (no such card
    // here, or a clip it does not take) fails the mosaic: it is made again
    // in software, and so is the rest of the batch.
    const bool hardware = HardwarePathInUse();
    if (!mosaic(hardware) && hardware && !TilingHalted(o)) {
        FallBackToSoftware();
        mosaic(false);
    }
    if (!JudgeTilingOutput(o, 1, run)) {
        // A source the tool could take no picture from fails every mosaic
        // it is drawn into: its own row says so, or the user would be left
        // guessing which of the listed files it was.
        if (!TilingHalted(o))
            for (const tiling::Source &s : o.sources) {
                const MediaProbe probe = probeMedia(s.path);
                if (probe.videoStreams == 0 && probe.width <= 0)
                    MSFF->setTextMatrix(s.row, 6, tiling::unreadableVideoText(s.path));
            }
        return false;
    }
    if (o.preview)
        ShowTilingPreview(o.outPath, layout.canvas);
    return true;
}

bool FPub::MakeJoin(const tiling::Output &o)
{
    const int W = vformat::evenSide(o.target.width());
    const int H = vformat::evenSide(o.target.height());
    const int n = int(o.sources.size());
    QStringList pieces;
    for (int e = 0; e < n; ++e) {
        const tiling::Source &s = o.sources[e];
        ItemStart = QDateTime::currentDateTime();
        CurForeRow = s.row;
        MSFF->showRow(s.row, 5);
        const QString piece = WorkDir + u'/' + QString::number(e) + QStringLiteral(".mp4");
        CurOutFile = piece;
        if (TilingHalted(o))
            return JudgeTilingOutput(o, 1, false);
        // Every piece's sound lasts exactly as long as its pictures (a
        // piece without sound gets silence): the joined sound then stays in
        // step with the pictures of every later piece.
        const MediaProbe probe = probeMedia(s.path);
        const bool hasAudio = probeHasAudio(probe);
        const double seconds =
            tiling::joinPieceSeconds(probe.videoDuration > 0 ? probe.videoDuration : s.duration, o.lengthLimit);
        // Every piece has square pixels: the join takes the first piece's
        // pixel shape for all of them.
        const QString pad = tiling::joinPictureFilters(s.squareFilter, s.width, s.height, W, H);
        ToolRunEnd pieceRun;
        const auto makePiece = [&](bool hardware) {
            QString cmd = tiling::joinPieceCommand(o.D, s.path, hasAudio, pad, W, H, seconds, CrfArg, piece);
            FinishCmdLine(cmd, false, hardware);
            cmd = ThreadsArg + cmd;
            pieceRun = RunToolJob(WorkDir, cmd, piece,
                                  QStringLiteral("视频串联预处理中") + QString::number(e + 1) + u'/' + QString::number(n),
                                  QStringLiteral("RorIredi.exe"), o.start, o.prefix, MSFF, 6, 1, s.duration, true);
            return verdict::videoOutputGood(piece, pieceRun);
        };
        // A piece the hardware decoder cannot read is made again in
        // software, and so is the rest of the batch.
        const bool hardware = HardwarePathInUse();
        if (!makePiece(hardware) && hardware && !TilingHalted(o)) {
            FallBackToSoftware();
            makePiece(false);
        }
        // A join with a piece missing cannot be right: the output fails
        // here instead of after the join, and the source whose piece could
        // not be made says so on its own row.
        if (!verdict::videoOutputGood(piece, pieceRun)) {
            // Its reason is found while the piece still fills the disk.
            const QString text = failreason::withReason(
                batch::pairFailedText(ElapsedText(ItemStart)),
                FailureReason({RowInput(MSFF, s.row)}, o.outPath, pieceRun.lastOutput, false, &pieceRun));
            QFile::remove(piece);
            if (!TilingHalted(o) && s.row != 1)
                MSFF->setTextMatrix(s.row, 6, text);
            // The output's own row says why too, down to how the piece's
            // run ended when it left no word.
            return judgeTiling(o, 1, false, false, 0, 0, &pieceRun);
        }
        pieces << piece;
    }

    const QString list = WorkDir + QStringLiteral("/List.txt");
    if (!concatlist::write(list, pieces) || TilingHalted(o))
        return JudgeTilingOutput(o, 1, false);
    ItemStart = QDateTime::currentDateTime();
    CurOutFile = o.writePath;
    const ToolRunEnd run =
        RunToolJob(WorkDir, tiling::joinCommand(list, Is64BitOS, o.writePath), o.writePath,
                   QStringLiteral("视频串联中"), QStringLiteral("RorIredi.exe"), ItemStart, o.prefix, MSFF, 6, 1, 0, true);
    return JudgeTilingOutput(o, 1, run);
}
