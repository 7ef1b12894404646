// The top and bottom captions printed on the canvas PCanvas of the
// picture-background outputs: the line each output gets, and the printing
// in the caption's font, size, weight and colour. The layout itself is
// done by the plain functions of caption_painting.h.
#include <QFile>
#include <QPixmap>

#include "app/back_color.h"
#include "app/fpub.h"
#include "app/options_common.h"
#include "imaging/picture_composer.h"
#include "imaging/picture_io.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "textoverlay/caption_painting.h"
#include "textoverlay/text_measure.h"

namespace {

// fontOf and paint treat a null font, size, bold, band or switch widget as absent.
struct CaptionControls
{
    QCheckBox *on;
    QPlainTextEdit *text;
    QLineEdit *band;
    QComboBox *font;
    QComboBox *size;
    QCheckBox *bold;
    QPushButton *colour;
};

// A missing font box gives an empty name, and a missing size box a size of 0.
QFont fontOf(const CaptionControls &c)
{
    return textmeasure::captionFont(c.font ? c.font->currentText() : QString(),
                                    c.size ? num::leadingNumber(c.size->currentText()) : 0.0,
                                    c.bold && c.bold->isChecked());
}

} // namespace

// The lines drawn here are stored for PaintCaptions, which lays out only the stored lines. This
// must therefore run first for new caption text to show.
void FPub::DrawCaptionLines()
{
    // The top line is drawn first, then the bottom one, each from its own
    // random number; an empty text draws nothing.
    TopCaptionLines = captions::drawnLines(TTopTxt ? TTopTxt->toPlainText() : QString(), rng::uniform());
    BtmCaptionLines = captions::drawnLines(TBtmTxt ? TBtmTxt->toPlainText() : QString(), rng::uniform());
}

// Paints the enabled captions onto an image copy of the canvas and sets the copy back. Returns the
// top band height Tb, or 0 when the top caption is off or there is no canvas.
int FPub::PaintCaptions(int fgH, int Hb)
{
    if (!PCanvas)
        return 0;
    QImage canvas = PCanvas->pixmap().toImage();
    if (canvas.isNull())
        return 0;
    const int mode = opt::jobMode(*this);
    const int W = canvas.width();
    const int H = canvas.height();
    const CaptionControls top{ChTopTxt, TTopTxt, TTopSize, CmbFontTop, CmbFontsizeTop, ChBoldTop,
                              CmdColorTop};
    const CaptionControls bottom{ChBtmTxt, TBtmTxt, TBtmSize, CmbFontBtm, CmbFontsizeBtm, ChBoldBtm,
                                 CmdColorBtm};

    int Tb = 0;
    const auto paint = [&](const CaptionControls &c, bool isTop) {
        const QFont font = fontOf(c);
        const QColor colour = backColor(c.colour);
        // The caption label takes each painted caption's colour in turn, so with both captions on
        // it ends with the bottom one's colour.
        if (LZimu)
            setForeColor(LZimu, colour);
        const auto measure = [&](const QString &s) { return MeasureText(s, font); };
        const double percent = c.band ? num::leadingNumber(c.band->text()) : 0.0;
        if (isTop) {
            Tb = captions::topBandHeight(fgH, percent);
            captions::paintLines(canvas,
                                 captions::layoutTop(TopCaptionLines, mode, W, fgH, percent, measure),
                                 font, colour, {});
        } else {
            // Each bottom line gets a square marker of the line's height, placed directly to its
            // left at x - height.
            captions::paintLines(
                canvas, captions::layoutBottom(BtmCaptionLines, mode, W, H, fgH, percent, Hb, measure),
                font, colour, [this](QImage &image, const captions::PlacedLine &line) {
                    LayCaptionMarker(image, line.at.x() - line.size.height(), line.at.y(),
                                     line.size.height());
                });
        }
    };
    if (top.on && top.on->isChecked())
        paint(top, true);
    if (bottom.on && bottom.on->isChecked())
        paint(bottom, false);
    PCanvas->setPixmap(QPixmap::fromImage(canvas));
    return Tb;
}

// Composes the marker into a temporary CaptionMark.png in the work folder, reads it back and
// deletes it. The canvas is replaced only when the read picture has its size, so a failed step
// leaves the canvas unchanged.
void FPub::LayCaptionMarker(QImage &canvas, int x, int y, int h)
{
    if (WorkDir.isEmpty() || canvas.isNull() || !captions::stageMarker(WorkDir))
        return;
    const QString composed = WorkDir + QStringLiteral("/CaptionMark.png");
    ComposePicture(composed, x, y, captions::markerPath(WorkDir), 0, 0, QString(), QString(),
                   canvas.width(), canvas.height(), 2, canvas.width(), canvas.height(), &canvas, h, h,
                   captions::kMarkerWidth, captions::kMarkerHeight);
    const QImage picture = pictureio::readPicture(composed);
    QFile::remove(composed);
    if (picture.size() == canvas.size())
        canvas = picture.convertToFormat(canvas.format());
}
