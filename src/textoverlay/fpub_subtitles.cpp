// The scrolling subtitle and text watermark settings ("滚动字幕"): whether
// the subtitle is on, its style, where its text comes from, its font, size,
// colour, opacity and type styles, and how the preview label LZimu follows
// them.
#include <QFileInfo>
#include <QSignalBlocker>

#include "app/back_color.h"
#include "app/fpub.h"
#include "platform/numbers.h"
#include "app/options_common.h"
#include "platform/ui_services.h"
#include "textoverlay/caption_rules.h"
#include "textoverlay/font_match.h"
#include "textoverlay/subtitle_file.h"

namespace {

// Written into the source box when a source is refused, or when the box is left blank and has no
// tag.
const QString kDefaultText = QStringLiteral("Tandemix");
// The leaving check refuses this prompt as subtitle text while the subtitle is on.
const QString kNicknamePrompt = QStringLiteral("在此输入你的账号昵称");
// The program's title (the window's caption adds the version to it).
const QString kProgramTitle = QStringLiteral("Tandemix");

// CmbZimu style indexes and CmbZimuText source indexes. They are compared with currentIndex, so
// they must match the item order of those combos.
constexpr int kStyleCentredWatermark = 16;
constexpr int kStyleTopBottom = 17;
constexpr int kSourceFileName = 0;
constexpr int kSourceModifiedTime = 1;
constexpr int kSourceTextFile = 2;

// Serves as the sign that a batch is running, and CmbZimu_Click and chooseSubtitleFile return
// early while it holds.
bool stopVisible(const FPub &w)
{
    return w.CmdStop && ownVisible(w.CmdStop);
}

// Null entries are skipped.
void enableAll(std::initializer_list<QWidget *> controls, bool on)
{
    for (QWidget *c : controls)
        if (c)
            c->setEnabled(on);
}

// A null or disabled control is left alone instead of taking the focus.
void giveFocus(QWidget *w)
{
    if (w && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

// The refusal of a text source: no source, a beep, the default text.
void refuseSource(FPub &w)
{
    // With the index cleared first, SetComboText never finds the current item equal to the text,
    // so the default text is always written.
    w.CmbZimuText->setCurrentIndex(-1);
    beep();
    FPub::SetComboText(w.CmbZimuText, kDefaultText);
}

// Source 2: the subtitle lines come from a text file the user picks. The
// file is only read, never rewritten: its text is decoded in memory by its
// byte-order mark (UTF-8 or GB18030 without one).
void chooseSubtitleFile(FPub &w)
{
    // With no file list loaded, the pick is refused with a message and the source goes back to the
    // file name.
    if (!w.MSFF || w.MSFF->isEmptyList()) {
        msgBox(QStringLiteral("请先加载视频文件列表！"), MsgButtons::Ok, MsgIcon::Critical);
        w.CmbZimuText->setCurrentIndex(kSourceFileName);
        return;
    }
    const QString title = QStringLiteral(
        "请指定每行字幕来自哪个文本文档(文本文件必须是ANSI编码，不能Utf8等其他编码，否则出现乱码)");
    const QString filter = QStringLiteral("文本文件|*.txt");
    // While a batch runs the source is only switched, no file is asked for.
    if (stopVisible(w))
        return;
    // Only the first picked path is used. Cancelling gives an empty path, which returns the source
    // to the file name.
    const QStringList picked = UiServices::get().openFiles(title, filter, QString());
    const QString path = picked.value(0);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        w.CmbZimuText->setCurrentIndex(kSourceFileName);
        return;
    }
    const subtitles::SubtitleLines file = subtitles::readSubtitleFile(path);
    // An encoding that cannot be recognised and a file that cannot be read get different messages.
    // Either way the source goes back to the file name and nothing else changes.
    if (file.status != textfiles::Status::Ok) {
        msgBox(file.status == textfiles::Status::NotText
                   ? QStringLiteral("无法识别该字幕文本文件的编码，请将其另存为UTF-8或GBK(ANSI)编码的文本文件后再选择！")
                   : QStringLiteral("无法读取该字幕文本文件，请检查文件是否可读！"),
               MsgButtons::Ok, MsgIcon::Critical);
        w.CmbZimuText->setCurrentIndex(kSourceFileName);
        return;
    }
    if (w.TSubs)
        w.TSubs->setPlainText(file.lines);

    // A file that was read forces the centred watermark style and locks it. It also resets TTime
    // to "0,0" and locks it, and ticks ChRnd2.
    w.CmbZimu->setCurrentIndex(kStyleCentredWatermark);
    w.CmbZimu->setEnabled(false);
    if (w.TTime) {
        w.TTime->setEnabled(false);
        w.TTime->setText(QStringLiteral("0,0"));
    }
    if (w.ChRnd2)
        w.ChRnd2->setChecked(true);
}

} // namespace

// Switching on or off both reset TTime to "0,0" and untick ChRnd2. Only switching on moves the
// focus and reapplies the preview font.
void FPub::ChZimu_Click()
{
    const bool on = ChZimu->isChecked();
    enableAll({CmbZimuText, CmbZimu, CmbZimuFont, CmbZimuSize, PicZimu, ChZimuB, ChZimuI, ChZimuU,
                ChZimuDel, CmbColor, ChRndSize, TTime},
               on);
    if (LZimu)
        LZimu->setVisible(on);
    if (on) {
        giveFocus(CmbZimuText);
        ApplyZimuFont();
    }
    if (TTime)
        TTime->setText(QStringLiteral("0,0"));
    if (ChRnd2) {
        ChRnd2->setChecked(false);
        ChRnd2->setEnabled(on);
    }
    // This pair, text file source with centred watermark style, is what chooseSubtitleFile leaves.
    // Switching on with it falls back to the file name source and style 0.
    if (on && CmbZimuText->currentIndex() == kSourceTextFile &&
        CmbZimu->currentIndex() == kStyleCentredWatermark) {
        CmbZimuText->setCurrentIndex(kSourceFileName);
        CmbZimu->setCurrentIndex(0);
    }
    // Only a text that parses strictly as a number updates TxtTouM, otherwise the last opacity
    // stays.
    if (TSubTouM)
        if (const auto v = num::strictNumber(TSubTouM->text()))
            TxtTouM = *v;
    // Whatever on is, TTime ends up enabled.
    if (TTime)
        TTime->setEnabled(true);
}

void FPub::CmbZimu_Click()
{
    if (stopVisible(*this))
        return;
    const int style = CmbZimu->currentIndex();
    // TTime is usable only for styles above 11 while the subtitle is on. For example, style 12
    // enables it and style 11 disables it.
    if (TTime)
        TTime->setEnabled(style > 11 && ChZimu->isChecked());
    if (style == kStyleCentredWatermark)
        CmbZimuText->setCurrentIndex(kSourceTextFile);
    // The top-bottom style needs a bar between the two texts. A text without one is replaced by
    // the default pair, and the box takes the focus.
    if (style == kStyleTopBottom && !CmbZimuText->currentText().contains(u'|')) {
        SetComboText(CmbZimuText, captions::kDefaultPair);
        giveFocus(CmbZimuText);
    }
}

// Source 1 is always refused, and in job mode 7 with ChPicsToV ticked so is source 0. Source 2
// asks for a file and skips the style reset below. Every other path sets style 0 and enables
// CmbZimu only while the subtitle is on.
void FPub::CmbZimuText_Click()
{
    const int source = CmbZimuText->currentIndex();
    const bool picturesToVideo = opt::jobMode(*this) == 7 && ChPicsToV && ChPicsToV->isChecked();
    if (source == kSourceModifiedTime ||
        (picturesToVideo && (source == kSourceFileName || source == kSourceModifiedTime))) {
        refuseSource(*this);
    } else if (source == kSourceTextFile) {
        chooseSubtitleFile(*this);
        return;
    }
    CmbZimu->setEnabled(ChZimu->isChecked());
    CmbZimu->setCurrentIndex(0);
}

void FPub::CmbZimuText_Validate(bool &Cancel)
{
    Cancel = false;
    // A blank text is replaced by the box's tag, or by the default text when there is no tag, and
    // the subtitle is switched off.
    if (CmbZimuText->currentText().trimmed().isEmpty()) {
        SetComboText(CmbZimuText, tagOf(CmbZimuText).isEmpty() ? kDefaultText
                                                               : tagOf(CmbZimuText));
        ChZimu->setChecked(false);
    }
    const QString text = CmbZimuText->currentText();
    // A 75-character text, for example, keeps its first 60 characters.
    if (text.size() > 60)
        SetComboText(CmbZimuText, captions::leftChars(text, 60));

    const QString now = CmbZimuText->currentText();
    // Retry sets Cancel, so the focus goes back to the box and the top-bottom check is skipped.
    // Any other answer switches the subtitle off.
    if (ChZimu->isChecked() && (now == tagText() || now == kNicknamePrompt)) {
        const MsgResult r = msgBox(QStringLiteral("请修改字幕/账号昵称内容，请勿使用默认提示语！"),
                                   MsgButtons::RetryCancel, MsgIcon::Critical);
        if (r == MsgResult::Retry) {
            Cancel = true;
            return;
        }
        ChZimu->setChecked(false);
    }

    // In the top-bottom style the text is rewritten as captions::topBottomText's pair. A text that
    // had no bar also gets a message.
    if (CmbZimu->currentIndex() == kStyleTopBottom) {
        bool missingBar = false;
        const QString pair = captions::topBottomText(CmbZimuText->currentText(), &missingBar);
        SetComboText(CmbZimuText, pair);
        if (missingBar)
            msgBox(QStringLiteral("请指定上部文字水印和下部文字水印的内容，用一个|进行分隔"),
                   MsgButtons::Ok, MsgIcon::None, kProgramTitle);
    }
}

// Typing over a selected item drops the selection with signals blocked, so no source handler runs.
// The typed text and the cursor position stay as they were.
void FPub::CmbZimuText_Edited(const QString &text)
{
    const int i = CmbZimuText->currentIndex();
    if (i < 0 || CmbZimuText->itemText(i) == text)
        return;
    QLineEdit *edit = CmbZimuText->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    {
        const QSignalBlocker block(CmbZimuText);
        CmbZimuText->setCurrentIndex(-1);
        CmbZimuText->setEditText(text);
    }
    if (edit)
        edit->setCursorPosition(cursor);
}

// CmbFontFile takes the same index, so the font name and font file lists must be in the same
// order.
void FPub::CmbZimuFont_Click()
{
    // The tip is for the user's own first pick in the shown window; the
    // start-up selection and later picks show nothing.
    if (isVisible() && tagOf(CmbZimuFont).isEmpty() &&
        ActiveControlValueEquals(QVariant(CmbZimuFont->currentText()))) {
        setTag(CmbZimuFont, QStringLiteral("1"));
        msgBox(QStringLiteral("友情提示：选择字幕字体名时，有的字体名会使中文出现乱码，请自行先预览测试以避免使用使中文乱码的字体名。"),
               MsgButtons::Ok, MsgIcon::Information);
    }
    if (CmbFontFile)
        CmbFontFile->setCurrentIndex(CmbZimuFont->currentIndex());
    ApplyZimuFont();
}

void FPub::CmbZimuSize_Click()
{
    ApplyZimuFont();
}

void FPub::CmbZimuSize_Change()
{
    ApplyZimuFont();
}

void FPub::ChZimuB_Click()
{
    ApplyZimuFont();
}

void FPub::ChZimuI_Click()
{
    ApplyZimuFont();
}

void FPub::ChZimuU_Click()
{
    ApplyZimuFont();
}

void FPub::ChZimuDel_Click()
{
    ApplyZimuFont();
}

// The three colour lists are kept at one index. PicZimu takes the colour parsed from the value
// list's triple, if it parses. TTI then stores the index that zimuSettings reads.
void FPub::CmbColor_Click()
{
    const int i = CmbColor->currentIndex();
    if (CmbColorName)
        CmbColorName->setCurrentIndex(i);
    if (CmbColorValue) {
        CmbColorValue->setCurrentIndex(i);
        if (const auto c = captions::colourFromTriple(CmbColorValue->currentText()))
            setBackColor(PicZimu, *c);
    }
    ApplyZimuFont();
    TTI = i;
}

// A text that is no number leaves TxtTouM as it was.
void FPub::TSubTouM_Change()
{
    if (const auto v = num::strictNumber(TSubTouM->text()))
        TxtTouM = *v;
}

// Only re-enables TTime, and the tick itself is read when a filter is built.
void FPub::ChRnd2_Click()
{
    if (TTime)
        TTime->setEnabled(true);
}

void FPub::ChRndSize_Click()
{
    if (TTime)
        TTime->setEnabled(true);
}

// Sizes are taken only above 0 and up to 4000, so "abc" or "0" keeps the old size. The text colour
// is copied from PicZimu's background, and the label is refitted last.
void FPub::ApplyZimuFont()
{
    if (!LZimu)
        return;
    // Each property on its own: a font nobody has, or a size that is no
    // number, leaves that property as it was.
    QFont f = LZimu->font();
    const QString name = CmbZimuFont ? CmbZimuFont->currentText() : QString();
    if (!name.isEmpty()) {
        const fonts::FontMatch m = fonts::matchFont(name);
        if (!m.family.isEmpty())
            f.setFamily(m.family);
    }
    if (CmbZimuSize) {
        const auto size = num::strictNumber(CmbZimuSize->currentText());
        if (size && *size > 0 && *size <= 4000)
            f.setPointSizeF(*size);
    }
    if (ChZimuB)
        f.setBold(ChZimuB->isChecked());
    if (ChZimuI)
        f.setItalic(ChZimuI->isChecked());
    if (ChZimuU)
        f.setUnderline(ChZimuU->isChecked());
    if (ChZimuDel)
        f.setStrikeOut(ChZimuDel->isChecked());
    LZimu->setFont(f);
    setForeColor(LZimu, backColor(PicZimu));
    LZimu->adjustSize();
}
