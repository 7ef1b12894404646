/*
 * Applies a tilt-shift gradient to 24-bit pixel buffers and drives it from the hidden form FJB.
 * JBImgHandle loads a source into JBImg and gives JBImgC the same size. tiltShiftPlace turns the
 * caller's fixed or percentage placement into a centre and a radius. IM_TiltShift then mixes each
 * pixel of the source with its box blur, according to its distance from the line. The result is
 * either saved to OutFile, after which both images are released, or drawn into DestPic, in which
 * case both are kept for the next call.
 */
#include "imaging/tilt_shift.h"

#include "imaging/picture_io.h"
#include "imaging/picture_library.h"
#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int IM_TiltShift(const quint8 *src, quint8 *dst, int width, int height, int stride, float angle,
                 int radius, int centreX, int centreY, int transperance)
{
    // Bad input leaves `dst` untouched and still returns 0, so callers cannot tell it from
    // success.
    if (!src || !dst || width < 1 || height < 1 || stride < 3 * width)
        return 0;
    const QImage source(src, width, height, stride, QImage::Format_BGR888);
    // The blur grows with the sharp band, but never below 2 pixels: a radius of 120 gives a blur
    // of 20, and a radius of 6 gives 2.
    const int blurRadius = std::max(2, radius / 6);
    const QImage blurred =
        boxBlur(source.convertToFormat(QImage::Format_RGB32), blurRadius).convertToFormat(QImage::Format_BGR888);
    const double strength = std::clamp(transperance, 0, 255) / 255.0;
    const double a = double(angle) * M_PI / 180.0;
    // Distance from the line: along its normal (screen rows grow downward).
    const double nx = std::sin(a), ny = std::cos(a);
    const double r = std::max(radius, 0);
    for (int y = 0; y < height; ++y) {
        const quint8 *s = src + size_t(y) * stride;
        const quint8 *b = blurred.constScanLine(y);
        quint8 *d = dst + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const double dist = std::abs((x - centreX) * nx + (y - centreY) * ny);
            double w;
            // Weight of the blurred pixel: 0 inside the band, rising linearly up to `strength` at
            // 2r. For example, r = 100, dist = 150 and transperance 255 give w = 0.5. With r = 0
            // every pixel gets the full strength.
            if (dist <= r)
                w = 0;
            else if (r > 0 && dist < 2 * r)
                w = (dist - r) / r * strength;
            else
                w = strength;
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                d[i] = quint8(std::lround(s[i] + (b[i] - s[i]) * w));
            }
        }
    }
    return 0;
}

TiltShiftPlace tiltShiftPlace(int width, int height, int x, int y, double xPercent, double yPercent,
                              int radius, double radiusPercent)
{
    TiltShiftPlace p{x, y, radius};
    if (p.radius == 0)
        p.radius = int(num::roundEven(width * radiusPercent / 100.0));
    if (x == -1) {
        // With width 1000 and xPercent 30 the centre lands at x = 700, because the percentage is
        // counted from the right edge. roundEven rounds halves to even.
        p.x = int(num::roundEven((100.0 - xPercent) * width / 100.0));
        p.y = int(num::roundEven(height * yPercent / 100.0));
    }
    return p;
}

void FJBForm::JBImgHandle(const QString &sFile, const QString &OutFile, QImage *Pic, QImage *DestPic, int x,
                          int y, double XPercent, double YPercent, float JBAngel, int Radiu,
                          double RaduPercent, bool ShowPic, int Transperance, double ZoomRate,
                          bool RealPreview)
{
    Q_UNUSED(ShowPic);
    Q_UNUSED(ZoomRate);
    Q_UNUSED(RealPreview);
    if (!JBImg)
        JBImg = std::make_unique<Cimage>();
    if (!JBImgC)
        JBImgC = std::make_unique<Cimage>();
    // Neither branch can be skipped, so `loaded` is always set before the size check below uses
    // it.
    bool loaded;
    if (!sFile.isEmpty()) {
        loaded = JBImg->LoadPictureFromFile(sFile);
        // The result starts as a copy of the source.
        loaded = loaded && JBImgC->CreateNewImage(JBImg->Width(), JBImg->Height());
    } else {
        loaded = JBImg->LoadPictureFromStdPicture(Pic);
        if (loaded && !JBImgC->LoadPictureFromStdPicture(DestPic))
            JBImgC->CreateNewImage(JBImg->Width(), JBImg->Height());
    }
    // The effect needs a source, and a result of the same size.
    if (loaded && (JBImgC->Width() != JBImg->Width() || JBImgC->Height() != JBImg->Height()))
        loaded = JBImgC->CreateNewImage(JBImg->Width(), JBImg->Height());
    if (!loaded) {
        if (!OutFile.isEmpty()) {
            // Removes an older OutFile unless it is the source itself, so a failed run leaves no
            // earlier result behind. Dropping the images only happens on the file path.
            pictureio::dropStaleOutput(OutFile, {sFile});
            unload();
        }
        return;
    }
    const int W = JBImg->Width(), H = JBImg->Height();
    const TiltShiftPlace place = tiltShiftPlace(W, H, x, y, XPercent, YPercent, Radiu, RaduPercent);
    // Both buffers are walked with the source's stride. The size match enforced above is what
    // keeps JBImgC's rows lined up with JBImg's.
    IM_TiltShift(JBImg->Pointer(), JBImgC->Pointer(), W, H, JBImg->Stride(), JBAngel, place.radius, place.x,
                 place.y, Transperance);

    if (!OutFile.isEmpty()) {
        JBImgC->SavePictureToFile(OutFile, DiskFullAsk::Critical);
        // Saving ends the job, so the images are dropped. The preview branch below keeps them for
        // the next call.
        unload();
    } else if (DestPic) {
        JBImgC->Render(DestPic, destination.x(), destination.y(), destination.width(), destination.height(),
                       place.x, place.y, W, H);
    }
}

void FJBForm::unload()
{
    JBImg.reset();
    JBImgC.reset();
}

FJBForm &FJB()
{
    // A function-local static: made on the first call and shared by every caller afterwards.
    static FJBForm form;
    return form;
}
