// The still preview of the pair modes (0, 1, 3), the blend series (8) and
// mode 9: what a pair of the current rows will look like, made from a
// frame of each through short tool steps in the work folder, or, when only
// the foreground's size or place changed, re-placed without the tool.
#include "app/fpub.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTime>

#include "batch/pair_commands.h"
#include "batch/pair_loop.h"
#include "composition/still_preview.h"
#include "imaging/blend_modes.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "imaging/picture_opacity.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "platform/ui_services.h"
#include "toolrun/video_format.h"

namespace {

// A size cell read as a whole number; false when the cell holds none (the
// row is then left out as unreadable).
bool sizeCell(const FlexGrid *g, int row, int col, int &value)
{
    if (g->isEmptyList() || row < 1 || row >= g->rows())
        return false;
    const auto v = num::strictNumber(g->textMatrix(row, col));
    if (!v || *v <= 0)
        return false;
    value = int(num::roundEven(*v));
    return value > 0;
}

} // namespace

void FPub::StillPreview()
{
    const int mode = CmbMatch->currentIndex();
    const double share = num::leadingNumber(TFSize->text()) / 100;
    const bool foreRows = !MSFF->isEmptyList(), backRows = !MSFB->isEmptyList();
    // The controls are held only while the tool works and the window
    // handles events meanwhile: the size and place boxes press the preview
    // on every key, and a box whose frame is disabled loses the keyboard
    // focus (and is checked as left) in the middle of the typing. The focus
    // that disabling moved goes back when the controls are enabled again,
    // unless the user has put it somewhere else meanwhile.
    PreviewHold hold;
    const auto holdControls = [&] { hold = HoldPreviewControls(); };
    const auto enableControls = [&] { ReleasePreviewControls(hold); };
    const auto endSteps = [&] {
        SetPointerDefault();
        enableControls();
        PFor->setVisible((foreRows || !backRows) && mode != 8);
    };

    if (!foreRows && !backRows) {
        if (isVisible())
            beep();
        endSteps();
        return;
    }

    // Only the foreground's size or place changed: the unscaled still kept
    // in PBackup is scaled and moved again. The pressing handler puts the
    // pointer back.
    if (AutoPreview) {
        // A foreground shown without a size (no background to size it by)
        // has no aspect to keep: it stays as it is.
        if (PFor->width() <= 0 || PFor->height() <= 0) {
            enableControls();
            return;
        }
        if (tagOf(CmbPos).isEmpty()) {
            const auto size = preview::rescaledForeground(PBack->width(), share, PFor->width(), PFor->height());
            PreviewAspect = double(PFor->width()) / double(PFor->height());
            PFor->resize(*size);
            PFor->clear();
        }
        const QRect inner = PBack->contentsRect();
        GetPosXY(PosX, PosY, CmbPos->currentIndex(), inner.width(), inner.height(), PFor->width(),
                 PFor->height(), num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));
        const QPixmap kept = PBackup->pixmap();
        if (!kept.isNull() && !PFor->size().isEmpty())
            PFor->setPixmap(kept.scaled(PFor->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        PFor->move(PosX, PosY);
        enableControls();
        return;
    }

    holdControls();
    const QString work = WorkDir;
    const auto file = [&work](const QString &name) { return batch::workFile(work, name); };
    const bool reencode = CmbSpeed->currentIndex() != 0;
    const auto finished = [&](QString cmd) { return FinishCmdLine(cmd, reencode, false); };

    // Nothing an earlier preview or batch left can pass for this one's
    // stills; the lists' own files and the tool stay.
    batch::sweepWorkFolder(work, LOutDir->text(), ListedFiles(), preview::sweepRemovesName,
                           preview::kSweepNames);

    // The foreground.
    const int foreRow = MSFF->dataRow();
    QString fg = foreRows ? MSFF->rowPath(foreRow) : QString();
    const bool randomMode = ChRnd->isChecked();

    // The opacity. The blend series has an opacity of its own: an
    // opacity choice left from another mode does not apply to it.
    const int n = mode == 8 ? 0 : int(num::roundEven(num::leadingNumber(CmbTouM->currentText())));
    const double alphaFactor = batch::opacityAlpha(n, randomMode, randomMode && n != 0 ? rng::uniform() : 0);
    const QString alpha = preview::alphaPiece(n, alphaFactor);

    // The colour pieces.
    batch::ColourOptions colour;
    ReadColourOptions(colour);
    batch::ColourPieces pieces =
        preview::stillColourPieces(colour, randomMode, QTime(0, 0).secsTo(QTime::currentTime()));
    const bool plain = (n == 0 && !colour.adjust) || mode == 8;

    // With an opacity the colours go into a clip of their own first, so
    // the composite mixes the coloured foreground.
    if (n != 0 && foreRows) {
        RunPreviewStep(ThreadsArg + finished(preview::colourClipCommand(fg, pieces, work)));
        pieces = {};
        fg = file(batch::kColorMp4);
    }

    // The background still fills at most the preview area.
    PBack->resize(PreviewAreaW, PreviewAreaH);

    // The background's size in the preview area.
    const int backRow = MSFB->dataRow();
    int cellW = 0, cellH = 0;
    const bool backRead = sizeCell(MSFB, backRow, 3, cellW) && sizeCell(MSFB, backRow, 4, cellH);
    preview::StillSize bgSize;
    if (backRead) {
        bgSize = preview::backgroundStill(cellW, cellH, PreviewAreaW, PreviewAreaH);
        PreviewAspect = bgSize.aspect;
        int foreW = 0;
        if (ChForBase->isChecked() && sizeCell(MSFF, foreRow, 3, foreW)) {
            bgSize = preview::backgroundFromForeground(bgSize, foreW, share, PreviewAreaW, PreviewAreaH);
            PreviewAspect = bgSize.aspect;
        }
    }
    int bgW = bgSize.width, bgH = bgSize.height;
    const bool blurOn = ChBlur->isChecked();
    const QString blurs = CmbBlurs->currentText();
    QString bg = backRead ? MSFB->rowPath(backRow) : QString();

    // The background still: a picture is only resized.
    const bool stillBack = num::leadingNumber(MSFB->textMatrix(backRow, 5)) == 0;
    if (bg.isEmpty() || !QFileInfo(bg).isFile()) {
        bg.clear();
    } else {
        const QString backJpg = file(preview::kBackJpg);
        if (stillBack)
            ZoomPic(bg, backJpg, bgW, bgH);
        else
            RunPreviewStep(preview::backgroundStillCommand(bg, blurOn, blurs, bgW, bgH, work));
        ShowPreviewPicture(pictureio::readPicture(backJpg));
    }

    // The foreground's size.
    int fw = 0, fh = 0;
    if (sizeCell(MSFF, foreRow, 3, fw) && sizeCell(MSFF, foreRow, 4, fh)) {
        const preview::StillSize fgSize = preview::foregroundStill(bgW, bgH, share, fw, fh);
        PreviewAspect = fgSize.aspect;
        TmpWidth = fgSize.width;
        TmpHeight = fgSize.height;
        const bool sized = TmpWidth > 0 && TmpHeight > 0;

        // The step that makes the foreground's still: a frame at its size,
        // or (with an opacity or colours) the foreground mixed over a short
        // background clip by the tool, from which its place is cut out.
        QString stillCommand, filter;
        if (plain) {
            stillCommand = preview::foregroundStillCommand(fg, TmpWidth, TmpHeight, work);
        } else {
            const QRect inner = PBack->contentsRect();
            GetPosXY(PosX, PosY, CmbPos->currentIndex(), inner.width(), inner.height(), TmpWidth, TmpHeight,
                     num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));
            bgW = vformat::evenSide(bgW);
            bgH = vformat::evenSide(bgH);
            TmpWidth = vformat::evenSide(TmpWidth);
            TmpHeight = vformat::evenSide(TmpHeight);
            // The tool reads a phone photo as it is stored, on its side,
            // and cannot loop a GIF: such a still is given as a copy, which
            // goes once it is read.
            const QString bgForTool = stillBack ? pictureio::stillForTool(bg, file(preview::kBackCopyPng)) : bg;
            if (!bgForTool.isEmpty())
                RunPreviewStep(preview::backgroundClipCommand(bgForTool, blurOn, blurs, bgW, bgH, work, stillBack));
            if (bgForTool != bg)
                QFile::remove(bgForTool);
            RunPreviewStep(preview::foregroundClipCommand(fg, work));
            fg = file(preview::kForForMp4);
            QFile::remove(file(preview::kMyForMp4));
            filter = preview::compositeFilter(TmpWidth, TmpHeight, pieces, alpha, PosX, PosY);
            stillCommand = ThreadsArg + finished(preview::compositeCommand(fg, filter, work));
        }

        // The foreground's still.
        const QString forJpg = file(preview::kForJpg);
        // In mode 8 a picture with clear or translucent parts is blended,
        // and later made semi-transparent, from a copy that keeps them (a
        // JPEG has no alpha); the JPEG is made all the same.
        QString forStill = forJpg;
        if (!QFileInfo(fg).isFile()) {
            PFor->hide();
        } else {
            if (mode == 8) {
                ZoomPic(fg, forJpg, TmpWidth, TmpHeight);
                if (hasSeeThroughPixel(pictureio::readPicture(fg))) {
                    forStill = file(preview::kForPng);
                    ZoomPic(fg, forStill, TmpWidth, TmpHeight);
                }
            } else if (sized)
                RunPreviewStep(stillCommand);
            const QString myFor = file(preview::kMyForMp4);
            if (!plain && !QFileInfo::exists(myFor)) {
                const QString for2 = file(preview::kFor2Mp4);
                QFile::remove(for2);
                QFile::copy(file(preview::kForMp4), for2);
                RunPreviewStep(finished(preview::secondCompositeCommand(fg, filter, work)));
            }
            if (mode == 8) {
                // Blended as the blend series blends: the picture's opacity
                // is TMixTouM (0 the frame unchanged, 100 the full blend).
                GetPosXY(PosX, PosY, CmbPos->currentIndex(), bgW, bgH, TmpWidth, TmpHeight,
                         num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));
                const int opacity = qBound(0, int(num::roundEven(qBound(0.0, num::leadingNumber(TMixTouM->text()), 100.0))), 100);
                const QString backJpg = file(preview::kBackJpg);
                BlendPictureFile(backJpg, forStill, PosX, PosY, backJpg, CmbMixEffect->currentIndex() - 1, false,
                                 90, 300, opacity, true, true, true);
            }
            if (!plain && sized)
                RunPreviewStep(preview::cropCommand(TmpWidth, TmpHeight, PosX, PosY, work));
            const QImage still = pictureio::readPicture(forStill);
            if (!still.isNull()) {
                const QPixmap pixmap = QPixmap::fromImage(still);
                PFor->setPixmap(pixmap);
                PFor->resize(still.size());
                PBackup->setPixmap(pixmap);
            }
            const QRect inner = PBack->contentsRect();
            GetPosXY(PosX, PosY, CmbPos->currentIndex(), inner.width(), inner.height(), TmpWidth, TmpHeight,
                     num::leadingNumber(TPX->text()), num::leadingNumber(TPy->text()));
            PFor->move(PosX, PosY);
            PFor->show();
            if (mode == 8) {
                PFor->hide();
                ShowPreviewPicture(pictureio::readPicture(file(preview::kBackJpg)));
            }
        }
        CmdPre->setEnabled(true);
    }

    // Whatever came out, the window is usable again.
    endSteps();
}
