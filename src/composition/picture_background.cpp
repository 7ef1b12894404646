/*
 * Turns plain values into the sizes, list rows, mix settings and tool command lines of the
 * picture-background outputs, with no reading of controls here. The caller supplies slider values,
 * random numbers and list sizes, and acts on what comes back. Sizes are rounded half to even, and
 * the sides of a video canvas are made even. The command builders only join text around quoted
 * paths, and nothing is run here. Only applyEffect acts on anything: it changes the
 * picture-library picture behind a handle.
 */
#include "composition/picture_background.h"
#include "platform/tokenizer.h"

#include <QFileInfo>

#include "imaging/picture_library.h"
#include "platform/numbers.h"
#include "toolrun/video_format.h"

namespace picback {

namespace {

int rounded(double v)
{
    return int(num::roundEven(v));
}

} // namespace

QSize videoCanvas(int fgW, int fgH, bool topOn, bool bottomOn, double topPercent,
                  double bottomPercent)
{
    // The bottom band is the default, so a canvas with neither caption ticked still grows by the
    // bottom percentage.
    double bands = bottomPercent;
    if (topOn && bottomOn)
        bands = topPercent + bottomPercent;
    else if (topOn)
        bands = topPercent;
    // Example: fgH 720 with both bands at 10 and 15 gives 720 / 100 × 125 = 900.
    const int H = rounded(fgH / 100.0 * (100.0 + bands));
    return QSize(vformat::evenSide(fgW), vformat::evenSide(H));
}

int drawnBackRow(int gridRows, double r)
{
    if (gridRows < 2)
        return 0;
    // Row 0 is the header, so r = 0 gives row 1. Example: 5 rows, r = 0.1 gives round(1.5) = 2; r
    // = 0.9 gives round(5.5) = 6, held to the last row, 4.
    return qMin(rounded(r * gridRows + 1), gridRows - 1);
}

int orderedBackRow(int foreRow, int gridRows)
{
    if (gridRows < 2)
        return 0;
    // Keeps the foreground's row inside the data rows 1 … gridRows − 1.
    return qBound(1, foreRow, gridRows - 1);
}

QSize foregroundBox(int fgW, int fgH, int backW, int backH)
{
    // A non-positive side is returned as it is, which avoids a zero division in the aspect ratio.
    if (fgW <= 0 || fgH <= 0)
        return QSize(fgW, fgH);
    const double r = double(fgW) / fgH;
    int Pw = fgW, Ph = fgH;
    // Width is fitted first, then height. Example: 1920×1080 in 1280×1280 gives 1280 × round(1280
    // / 1.777…) = 720, and the height already fits.
    if (backW < Pw) {
        Pw = backW;
        Ph = rounded(Pw / r);
    }
    if (backH < Ph) {
        Ph = backH;
        Pw = rounded(Ph * r);
    }
    return QSize(Pw, Ph);
}

Mix mixChoice(int mixIndex, double touM)
{
    Mix m;
    // Indices below 2 or above 23 all fall through to the overlay.
    if (mixIndex >= 2 && mixIndex <= 23) {
        m.overlay = false;
        m.blendMode = mixIndex - 1;
        m.opacity = rounded(100.0 - touM);
        return m;
    }
    // Example: touM 30 gives a = 30, b = 70.
    m.a = rounded(touM);
    m.b = rounded(100.0 - touM);
    return m;
}

QSize fitToArea(int W, int H, int areaW, int areaH)
{
    if (W <= 0 || H <= 0)
        return QSize(W, H);
    const double r2 = double(W) / H;
    if (W > areaW) {
        W = areaW;
        H = rounded(W / r2);
    }
    if (H > areaH) {
        H = areaH;
        W = rounded(H * r2);
    }
    return QSize(W, H);
}

bool isPngName(const QString &path)
{
    // Only the last three letters are compared, so "a.PNG" matches, and a name ending in "png"
    // without a dot does too.
    return path.right(3).compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0;
}

QString frameGrabCommand(const QString &forePath, const QString &workDir, const QString &squarePixels)
{
    // With -ss placed before -i, the tool seeks the input to 1 s before taking the single frame.
    return QStringLiteral("-ss 1 -i ") + quotedArg(forePath) +
           (squarePixels.isEmpty() ? QString() : QStringLiteral(" -vf ") + squarePixels) +
           QStringLiteral(" -vframes 1 -f image2 -q:v 0 -y ") + quotedArg(workDir + u'/' + kForBmp);
}

QString videoCommand(const VideoInputs &in)
{
    // The looped canvas ends with "-shortest"; a foreground whose sound ends
    // before its pictures would end the video there too, so its sound is
    // padded with silence up to the video's length.
    return QStringLiteral("-ss 0 -t ") + in.durationText + QStringLiteral(" -loop 1 -i ") +
           quotedArg(in.canvasPath) + QStringLiteral("  ") + in.decoderOptions + QStringLiteral("-i ") +
           quotedArg(in.forePath) + QStringLiteral(" -filter_complex \"") +
           (in.squarePixels.isEmpty() ? QStringLiteral("[0:v][1:v]")
                                      : QStringLiteral("[1:v]") + in.squarePixels + QStringLiteral("[fg];[0:v][fg]")) +
           QStringLiteral("overlay=0:") +
           QString::number(in.Tb) + u',' + vformat::encodeFilter() +
           QStringLiteral("[v]\" -shortest -map \"[v]\" -map 1:a? -af apad=whole_dur=") + in.durationText +
           QStringLiteral(" -y ") +
           (in.reencode ? QStringLiteral("-c:v mpeg4 ") : QString()) + QStringLiteral("-q:v 0 -q:a 0 ") +
           in.crfArg + u' ' + quotedArg(in.outPath);
}

QString stageText(int doneCount, const QString &tnumText)
{
    return QStringLiteral("图视叠加中") + QString::number(doneCount) + u'/' + tnumText + QStringLiteral("...");
}

QString diskFullText(const QString &outPath)
{
    return QFileInfo(outPath).absolutePath() + QStringLiteral("盘空间不足，请释放空间之后再行重试保存！");
}

RandomColours randomColours(double r1, double r2, double r3)
{
    // Example: 0.5 gives round(127.5) = 128 (half to even), so its complement is 127.
    const int r = rounded(r1 * 255), g = rounded(r2 * 255), b = rounded(r3 * 255);
    return {QColor(r, g, b), QColor(255 - r, 255 - g, 255 - b)};
}

bool applyEffect(int handle, int index, int blurStrength)
{
    // Only case 5 takes a caller's strength; every other effect uses fixed settings.
    switch (index) {
    case 1:
        return ConvertImageToGrayMode(handle);
    case 2:
        return PencilSketch(handle, 10, 0);
    case 3:
        return MotionBlur(handle, 35, 50);
    case 4:
        return GaussianBlur(handle, 100);
    case 5:
        return FarBlur(handle, blurStrength);
    case 6:
        return RadialBlur(handle, 40, 90, 20, 50);
    case 7:
        return ZoomBlur(handle, 20, 80, 20, 50);
    case 8:
        return Fragment(handle, 10, 50, 0);
    case 9:
        return Exposal(handle);
    case 10:
        return FindEdges(handle);
    case 11:
        return Splash(handle, 10, 2);
    case 12:
        return EdgeRobinson(handle);
    default:
        return false;
    }
}

} // namespace picback
