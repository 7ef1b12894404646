// The previews of a single option: the chroma key, as a short keyed clip
// played on the player's tab, and the picture opacity of the blend series,
// as the foreground picture made semi-transparent.
#include "app/fpub.h"

#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPixmap>
#include <QUrl>

#include "batch/pair_commands.h"
#include "composition/still_preview.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "imaging/picture_opacity.h"
#include "platform/numbers.h"
#include "platform/ui_services.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"

namespace {

// The player's tab.
constexpr int kPlayerTab = 8;
// How long past its own length a clip may play before the wait ends.
constexpr int kPlaySlackMs = 5000;

} // namespace

void FPub::CmdKoutuPre_Click()
{
    if (MSFF->isEmptyList()) {
        msgBox(QStringLiteral("请先添加前景视频！"), MsgButtons::Ok, MsgIcon::Critical);
        CmdAddFor->setFocus();
        return;
    }
    if (MSFB->isEmptyList()) {
        msgBox(QStringLiteral("请先添加背景视频！"), MsgButtons::Ok, MsgIcon::Critical);
        CmdAddBack->setFocus();
        return;
    }
    CmdKoutuPre->setEnabled(false);
    SSTab1->setEnabled(false);

    const QString work = WorkDir;
    const auto file = [&work](const QString &name) { return batch::workFile(work, name); };
    // The key as the pair composer gives it; a blend above 1 is no blend
    // the tool takes.
    const QString similarity = batch::keySimilarityText(num::leadingNumber(CmbKoutu->currentText()));
    const QString blend = batch::keyBlendText(qBound(0.0, num::leadingNumber(TTouM->text()), 10.0));
    const int foreRow = MSFF->dataRow();
    const int backRow = MSFB->dataRow();
    const QString bg = MSFB->rowPath(backRow);
    const QString fg = MSFF->rowPath(foreRow);
    const QString clip = work + QStringLiteral("/For.") + MSFF->textMatrix(foreRow, 1);

    // The first seconds of the foreground.
    QFile::remove(clip);
    RunPreviewStep(preview::keyCutCommand(fg, clip));

    // The key colour: named, or the corner pixel of the foreground's frame
    // at 1 s.
    QString colour = batch::namedKeyColour(CmbColorKT->currentText());
    if (colour.isEmpty()) {
        const QString colorJpg = file(batch::kColorJpg);
        QFile::remove(colorJpg);
        RunPreviewStep(batch::keyFrameCommand(fg, work));
        quint8 bytes[4] = {0, 0, 0, 0};
        int image = 0;
        if (LoadImageFromFile(colorJpg, image, 0))
            GetPixelColor(image, 1, 1, bytes);
        DisposeImage(image);
        colour = batch::keyColourFromBytes(bytes[0], bytes[1], bytes[2]);
    }

    // The keyed clip. Only a clip this press made is played: one an
    // earlier preview or batch left under the name goes first.
    const QString tmp = file(preview::kTmpMp4);
    if (wmp) {
        wmp->stop();
        wmp->setSource(QUrl());
    }
    QFile::remove(tmp);
    // The tool reads a phone photo as it is stored, on its side, and
    // cannot loop a GIF: such a still is given as a copy, which goes once
    // it is read.
    const bool stillBack = num::leadingNumber(MSFB->textMatrix(backRow, 5)) == 0;
    const QString bgForTool = stillBack ? pictureio::stillForTool(bg, file(preview::kBackCopyPng)) : bg;
    if (!bgForTool.isEmpty())
        RunPreviewStep(preview::keyCompositeCommand(bgForTool, clip, colour, similarity, blend, work, stillBack,
                                                    squarePixelsFilter(probeMedia(fg)),
                                                    stillBack ? QString() : squarePixelsFilter(probeMedia(bg))));
    if (bgForTool != bg)
        QFile::remove(bgForTool);

    SSTab1->setTab(kPlayerTab);
    if (verdict::videoOutputGood(tmp))
        PlayPreviewClip(tmp, int(GetMediaDuration(tmp) * 1000) + kPlaySlackMs);

    SSTab1->setEnabled(true);
    CmdKoutuPre->setEnabled(true);
}

void FPub::OpacityPreview()
{
    const QString work = WorkDir;
    if (work.isEmpty())
        return;
    const auto file = [&work](const QString &name) { return batch::workFile(work, name); };
    const QString png = file(preview::kPngPng);
    const QString bmp = file(preview::kPreToumBmp);
    const QString source = file(preview::kPreToumPng);
    QFile::remove(png);

    // The picture PFor shows now (after an earlier change, the one that
    // change drew); without one, the one kept from before.
    const QPixmap shown = PFor->pixmap();
    // A picture with clear or translucent parts goes to the opacity step
    // as it is: a BMP and a JPEG would both drop its alpha.
    const bool seeThrough = !shown.isNull() && hasSeeThroughPixel(shown.toImage());
    if (seeThrough) {
        QFile::remove(bmp);
        pictureio::savePicture(shown.toImage(), source, pictureio::Png, 0);
    } else {
        if (!shown.isNull())
            pictureio::savePicture(shown.toImage(), bmp, pictureio::Bmp, 0);
        if (QFileInfo::exists(bmp))
            BmpToJpg(bmp, source, 88, 0);
    }
    const QRect inner = PFor->contentsRect();
    const int W = inner.width(), H = inner.height();
    const int opacity = int(num::roundEven(num::leadingNumber(TMixTouM->text())));
    const bool wrote = QFileInfo::exists(source) &&
                       WritePictureWithOpacity(source, png, opacity, W, H, ChKeep->isChecked(),
                                               ChOverFull->isChecked());
    if (!wrote)
        return;

    // The returned picture drawn over the whole of PFor. Over an opaque
    // picture that leaves it as it looks; over one with clear parts it
    // would add its alpha to the picture's and every further change would
    // start from a more opaque picture, so such a picture stays as it is.
    int image = 0;
    if (!seeThrough && W > 0 && H > 0 && LoadImageFromFile(png, image, 0)) {
        QImage drawn(W, H, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        if (!shown.isNull())
            drawn = shown.toImage()
                        .scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        DrawImageToHdc(image, &drawn, 0, 0, W, H, 0, 0, W, H, 1);
        PFor->setPixmap(QPixmap::fromImage(drawn));
    }
    DisposeImage(image);

    // During a batch (the stop button shown) no viewer comes up.
    if (!ownVisible(CmdStop))
        UiServices::get().shellOpen(png);
}
