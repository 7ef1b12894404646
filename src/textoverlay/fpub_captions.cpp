// The top and bottom captions of the picture-background job modes: their
// on/off rule, their band boxes, and the preview label LZimu that shows one
// caption line over the preview picture at the size, place, font, weight
// and colour the output will have.
#include <QFileInfo>

#include "app/back_color.h"
#include "app/fpub.h"
#include "app/options_common.h"
#include "imaging/picture_io.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "platform/ui_services.h"
#include "textoverlay/caption_rules.h"
#include "textoverlay/font_match.h"

namespace {

// The controls of one caption.
struct Side
{
    QCheckBox *box;
    QCheckBox *other;
    QPlainTextEdit *text;
    QComboBox *font;
    QComboBox *size;
    QCheckBox *bold;
    QPushButton *colour;
    QLineEdit *band;
    UpDown *spin;
    int position; // where the overlay position rule puts this caption
};

Side topSide(FPub &w)
{
    return {w.ChTopTxt, w.ChBtmTxt, w.TTopTxt,  w.CmbFontTop, w.CmbFontsizeTop,
            w.ChBoldTop, w.CmdColorTop, w.TTopSize, w.UpTop,      1};
}

Side bottomSide(FPub &w)
{
    return {w.ChBtmTxt, w.ChTopTxt, w.TBtmTxt,  w.CmbFontBtm, w.CmbFontsizeBtm,
            w.ChBoldBtm, w.CmdColorBtm, w.TBtmSize, w.UpBtm,      4};
}

// The label's size follows its text and font.
void fitLabel(QLabel *label)
{
    label->adjustSize();
}

// Step 1: one line of the caption, picked at random.
void pickLine(FPub &w, const Side &s)
{
    if (!s.text)
        return;
    const auto line = captions::previewLine(s.text->toPlainText(), rng::uniform());
    if (!line)
        return;
    w.LZimu->setTextFormat(Qt::PlainText);
    w.LZimu->setText(*line);
    fitLabel(w.LZimu);
}

// The factor from the video's width to the preview's: the preview
// picture's inner width over the width of the previewed foreground row.
// None while the foreground list is empty or the row has no usable width
// (a width of 0 would divide by zero).
std::optional<double> previewScale(FPub &w)
{
    if (!w.MSFF || w.MSFF->isEmptyList() || !w.PBack)
        return std::nullopt;
    const double width = num::leadingNumber(w.MSFF->textMatrix(w.PreviewRow, 3));
    if (!(width > 0))
        return std::nullopt;
    return double(w.PBack->contentsRect().width()) / width;
}

void setLabelPointSize(FPub &w, double size)
{
    if (!(size > 0) || size > 4000)
        return;
    QFont f = w.LZimu->font();
    f.setPointSizeF(size);
    w.LZimu->setFont(f);
    fitLabel(w.LZimu);
}

// Step 4: the caption's size at the preview's scale.
void scaleLabel(FPub &w, const Side &s, std::optional<double> scale)
{
    if (!scale || !s.size)
        return;
    setLabelPointSize(w, *scale * num::leadingNumber(s.size->currentText()));
}

// Step 5: the picture the picture-background preview left behind.
void reloadPreviewPicture(FPub &w)
{
    if (!w.PBack || w.WorkDir.isEmpty())
        return;
    const QString path = w.WorkDir + QStringLiteral("/Pre2.jpg");
    if (!QFileInfo(path).isFile())
        return;
    const QImage img = pictureio::readPicture(path);
    if (img.isNull())
        return;
    w.ShowPreviewPicture(img);
}

// Steps 6 and 7: the caption's band and the label's place in it.
void placeLabel(FPub &w, const Side &s, std::optional<double> scale, int position)
{
    if (!scale || !w.PBack || !w.MSFF)
        return;
    const double height = num::leadingNumber(w.MSFF->textMatrix(w.PreviewRow, 4));
    if (!(height > 0))
        return;
    const double bandValue = s.band ? num::leadingNumber(s.band->text()) : 0.0;
    const int band = int(num::roundEven(*scale * height / 100.0 * bandValue));
    const QRect inner = w.PBack->contentsRect();
    // Codes that leave the place alone keep the label where it is.
    int x = w.LZimu->x() - inner.x();
    int y = w.LZimu->y() - inner.y();
    w.GetPosXY(x, y, position, inner.width(), band, w.LZimu->width(), w.LZimu->height(), 0, 0);
    w.LZimu->move(inner.x() + x, inner.y() + y);
}

enum class Change { None, Bold, Font, Size, Colour };

// The caption preview for one side: a line picked at random, the handler's
// own change, the label shown, scaled, laid over the preview picture and
// placed. Every step stands alone; one that cannot be done is skipped.
void captionPreview(FPub &w, const Side &s, Change change, int position)
{
    if (!w.LZimu)
        return;
    const std::optional<double> firstScale =
        change == Change::Size ? previewScale(w) : std::nullopt;
    pickLine(w, s);
    switch (change) {
    case Change::None: break;
    case Change::Bold: {
        QFont f = w.LZimu->font();
        f.setBold(s.bold && s.bold->isChecked());
        w.LZimu->setFont(f);
        fitLabel(w.LZimu);
        break;
    }
    case Change::Font: {
        const QString name = s.font ? s.font->currentText() : QString();
        const fonts::FontMatch m = fonts::matchFont(name);
        if (!name.isEmpty() && !m.family.isEmpty()) {
            QFont f = w.LZimu->font();
            f.setFamily(m.family);
            w.LZimu->setFont(f);
            fitLabel(w.LZimu);
        }
        break;
    }
    case Change::Size:
        scaleLabel(w, s, firstScale);
        break;
    case Change::Colour:
        setForeColor(w.LZimu, backColor(s.colour));
        break;
    }
    w.LZimu->show();
    const std::optional<double> scale = previewScale(w);
    scaleLabel(w, s, scale);
    reloadPreviewPicture(w);
    placeLabel(w, s, scale, position);
}

// A caption switched on or off, by the user or by code.
void captionOnOff(FPub &w, const Side &s)
{
    const bool on = s.box->isChecked();
    for (QWidget *c : std::initializer_list<QWidget *>{s.text, s.font, s.size, s.bold, s.colour,
                                                       s.spin})
        if (c)
            c->setEnabled(on);
    if (w.LZimu)
        w.LZimu->setVisible(on);

    // The rest is for the user's own click: when code sets the box while
    // another control has the focus, the preview and the refusal below do
    // not apply.
    if (!w.ActiveControlValueEquals(QVariant(on ? 1 : 0)))
        return;

    const std::optional<double> scale = previewScale(w);
    if (w.LZimu)
        scaleLabel(w, s, scale);
    reloadPreviewPicture(w);

    // One caption at least stays on, except in job mode 5 (pictures laid
    // on a background without captions).
    if (!s.box->isChecked() && !(s.other && s.other->isChecked()) && opt::jobMode(w) != 5) {
        s.box->setChecked(true);
        beep();
    }
    if (w.LZimu)
        placeLabel(w, s, scale, s.position);
}

void bandKeyPress(int &key)
{
    if ((key >= '0' && key <= '9') || key == 8)
        return;
    key = 0;
    beep();
}

void bandValidate(QLineEdit *band)
{
    if (!band)
        return;
    const QString corrected = captions::correctedBandText(band->text());
    if (corrected != band->text())
        band->setText(corrected);
}

void bandChange(FPub &w)
{
    if (w.MSFF && !w.MSFF->isEmptyList())
        w.CmdPre_Click();
}

void bandStep(QLineEdit *band, int step)
{
    if (!band || !band->isEnabled())
        return;
    const double v = num::leadingNumber(band->text()) + step;
    band->setText(captions::correctedBandText(num::shortest(v)));
}

void pickColour(FPub &w, const Side &s)
{
    if (!s.colour)
        return;
    const auto chosen = UiServices::get().pickColor(backColor(s.colour));
    if (chosen && chosen->isValid())
        setBackColor(s.colour, *chosen);
    captionPreview(w, s, Change::Colour, s.position);
}

} // namespace

void FPub::ChTopTxt_Click()
{
    captionOnOff(*this, topSide(*this));
}

void FPub::ChBtmTxt_Click()
{
    captionOnOff(*this, bottomSide(*this));
}

void FPub::TTopTxt_Validate(bool &Cancel)
{
    Cancel = false;
    // Leaving the top text previews it at the overlay's own position.
    captionPreview(*this, topSide(*this), Change::None, CmbPos ? CmbPos->currentIndex() : 1);
}

void FPub::TBtmTxt_Validate(bool &Cancel)
{
    Cancel = false;
    const Side s = bottomSide(*this);
    captionPreview(*this, s, Change::None, s.position);
}

void FPub::CmbFontTop_Click()
{
    const Side s = topSide(*this);
    captionPreview(*this, s, Change::Font, s.position);
}

void FPub::CmbFontBtm_Click()
{
    const Side s = bottomSide(*this);
    captionPreview(*this, s, Change::Font, s.position);
}

void FPub::CmbFontsizeTop_Click()
{
    if (!MSFF || MSFF->isEmptyList())
        return;
    const Side s = topSide(*this);
    captionPreview(*this, s, Change::Size, s.position);
}

void FPub::CmbFontsizeBtm_Click()
{
    if (!MSFF || MSFF->isEmptyList())
        return;
    const Side s = bottomSide(*this);
    captionPreview(*this, s, Change::Size, s.position);
}

void FPub::ChBoldTop_Click()
{
    const Side s = topSide(*this);
    captionPreview(*this, s, Change::Bold, s.position);
}

void FPub::ChBoldBtm_Click()
{
    const Side s = bottomSide(*this);
    captionPreview(*this, s, Change::Bold, s.position);
}

void FPub::CmdColorTop_Click()
{
    pickColour(*this, topSide(*this));
}

void FPub::CmdColorBtm_Click()
{
    pickColour(*this, bottomSide(*this));
}

void FPub::TTopSize_KeyPress(int &KeyAscii)
{
    bandKeyPress(KeyAscii);
}

void FPub::TBtmSize_KeyPress(int &KeyAscii)
{
    bandKeyPress(KeyAscii);
}

void FPub::TTopSize_Validate(bool &Cancel)
{
    Cancel = false;
    bandValidate(TTopSize);
}

void FPub::TBtmSize_Validate(bool &Cancel)
{
    Cancel = false;
    bandValidate(TBtmSize);
}

void FPub::TTopSize_Change()
{
    bandChange(*this);
}

void FPub::TBtmSize_Change()
{
    bandChange(*this);
}

void FPub::UpTop_Change(int step)
{
    bandStep(TTopSize, step);
}

void FPub::UpBtm_Change(int step)
{
    bandStep(TBtmSize, step);
}
