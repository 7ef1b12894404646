#pragma once
// The tilt-shift gradient: a picture kept sharp in a band and fading into
// its blurred self beyond it, and the hidden form FJB ("渐变特效") that
// turns a picture file into such a picture for the picture video's
// gradient wipe.
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

#include "imaging/image_class.h"

// Works on 24-bit buffers of the same size: `dst` gets `src` sharp within
// `radius` pixels of the line through (centreX, centreY) at `angle`
// degrees (counter-clockwise from the horizontal, as seen), fading beyond
// it into a box blur of `src`, reached at twice the radius with the share
// `transperance` / 255 (0..255). Returns 0.
int IM_TiltShift(const quint8 *src, quint8 *dst, int width, int height, int stride, float angle,
                 int radius, int centreX, int centreY, int transperance);

// Centre and radius the form uses: a radius of 0 becomes `radiusPercent`
// of the width; x = -1 puts the centre at `xPercent` of the width counted
// from the right edge and `yPercent` of the height from the top.
struct TiltShiftPlace
{
    int x, y, radius;
};
TiltShiftPlace tiltShiftPlace(int width, int height, int x, int y, double xPercent, double yPercent,
                              int radius, double radiusPercent);

class FJBForm
{
public:
    QString caption() const { return QStringLiteral("渐变特效"); }

    // Images made on first use and dropped after every call that saves.
    std::unique_ptr<Cimage> JBImg, JBImgC;
    // The dialog's picture box.
    QImage PicSrc;
    // Where the dialog's preview would draw; empty: the picture's own size.
    QRect destination;

    // Turns `sFile` into its gradient picture, saved as PNG at `OutFile`
    // (a full disk asks Retry/Cancel), or, without an output file, drawn
    // into `DestPic`. Without `sFile` the pictures of `Pic` and `DestPic`
    // are used. A source that cannot be read writes nothing and leaves no
    // older output behind. `ShowPic`, `ZoomRate` and `RealPreview` have no
    // effect.
    void JBImgHandle(const QString &sFile, const QString &OutFile, QImage *Pic, QImage *DestPic, int x, int y,
                     double XPercent, double YPercent, float JBAngel, int Radiu, double RaduPercent,
                     bool ShowPic, int Transperance, double ZoomRate, bool RealPreview);
    // Releases both images (the form unloading).
    void unload();
};

// The form, made hidden on first use.
FJBForm &FJB();
