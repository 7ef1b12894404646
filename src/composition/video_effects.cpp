/*
 * Turns an effect name and a video's length in whole seconds into a filter text of the video tool,
 * and can splice that text into a command as a "-vf" option. The fade timings come from the two
 * helpers, and the splice leaves the command alone when the name is not an effect.
 */
#include "composition/video_effects.h"

#include "platform/numbers.h"

namespace {

// Example: 6 s gives 3, and 20 s or more gives 5.
QString fadeLength(int duration)
{
    return num::shortest(duration < 10 ? duration / 2.0 : 5.0);
}

QString fadeOutStart(int duration)
{
    // The fade-out ends exactly at the video's end: 6 s starts it at 3, and 20 s at 15.
    return num::shortest(duration - (duration < 10 ? duration / 2.0 : 5.0));
}

QString effectFilter(const QString &name, int duration)
{
    // Both fades use the same length, so fade-in and fade-out are symmetric.
    const QString d = fadeLength(duration);
    const QString fadeIn = QStringLiteral("fade=t=in:st=0:d=") + d;
    const QString fadeOut = QStringLiteral("fade=t=out:st=") + fadeOutStart(duration) +
                            QStringLiteral(":d=") + d;
    if (name == QStringLiteral("淡入淡出"))
        return fadeIn + u',' + fadeOut;
    if (name == QStringLiteral("淡入"))
        return fadeIn;
    if (name == QStringLiteral("淡出"))
        return fadeOut;
    if (name == QStringLiteral("渐晕"))
        return QStringLiteral("vignette=PI/4");
    // eval=frame re-evaluates the angle on every frame, so the added random part of up to PI/50
    // makes the vignette flicker.
    if (name == QStringLiteral("闪烁渐晕"))
        return QStringLiteral("vignette='PI/4+random(1)*PI/50':eval=frame");
    if (name == QStringLiteral("颤抖"))
        // The shaking half-size window is brought back to the frame's size.
        return QStringLiteral("crop='in_w/2:in_h/2:(in_w-out_w)/2+((in_w-out_w)/2)*sin(n/10):"
                              "(in_h-out_h)/2+((in_h-out_h)/2)*sin(n/7)',scale=iw*2:ih*2");
    if (name == QStringLiteral("色彩变幻"))
        return QStringLiteral("hue='H=2*PI*t:s=sin(2*PI*t)+1'");
    if (name == QStringLiteral("镜像翻转"))
        return QStringLiteral(
            "crop=iw/2:ih:0:0,split[left][tmp];[tmp]hflip[right];[left]pad=iw*2[a];[a][right]overlay=w");
    if (name == QStringLiteral("水平翻转"))
        return QStringLiteral("hflip");
    if (name == QStringLiteral("垂直翻转"))
        return QStringLiteral("vflip");
    // Each grey value is averaged with the inverse of the pixel 4 to the left and 4 above, which
    // gives a relief look.
    if (name == QStringLiteral("浮雕效果"))
        return QStringLiteral("format=gray,geq=lum_expr='(p(X,Y)+(256-p(X-4,Y-4)))/2'");
    return {};
}

} // namespace

QString VideoEffectArgs(const QString &name, int duration, const QString &command, bool filterOnly)
{
    const QString filter = effectFilter(name, duration);
    // With `filterOnly` the command is never looked at.
    if (filterOnly || filter.isEmpty())
        return filter;
    QString out = command;
    // Every occurrence of " -y " gets the option, and a command without one comes back unchanged.
    out.replace(QStringLiteral(" -y "), QStringLiteral(" -vf ") + filter + QStringLiteral(" -y "));
    return out;
}
