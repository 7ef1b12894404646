// Values derived from combo choices (the quality and thread arguments, the
// output and resize sizes) and the window's side of the position rule.
#include <QGuiApplication>
#include <QScreen>

#include "app/options_common.h"
#include "batch/position_rule.h"
#include "platform/ui_services.h"
#include "toolrun/derived_args.h"

using opt::jobMode;

// The index goes to derived::crfArg together with its item text. With no selection (-1), an empty
// string is passed instead of calling itemText(-1).
void FPub::CmbComp_Click()
{
    const int i = CmbComp->currentIndex();
    CrfArg = derived::crfArg(i, i >= 0 ? CmbComp->itemText(i) : QString());
}

void FPub::CmbThreads_Click()
{
    ThreadsArg = derived::threadsArg(CmbThreads->currentIndex());
}

void FPub::CmbOutSize_Click()
{
    const int i = CmbOutSize->currentIndex();
    // With no selection, or when chooseOutSize finds no size for the text under the current job
    // mode, VWid and VHeight keep their previous values.
    if (i < 0)
        return;
    if (const auto s = derived::chooseOutSize(CmbOutSize->itemText(i), jobMode(*this))) {
        VWid = s->w;
        VHeight = s->h;
    }
}

void FPub::CmbOutSize_KeyPress(int &KeyAscii)
{
    // KeyAscii is in and out: setting it to 0 swallows the key. Codes outside 0..0xFFFF cannot
    // become a char16_t, so they are refused with a beep too.
    if (KeyAscii < 0 || KeyAscii > 0xFFFF || !derived::outSizeKeyAllowed(char16_t(KeyAscii))) {
        KeyAscii = 0;
        beep();
    }
}

void FPub::CmbOutSize_Validate()
{
    // Leaving the box gives an optional derived size, a beep flag and the text to show. The size
    // is stored first, and the text is always written back, even when unchanged.
    const derived::OutSizeResult r = derived::leaveOutSize(CmbOutSize->currentText(), jobMode(*this));
    if (r.derived) {
        VWid = r.derived->w;
        VHeight = r.derived->h;
    }
    if (r.beep)
        beep();
    SetComboText(CmbOutSize, r.text);
}

void FPub::CmbSizeCut_Click()
{
    const int i = CmbSizeCut->currentIndex();
    if (i < 0)
        return;
    // The screen size is passed in physical pixels, the logical size times the device pixel ratio;
    // e.g. 1920x1080 at ratio 1.5 gives 2880x1620. Without any screen, screenPx stays an invalid
    // QSize and -1 is passed for both.
    QSize screenPx;
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        screenPx = (QSizeF(s->size()) * s->devicePixelRatio()).toSize();
    if (const auto t = derived::chooseSizeCut(CmbSizeCut->itemText(i), screenPx.width(),
                                              screenPx.height()))
        SetComboText(CmbSizeCut, *t);
}

void FPub::CmbSizeCut_Validate()
{
    SetComboText(CmbSizeCut, derived::leaveSizeCut(CmbSizeCut->currentText()));
}

bool FPub::GetPosXY(int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
                    double px, double py)
{
    posrule::Inputs in;
    in.position = position;
    in.srcW = srcW;
    in.srcH = srcH;
    in.picW = picW;
    in.picH = picH;
    in.px = px;
    in.py = py;
    // The job mode is read on each call, so the rule follows the current CmbMatch selection, -1
    // before start-up.
    in.jobMode = jobMode(*this);
    // The bottom caption of job mode 2 is measured from the preview's
    // drawing area, in its own units.
    in.previewAreaHeight = PBack ? float(PBack->contentsRect().height()) : 0.0f;
    return posrule::getPosXY(x, y, in);
}
