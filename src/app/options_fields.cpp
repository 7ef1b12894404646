// The numeric option boxes: the keys they take, the checks made when the
// focus leaves them, the boxes that follow one another, and the small
// handlers of the window itself.
#include <QDateTime>
#include <QMediaPlayer>

#include "app/back_color.h"
#include "app/utf8_text.h"
#include "app/options_common.h"
#include "platform/ui_services.h"
#include "toolrun/field_rules.h"

using opt::jobMode;

namespace {

// Where a double click on the first or fifth status-bar panel leads.
const QString kMakerWebPage = QStringLiteral("https://www.tandemix.example/");

void filterKey(const QString &boxName, int &KeyAscii)
{
    const fields::Box *b = fields::box(boxName);
    if (!b || KeyAscii < 0 || KeyAscii > 0xFFFF)
        return;
    if (!fields::keyAllowed(b->keys, char16_t(KeyAscii))) {
        KeyAscii = 0;
        beep();
    }
}

void writeBack(QLineEdit *box, const fields::Checked &c)
{
    box->setText(fields::textOf(c.value));
    for (int i = 0; i < c.beeps; ++i)
        beep();
}

// The plain boxes: their own limits, applied in order, written back.
void checkPlain(QLineEdit *box)
{
    const fields::Box *b = fields::box(box->objectName());
    if (!b)
        return;
    writeBack(box, fields::applySteps(fields::valueOf(box->text()), b->steps));
}

double valueOf(const QLineEdit *box)
{
    return fields::valueOf(box->text());
}

} // namespace

// ---------------------------------------------------------------- key filters

void FPub::TFSize_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TFSize"), KeyAscii); }
void FPub::TSize2_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TSize2"), KeyAscii); }
void FPub::TContrast_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TContrast"), KeyAscii); }
void FPub::TSaturation_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TSaturation"), KeyAscii); }
void FPub::TTouM_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TTouM"), KeyAscii); }
void FPub::TMixTouM_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TMixTouM"), KeyAscii); }
void FPub::TMixTouM2_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TMixTouM2"), KeyAscii); }
void FPub::TStart_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TStart"), KeyAscii); }
void FPub::TEnd_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TEnd"), KeyAscii); }
void FPub::TNum_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TNum"), KeyAscii); }
void FPub::TCouple_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TCouple"), KeyAscii); }
void FPub::TLeng_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TLeng"), KeyAscii); }
void FPub::TTimeOut_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TTimeOut"), KeyAscii); }
void FPub::TPlay_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TPlay"), KeyAscii); }
void FPub::TBits_KeyPress(int &KeyAscii) { filterKey(QStringLiteral("TBits"), KeyAscii); }
void FPub::TSpeedV_KeyPress(int, int &KeyAscii) { filterKey(QStringLiteral("TSpeedV"), KeyAscii); }

// ------------------------------------------------------------ leaving checks

void FPub::TFSize_Validate() { checkPlain(TFSize); }
void FPub::TContrast_Validate() { checkPlain(TContrast); }
void FPub::TSaturation_Validate() { checkPlain(TSaturation); }
void FPub::TTouM_Validate() { checkPlain(TTouM); }
void FPub::TMixTouM_Validate() { checkPlain(TMixTouM); }
void FPub::TStart_Validate() { checkPlain(TStart); }
void FPub::TEnd_Validate() { checkPlain(TEnd); }
void FPub::TNum_Validate() { checkPlain(TNum); }
void FPub::TCouple_Validate() { checkPlain(TCouple); }
void FPub::TLeng_Validate() { checkPlain(TLeng); }
void FPub::TTimeOut_Validate() { checkPlain(TTimeOut); }
void FPub::TPlay_Validate() { checkPlain(TPlay); }

void FPub::TSize2_Validate()
{
    writeBack(TSize2, fields::checkSize2(valueOf(TSize2), valueOf(TFSize)));
}

void FPub::TMixTouM2_Validate()
{
    TMixTouM2->setText(fields::checkMixTouM2(TMixTouM2->text(), TMixTouM->text()).text);
}

void FPub::TBits_Validate()
{
    writeBack(TBits, fields::checkBits(valueOf(TBits)));
}

void FPub::TSpeedV_Validate(int Index)
{
    if (Index < 0 || Index > 1)
        return;
    writeBack(TSpeedV[Index], fields::checkSpeed(valueOf(TSpeedV[Index])));
    const fields::Pair p = fields::orderSpeedPair(TSpeedV[0]->text(), TSpeedV[1]->text(), Index);
    if (p.swapped) {
        TSpeedV[0]->setText(p.first);
        TSpeedV[1]->setText(p.second);
        beep();
    }
}

void FPub::TCoupleName_Validate()
{
    const fields::TextChecked r =
        fields::cleanCoupleName(TCoupleName->text(), QDateTime::currentDateTime());
    TCoupleName->setText(r.text);
    for (int i = 0; i < r.beeps; ++i)
        beep();
}

// ----------------------------------------------------------- change handlers

void FPub::TFSize_Change()
{
    opt::autoPreview(*this, false);
    TSize2->setText(fields::textOf(fields::secondShare(valueOf(TSize2), valueOf(TFSize), 100)));
}

void FPub::TPX_Change()
{
    opt::autoPreview(*this, true);
}

void FPub::TPy_Change()
{
    opt::autoPreview(*this, true);
}

void FPub::UpDown14_Change()
{
    TSize2->setText(
        fields::textOf(fields::secondShare(UpDown14->value(), valueOf(TFSize), 110)));
}

void FPub::TMixTouM_Change()
{
    // The upper bound of the random opacity never stays below the opacity
    // (a random opacity written by the blend series included).
    if (valueOf(TMixTouM2) < valueOf(TMixTouM))
        TMixTouM2->setText(TMixTouM->text());
    OpacityPreview();
}

void FPub::TMixTouM2_Change()
{
    if (valueOf(TMixTouM) > valueOf(TMixTouM2))
        TMixTouM->setText(TMixTouM2->text());
}

void FPub::TTimeOut_Change()
{
    // Every text gives a time-out, also while the user is still typing one
    // ("", "-", more digits than fit): it never keeps a value the box no
    // longer shows.
    JobTimeout = fields::timeoutSeconds(TTimeOut->text());
}

// ----------------------------------------------------------- window handlers

void FPub::SSTab1_Click()
{
    ChReboot->setVisible(SSTab1->tab() == 0);
    LZimu->setVisible(SSTab1->tab() == 3);
    Frame6->setTitle(ChConcat->isChecked() ? u8("组合数量：") : u8("排列阵列："));
    if (wmp)
        wmp->stop();
}

void FPub::PBackColor_DblClick()
{
    // A cancelled dialog leaves the colour as it was.
    if (const auto c = UiServices::get().pickColor(backColor(PBackColor)))
        setBackColor(PBackColor, *c);
}

void FPub::PicZimu_Click() {}

void FPub::Stb_PanelDblClick(int Panel)
{
    if (Panel == 1 || Panel == 5)
        UiServices::get().shellOpen(kMakerWebPage);
}
