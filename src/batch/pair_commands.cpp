/*
 * Builds the tool command texts for one foreground/background pair from plain values: the
 * pre-passes (colour, background trim or blur, cover frame, key frame), the overlay in one of four
 * forms, and the cover attach. Small helpers work out the numbers written into them, such as blur
 * radius, opacity alpha, overlay size, key similarity and movement period. Random variants take
 * their randomness from the r values or the clock seconds they are given. Intermediate results are
 * written to fixed work-file names under the work folder. For the hardware path, encoder options
 * are swapped into finished texts by replacing option text outside quotes.
 */
#include "batch/pair_commands.h"
#include "platform/tokenizer.h"

#include <cmath>

#include "platform/numbers.h"
#include "toolrun/command_finish.h"
#include "toolrun/video_format.h"

namespace batch {
namespace {

// The double quote placed around whole filter graphs and map labels, so each travels as one
// argument.
const QString Q = QStringLiteral("\"");

QString n(double v)
{
    return num::shortest(v);
}

} // namespace

bool isHardwarePath(bool speedTicked, int speedIndex)
{
    // Kind 0 means none is chosen, so ticking acceleration alone stays on the software path.
    return speedTicked && speedIndex >= 1;
}

QString hardwareEncoderText(int speedIndex)
{
    if (speedIndex <= 0)
        return {};
    return speedIndex == 1 ? QStringLiteral("  -c:v h264_qsv ") : QStringLiteral(" -c:v h264_nvenc ");
}

QString pairToolName(bool hardwarePath)
{
    return hardwarePath ? QStringLiteral("RorIredi64.exe") : QStringLiteral("RorIredi.exe");
}

QString encoderAfterEachY(const QString &command, const QString &encoder)
{
    // A " -y " inside a quoted path is part of a file name, not an option.
    return cmdfinish::replaceOutsideQuotes(command, QStringLiteral(" -y "), QStringLiteral(" -y ") + encoder);
}

QString encoderForLibx264(const QString &command, const QString &encoder)
{
    return cmdfinish::replaceOutsideQuotes(command, QStringLiteral("-vcodec libx264"), encoder);
}

QString blurFilter(const QString &blursText, bool randomMode, double r1, double r2)
{
    if (randomMode) {
        // With r1 = 0.5 and r2 = 0.5 the radius is floor(12.5) = 12 and the power floor(4.5) = 4,
        // giving "[0:v]boxblur=12:4".
        const int radius = int(std::floor(r1 * 15 + 5));
        const int power = int(std::floor(r2 * 5 + 2));
        return QStringLiteral("[0:v]boxblur=") + QString::number(radius) + u':' + QString::number(power);
    }
    const double v = num::leadingNumber(blursText);
    // The combo text is written as it stands; only the power uses the parsed number: "7" gives
    // floor(3.5) + 1 = 4, so "[0:v]boxblur=7:4".
    const int power = int(std::floor(v / 2)) + 1;
    return QStringLiteral("[0:v]boxblur=") + blursText + u':' + QString::number(power);
}

double opacityAlpha(int v, bool randomMode, double r)
{
    // r = 0.5 gives 0.6; outside random mode, v = 3 gives 0.7.
    if (randomMode)
        return num::roundEven(r * 0.8 + 0.2, 1);
    return (10.0 - v) / 10.0;
}

QString opacityPiece(int v, bool chromaKey, double alpha)
{
    // Opacity 0 mixes no alpha. "[0:v]" does not begin with "[1:v]", so plainForeground takes its
    // own labelled path and ignores this text.
    if (v == 0)
        return chromaKey ? QString() : QStringLiteral("[0:v]");
    const QString mix = QStringLiteral("format=yuva444p,colorchannelmixer=aa=") + n(alpha);
    if (chromaKey)
        return mix;
    // The mixed foreground is labelled [valpha] and the text ends with both overlay inputs, so
    // "overlay=..." can follow directly; plainForeground puts the scale in after the leading
    // "[1:v]".
    return QStringLiteral("[1:v]") + mix + QStringLiteral("[valpha];[0:v][valpha]");
}

bool ColourPieces::empty() const
{
    return eq.isEmpty() && shadows.isEmpty() && highlights.isEmpty() && midtones.isEmpty() &&
           sharpen.isEmpty();
}

ColourPieces colourPieces(const ColourOptions &o, bool randomMode, double secondsSinceMidnight,
                          int balanceDecimals)
{
    ColourPieces p;
    // Without adjust every piece stays empty, so empty() is true.
    if (!o.adjust)
        return p;
    if (o.sharpen)
        p.sharpen = QStringLiteral("unsharp=luma_msize_x=7:luma_msize_y=7:luma_amount=2.5");
    // s lies in -1..1. Random contrast is round(s, 2) + 1 and saturation round(2s, 2) + 1, so s =
    // 0.5 gives contrast 1.5 and saturation 2.
    const double s = std::sin(secondsSinceMidnight);
    p.eq = QStringLiteral("eq=");
    if (o.contrast)
        p.eq += QStringLiteral("contrast=") +
                (randomMode ? n(num::roundEven(s, 2) + 1) : o.contrastText);
    if (o.saturation)
        p.eq += QStringLiteral(":saturation=") +
                (randomMode ? n(num::roundEven(2 * s, 2) + 1) : o.saturationText);
    // With only saturation ticked the text reads "eq=:saturation=..." and becomes
    // "eq=saturation=...". With neither ticked it stays "eq=".
    if (o.contrast || o.saturation)
        p.eq.replace(QStringLiteral("=:"), QStringLiteral("="));
    if (o.balance) {
        // Random mode: each value 0.6 with a variation of up to +-0.4 taken
        // from the clock, to `balanceDecimals` decimals.
        const double rv = 0.6 + num::roundEven(s * 0.4, balanceDecimals);
        auto band = [&](const QString &a, const QString &b, const QString &c, double v) {
            // Outside random mode the value is divided by ten: a dark value of 3 writes 0.3 for
            // all three channels.
            const QString t = n(randomMode ? rv : v / 10.0);
            return QStringLiteral("colorbalance=") + a + u'=' + t + u':' + b + u'=' + t + u':' + c +
                   u'=' + t;
        };
        if (o.dark)
            p.shadows = band(QStringLiteral("rs"), QStringLiteral("gs"), QStringLiteral("bs"), o.darkValue);
        if (o.mean)
            p.midtones = band(QStringLiteral("rm"), QStringLiteral("gm"), QStringLiteral("bm"), o.meanValue);
        if (o.bright)
            p.highlights = band(QStringLiteral("rh"), QStringLiteral("gh"), QStringLiteral("bh"), o.brightValue);
    }
    return p;
}

OverlaySize overlaySize(int backWidth, int foreWidth, int foreHeight, double share)
{
    OverlaySize s;
    // Background 1920 at share 0.5 gives width 960; a 1280x720 foreground has aspect 1.777..., so
    // height 960 / 1.777... = 540. A zero foreground height gives aspect 0 and height 0.
    s.width = vformat::evenSide(int(num::roundEven(backWidth * share)));
    const double aspect = foreHeight != 0 ? double(foreWidth) / double(foreHeight) : 0.0;
    s.height = vformat::evenSide(aspect != 0 ? int(num::roundEven(s.width / aspect)) : 0);
    return s;
}

double sizeShare(double fromPercent, double toPercent, double r)
{
    // From 30 to 50 at r = 0.25: (30 + 0.25 x 20) / 100 = 0.35.
    return (fromPercent + r * (toPercent - fromPercent)) / 100.0;
}

double pairSizeShare(double foreSizePercent, bool upperBoundInUse, double upperPercent, double r)
{
    // When the bound is not in use both ends are equal, so r has no effect.
    return sizeShare(foreSizePercent, upperBoundInUse ? upperPercent : foreSizePercent, r);
}

QString workFile(const QString &workDir, const QString &name)
{
    // Joined with '/' on every platform.
    return workDir + u'/' + name;
}

QString colourPrePassCommand(const QString &forePath, const ColourPieces &p, const QString &workDir,
                             const QStringList &audioFormats)
{
    // The adjusted picture is a labelled output so that every sound track
    // can be mapped beside it; an unlabelled graph would take one track.
    return QStringLiteral("-i ") + quotedArg(forePath) + QStringLiteral(" -filter_complex ") + Q + p.eq +
           u',' + p.shadows + u',' + p.highlights + u',' + p.midtones + u',' + p.sharpen + u',' +
           vformat::encodeFilter() + QStringLiteral("[v]") + Q + QStringLiteral(" -map ") + Q +
           QStringLiteral("[v]") + Q + QStringLiteral(" -map 0:a? -q:v 0  -c:v mpeg4 ") +
           vformat::mp4AudioCodecArgs(audioFormats) + QStringLiteral("  -y ") +
           quotedArg(workFile(workDir, kColorMp4));
}

double coverStartTime(double foreDuration, double r)
{
    // One second in from either end where the clip is long enough; a
    // shorter clip takes its frame from its first half, so that the time
    // always lies inside it.
    if (foreDuration > 2)
        return num::roundEven((foreDuration - 2) * r + 1, 3);
    // Duration 10 at r = 0.5 gives 8 x 0.5 + 1 = 5.000; duration 1.5 at r = 0.5 gives 0.375. A
    // negative duration counts as 0.
    return num::roundEven(qMax(0.0, foreDuration) * r / 2, 3);
}

QString coverFrameCommand(double startTime, const QString &forePath, bool forBase, int foreWidth,
                          int foreHeight, int backWidth, int backHeight, const QString &workDir)
{
    const QString head = QStringLiteral("-ss ") + n(startTime) + QStringLiteral(" -i ") + quotedArg(forePath);
    // For the base, the frame keeps the foreground's size; otherwise it is scaled to the
    // background's size.
    if (forBase)
        return head + QStringLiteral(" -vframes 1 -f image2 -q:v 0 -an -sn -s ") +
               QString::number(foreWidth) + u':' + QString::number(foreHeight) +
               QStringLiteral(" -y ") + quotedArg(workFile(workDir, kCoverPng));
    return head + QStringLiteral(" -vframes 1 -f image2 -q:v 0 -an -sn  -s ") +
           QString::number(backWidth) + u':' + QString::number(backHeight) +
           QStringLiteral("  -y ") + quotedArg(workFile(workDir, kCoverPng));
}

QString backgroundTrimCommand(const QString &backPath, const QString &durationText,
                              const QString &blur, const QString &workDir, const QString &encoder,
                              const QString &squarePixels)
{
    QString c = QStringLiteral("-i ") + quotedArg(backPath) + QStringLiteral(" -t ") + durationText;
    // The square-pixel filter comes first, so the blur works on the frames as shown. blur.mid(5)
    // drops the five-character "[0:v]" label, which a single-input -vf does not take.
    c += QStringLiteral(" -vf ") + (squarePixels.isEmpty() ? QString() : squarePixels + u',') +
         (blur.isEmpty() ? QString() : blur.mid(5) + u',') + vformat::encodeFilter();
    c += QStringLiteral(" -q:v 0 -vcodec libx264 -y ") + quotedArg(workFile(workDir, kSizeBMp4));
    if (!encoder.isEmpty())
        c = encoderForLibx264(c, encoder);
    return c;
}

QString blurPassCommand(const QString &backPath, const QString &blur, int backWidth,
                        int backHeight, const QString &workDir)
{
    // Here the blur keeps its "[0:v]" label, and both sides are made even before the size is
    // written.
    return QStringLiteral("-i ") + quotedArg(backPath) + QStringLiteral(" -q:v 0 -an -vf ") +
           quotedArg(blur + u',' + vformat::encodeFilter()) + QStringLiteral("  -s ") +
           QString::number(vformat::evenSide(backWidth)) + u':' +
           QString::number(vformat::evenSide(backHeight)) + QStringLiteral(" -y ") +
           quotedArg(workFile(workDir, kBlurMp4));
}

QString namedKeyColour(const QString &comboText)
{
    // Any text not listed, including the automatic choice, gives an empty colour.
    static const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("绿色"), QStringLiteral("green")}, {QStringLiteral("蓝色"), QStringLiteral("blue")},
        {QStringLiteral("红色"), QStringLiteral("red")},   {QStringLiteral("黄色"), QStringLiteral("yellow")},
        {QStringLiteral("白色"), QStringLiteral("white")}, {QStringLiteral("黑色"), QStringLiteral("black")},
    };
    for (const auto &[zh, en] : names)
        if (comboText == zh)
            return en;
    return {};
}

QString keyColourFromBytes(int first, int second, int third)
{
    // Each value is masked to one byte and written as two upper-case hex digits in reverse order:
    // 0x00, 0xFF, 0x10 gives "0x10FF00".
    auto hex = [](int b) { return QStringLiteral("%1").arg(b & 0xFF, 2, 16, QChar(u'0')).toUpper(); };
    return QStringLiteral("0x") + hex(third) + hex(second) + hex(first);
}

QString keyFrameCommand(const QString &forePath, const QString &workDir)
{
    return QStringLiteral("-ss 1 -t 0.001 -i ") + quotedArg(forePath) +
           QStringLiteral(" -vframes 1 -y -q:v 0 ") + quotedArg(workFile(workDir, kColorJpg));
}

QString keySimilarityText(double koutu)
{
    // 30 gives 0.30, written "0.3". A value that rounds to zero, such as 0.4 (0.004), is written
    // as 0.01.
    const double s = num::roundEven(koutu / 100.0, 2);
    return s == 0 ? QStringLiteral("0.01") : n(s);
}

QString keyBlendText(double touM)
{
    // 1 gives 0.1.
    return n(touM / 10.0);
}

int movementPeriod(double moveValue)
{
    // CmbMove 20 gives 11. A larger number gives a shorter period, so the overlay climbs the frame
    // faster: y grows by (H-h) / period each second.
    return 31 - int(num::roundEven(moveValue));
}

namespace {

// The foreground's sound when it has one. A silent foreground gets "-an":
// with nothing to map the tool would otherwise pick the background's sound
// by itself.
QString audioPiece(const OverlayInputs &in)
{
    return in.foreHasAudio ? QStringLiteral("-map 1:a?") : QStringLiteral("-an");
}

// The forms that end with "-shortest" would end where a foreground's sound
// ends, before its pictures: the sound is padded with silence instead, up
// to the pair's length (an endless pad would run on past the pictures by
// what the tool holds back before it ends).
QString paddedAudioPiece(const OverlayInputs &in)
{
    return in.foreHasAudio ? QStringLiteral("-map 1:a? -af apad=whole_dur=") + in.foreDurationText
                           : QStringLiteral("-an");
}

// The foreground's scale to the overlay size; a foreground with pixels
// that are not square leaves it with square ones.
QString foregroundScale(const OverlayInputs &in)
{
    // For 960x540 with non-square pixels: "scale=960:540,setsar=1".
    return QStringLiteral("scale=") + QString::number(in.width) + u':' + QString::number(in.height) +
           (in.foreSquarePixels ? QString() : QStringLiteral(",setsar=1"));
}

// The foreground brought to the overlay size first, so that the size share
// and the position mean the same as in the chroma-key forms; the opacity
// chain follows on the same labelled stream.
QString plainForeground(const OverlayInputs &in)
{
    const QString scale = foregroundScale(in);
    // An alpha piece "[1:v]format=...[valpha];[0:v][valpha]" becomes
    // "[1:v]scale=...,format=...[valpha];[0:v][valpha]".
    if (in.opacity.startsWith(QStringLiteral("[1:v]")))
        return QStringLiteral("[1:v]") + scale + u',' + in.opacity.mid(5);
    return QStringLiteral("[1:v]") + scale + QStringLiteral("[fg];[0:v][fg]");
}

QString inputs(const OverlayInputs &in)
{
    QString c;
    if (in.stillLoop)
        c = QStringLiteral("-loop 1 -t ") + in.foreDurationText + u' ';
    return c + QStringLiteral("-i ") + quotedArg(in.backPath) + QStringLiteral(" -i ") + quotedArg(in.forePath);
}

QString keyChain(const OverlayInputs &in)
{
    // The foreground is keyed at its own size and scaled after.
    return QStringLiteral("[1:v]chromakey=") + in.keyColour + u':' + in.similarity + u':' + in.blend +
           u',' + foregroundScale(in);
}

// x swings between 0 and W-w with abs(sin), returning to 0 every 180 frames. y wraps at H-h
// through mod, with the divisor and the closing "\,(H-h))" added by overlayCommand. Commas are
// escaped so the graph does not split the expression.
const QString kMove = QStringLiteral("overlay=abs(sin(3.14159*n/180))*(W-w):y=mod(max(t\\,0)*(H-h)/");

// Behind the overlay in every form: the encoder's picture format.
QString encodeTail()
{
    return u',' + vformat::encodeFilter();
}

} // namespace

QString overlayCommand(const OverlayInputs &in)
{
    if (in.moving && in.chromaKey) {
        // Moving with chroma key: the bare opacity filters follow the key chain, the result is
        // labelled [ckout], and -shortest ends the output with the shorter input while the
        // foreground's sound is padded.
        return inputs(in) + QStringLiteral(" -shortest -filter_complex ") + Q + keyChain(in) +
               (in.opacity.isEmpty() ? QString() : u',' + in.opacity) + QStringLiteral("[ckout];[0:v][ckout]") +
               kMove + QString::number(in.period) + QStringLiteral("\\,(H-h))") + encodeTail() +
               QStringLiteral("[out]") + Q +
               QStringLiteral(" -map ") + Q + QStringLiteral("[out]") + Q + u' ' + paddedAudioPiece(in) + u' ' +
               in.crfArg + QStringLiteral(" -y -q:v 0 -q:a 0  ") + QStringLiteral(" -y ") + quotedArg(in.outPath);
    }
    if (in.moving) {
        // Moving without a key has an unlabelled graph and no -shortest; the sound mapping comes
        // after the graph.
        return inputs(in) + QStringLiteral(" -filter_complex ") + Q + plainForeground(in) + kMove +
               QString::number(in.period) + QStringLiteral("\\,(H-h))") + encodeTail() + Q + u' ' + in.crfArg +
               QStringLiteral(" -y -q:v 0 -q:a 0  ") + QStringLiteral(" -y ") + audioPiece(in) + u' ' +
               quotedArg(in.outPath);
    }
    if (in.chromaKey) {
        return inputs(in) + u' ' + QStringLiteral("-shortest -filter_complex ") + Q + keyChain(in) +
               QStringLiteral("[ckout];[0:v][ckout]overlay=x=") + QString::number(in.x) +
               QStringLiteral(":y=") + QString::number(in.y) + encodeTail() + QStringLiteral("[out]") + Q +
               QStringLiteral(" -map ") + Q + QStringLiteral("[out]") + Q + u' ' + paddedAudioPiece(in) + u' ' +
               QStringLiteral("   -y -q:v 0 -q:a 0 ") + in.crfArg + u' ' + quotedArg(in.outPath);
    }
    // Static plain form: "overlay=x:y" after the scaled foreground.
    return inputs(in) + QStringLiteral(" -filter_complex ") + Q + plainForeground(in) +
           QStringLiteral("overlay=") + QString::number(in.x) + u':' + QString::number(in.y) + encodeTail() +
           Q + u' ' +
           in.crfArg + QStringLiteral(" -y -q:v 0 -q:a 0 ") + QStringLiteral(" -y  ") + audioPiece(in) +
           u' ' + quotedArg(in.outPath);
}

QString overlayEncodePrefix(const QString &threadsArg, const QString &foreDurationText)
{
    // Placed before the first input, -ss 0 -t limits that input, the background, to the
    // foreground's duration.
    return threadsArg + QStringLiteral("-ss 0 -t ") + foreDurationText + u' ';
}

QString coverAttachCommand(const QString &threadsArg, const QString &outPath,
                           const QString &coverPicture, const QString &target)
{
    // With -map 1 first the picture becomes output stream 0, which -disposition:0 marks as the
    // attached picture; -c copy copies every stream without encoding.
    return threadsArg + QStringLiteral("-i ") + quotedArg(outPath) + QStringLiteral(" -i ") +
           quotedArg(coverPicture) +
           QStringLiteral("  -map 1 -map 0 -disposition:0 attached_pic -y -q:v 0 -q:a 0 -c copy ") +
           quotedArg(target);
}

} // namespace batch
