// The timing box of text watermarks (TTime) and the drawtext filter of a
// subtitle or text watermark, built from the subtitle settings of the
// window. The building itself is done by the plain functions of
// watermark_timing.h and drawtext.h; here the controls are read.
#include "app/back_color.h"
#include "app/fpub.h"
#include "app/options_common.h"
#include "platform/numbers.h"
#include "platform/random_source.h"
#include "platform/ui_services.h"
#include "textoverlay/drawtext.h"
#include "textoverlay/font_match.h"
#include "textoverlay/text_measure.h"
#include "textoverlay/watermark_timing.h"

namespace {

// Copies each item text of a combo, in list order. A null combo gives an empty list, so callers
// need not check it first.
QStringList itemsOf(const QComboBox *c)
{
    QStringList out;
    if (c)
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
    return out;
}

// Gathers the drawtext settings from the subtitle controls, and each missing control falls back to
// an empty or zero value. The colour is the name at index TTI, the index CmbColor_Click last
// stored, so an index outside the name list gives an empty name.
drawtext::Settings zimuSettings(const FPub &w)
{
    drawtext::Settings s;
    s.style = w.CmbZimu ? w.CmbZimu->currentIndex() : 0;
    s.randomise = w.ChRnd2 && w.ChRnd2->isChecked();
    s.fontFile = w.ZimuFontFile();
    s.fontSize = w.CmbZimuSize ? w.CmbZimuSize->currentText() : QString();
    s.colour = w.CmbColorName && w.TTI >= 0 && w.TTI < w.CmbColorName->count()
                   ? w.CmbColorName->itemText(w.TTI)
                   : QString();
    // A colour the filter could not read would fail the whole output.
    if (s.colour.isEmpty())
        s.colour = QStringLiteral("white");
    // The opacity is TxtTouM, the number last parsed from TSubTouM by TSubTouM_Change or
    // ChZimu_Click, not whatever the box shows now.
    s.opacity = w.TxtTouM;
    return s;
}

} // namespace

// Shows the timing usage tips every time the box gets the focus, until the user once answers No.
// That sets TimeTips, and the flag stops all later tips.
void FPub::TTime_GotFocus()
{
    if (TimeTips)
        return;
    const QStringList lines = {
        QStringLiteral("用法(请切记)："),
        QStringLiteral("1.普适用法： (n,m)或(n%，m%)-表示水印在第n秒到第m秒之间出现，(0,0)-表示全程水印，%表示百分比时刻，自动计算水印起止时刻"),
        QStringLiteral("特殊用法："),
        QStringLiteral("2. (-n)或者(-n%)-表示前n秒加水印，%表示百分比时刻，终点自动计算"),
        QStringLiteral("3. (n-)或者(n%-)-表示从第n秒起一直到结束加水印，%表示百分比时刻，起点自动计算"),
        QStringLiteral("4. (n-0)或者(n%-0)-表示倒数n秒内加水印，%表示百分比时刻，起点自动计算"),
        QStringLiteral("5. (+n-m)-表示显示n秒然后隐藏m秒，依次循环显示/隐藏水印"),
        QStringLiteral("6. (*n)-表示水印每帧移动n个像素，n一般取值1-10之间，n越大，移动越快；(*ns)-表示水印按正弦轨迹运动。"),
        QStringLiteral("7. (n,m,-t)或者(n%,m%,-t)表示水印在第n秒和第m秒时刻处随机出现，水印持续出现t秒，3<=t<=120秒；"),
        QStringLiteral("8. (+n-m+)-表示显示n秒然后隐藏m秒，依次循环显示/隐藏水印，水印每次出现的位置是随机的。"),
        QStringLiteral("本消息下次还需要提示吗？"),
    };
    // The lines are joined with CR LF, and the second button is the default, so Enter alone
    // answers No.
    const MsgResult answer = msgBox(lines.join(QStringLiteral("\r\n")), MsgButtons::YesNo,
                                    MsgIcon::Information, kMsgTitle, MsgDefault::Second);
    if (answer == MsgResult::No)
        TimeTips = true;
}

// A key code outside 0 to 0xFFFF cannot become a char16_t, so it is refused before
// timing::keyAllowed is asked. A refused key is set to 0, which cancels it, and the window beeps.
void FPub::TTime_KeyPress(int &KeyAscii)
{
    if (KeyAscii >= 0 && KeyAscii <= 0xFFFF && timing::keyAllowed(char16_t(KeyAscii)))
        return;
    KeyAscii = 0;
    beep();
}

// Leaving never fails. The text is written back only when timing::normalised changes it, so an
// entry that is already tidy is left untouched.
void FPub::TTime_Validate(bool &Cancel)
{
    Cancel = false;
    const QString tidy = timing::normalised(TTime->text());
    if (tidy != TTime->text())
        TTime->setText(tidy);
}

// Without textMode the timing is empty. Otherwise the video length comes from column 5 of the
// given file list row, and a row below 1 or past the end gives an empty cell. The column count,
// row count and TLeng numbers go along with a flag that is true only in job mode 7 with ChPicsToV
// ticked. The timing text is then built against that length L with random draws.
QString FPub::MakeZimuTiming(const QString &timing, int row, bool textMode)
{
    if (!textMode)
        return {};
    const QString cell =
        MSFF && row >= 1 && row < MSFF->rows() ? MSFF->textMatrix(row, 5) : QString();
    const bool picturesToVideo = opt::jobMode(*this) == 7 && ChPicsToV && ChPicsToV->isChecked();
    // A missing control counts as 0. The caller reads the text before this check, so it guesses
    // the control again to avoid a null call.
    const auto number = [](const QWidget *w, const QString &text) {
        return w ? num::leadingNumber(text) : 0.0;
    };
    const double L = timing::videoLength(
        cell, picturesToVideo, number(CmbCols, CmbCols ? CmbCols->currentText() : QString()),
        number(CmbRows, CmbRows ? CmbRows->currentText() : QString()),
        number(TLeng, TLeng ? TLeng->text() : QString()));
    return timing::zimuTiming(timing, L, true, rng::uniform);
}

// The timing comes from the TTime box against the length of the given row, and W by H is the frame
// size. When centred is set, the finished filter also goes through MakeCenterZimu.
QString FPub::MakeDrawText(const QString &text, int row, int W, int H, int textW, int textH,
                           bool centred)
{
    const QString timing = MakeZimuTiming(TTime ? TTime->text() : QString(), row, true);
    QString filter =
        drawtext::makeDrawText(zimuSettings(*this), text, timing, W, H, textW, textH, rng::uniform);
    if (centred)
        filter = MakeCenterZimu(filter, text, W, H);
    return filter;
}

// The measuring callback goes through MeasureZimu, so every measurement drawtext::makeCenterZimu
// asks for also refits the LZimu preview label. The font name and font file lists are passed
// whole, in their item order.
QString FPub::MakeCenterZimu(const QString &filter, const QString &text, int W, int H)
{
    drawtext::CentredSettings s;
    s.base = zimuSettings(*this);
    s.fontName = CmbZimuFont ? CmbZimuFont->currentText() : QString();
    s.randomSize = ChRndSize && ChRndSize->isChecked();
    s.fontNames = itemsOf(CmbZimuFont);
    s.fontFiles = itemsOf(CmbFontFile);
    s.resolveFont = fonts::drawableFontFile;
    const auto measure = [this](const QString &caption, int size, const QString &file,
                                const QString &name) { return MeasureZimu(caption, size, file, name); };
    return drawtext::makeCenterZimu(filter, text, W, H, s, measure, rng::uniform);
}

// Either missing box counts as an empty name for fonts::drawableFontFile.
QString FPub::ZimuFontFile() const
{
    return fonts::drawableFontFile(CmbFontFile ? CmbFontFile->currentText() : QString(),
                                   CmbZimuFont ? CmbZimuFont->currentText() : QString());
}

// LZimu is left showing the measured text in the measured font, so measuring changes the preview
// label. The returned size comes from textmeasure::measure, not from the label.
QSize FPub::MeasureText(const QString &text, const QFont &font)
{
    if (LZimu) {
        LZimu->setTextFormat(Qt::PlainText);
        LZimu->setFont(font);
        LZimu->setText(text);
        LZimu->adjustSize();
    }
    return textmeasure::measure(text, font);
}

// Bold and italic follow ChZimuB and ChZimuI. Underline and strike-out play no part in the
// measurement.
QSize FPub::MeasureZimu(const QString &text, int pixelSize, const QString &fontFile,
                        const QString &fontName)
{
    const QFont font = textmeasure::drawtextFont(fontFile, fontName, pixelSize,
                                                 ChZimuB && ChZimuB->isChecked(),
                                                 ChZimuI && ChZimuI->isChecked());
    return MeasureText(text, font);
}

// Measures with the window's current subtitle font file, font name and size. The size is
// drawtext::fontSizeValue of the size box's text.
QSize FPub::MeasureZimu(const QString &text)
{
    return MeasureZimu(text, drawtext::fontSizeValue(CmbZimuSize ? CmbZimuSize->currentText() : QString()),
                       ZimuFontFile(), CmbZimuFont ? CmbZimuFont->currentText() : QString());
}
