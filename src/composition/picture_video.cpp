/*
 * Builds the tool argument texts and concat lists of the picture video from plain values, keeping
 * no state between calls. Each picture becomes a one-second MPEG-4 clip, either of a looped still
 * or of numbered wipe frames. A wiped picture is listed as rounds of three stills and one wipe,
 * and that list is stream-copied into a single clip. The music is repeated in a concat list and
 * cut to the total length. finalCommand then lays the joined clips under the music, with an
 * optional overlay graph.
 */
#include "composition/picture_video.h"

#include <algorithm>
#include <cmath>

#include "composition/picture_background.h"
#include "platform/numbers.h"
#include "toolrun/concat_list.h"
#include "toolrun/video_format.h"

namespace picturevideo {

namespace {

int whole(double v)
{
    return int(num::roundEven(v));
}

QString clipOptions(const QString &crfArg, const QString &clip)
{
    // Shared tail of the still and wipe commands: one second at 25 frames a second, so each clip
    // holds 25 frames. The CRF argument goes after -y and before the quoted output.
    return QStringLiteral(" -t 1  -r 25 -b:v 2000k -q:v 0 -vcodec mpeg4 -y ") + crfArg + QStringLiteral(" \"") +
           clip + u'"';
}

} // namespace

QRect frameFit(int w, int h, int W, int H)
{
    // A picture without a positive side gets a null QRect, and fitToArea is not called.
    if (w < 1 || h < 1)
        return {};
    const QSize t = picback::fitToArea(w, h, W, H);
    // The offsets centre the fitted size. A 1280x720 fit in a 1920x1080 frame gives x 320 and y
    // 180. An odd margin of 5 gives 2.5, which rounds to 2.
    return QRect(whole((W - t.width()) / 2.0), whole((H - t.height()) / 2.0), t.width(), t.height());
}

QString stillClipCommand(const QString &picture, const QString &crfArg, const QString &clip)
{
    return QStringLiteral("-loop 1 -i \"") + picture + u'"' + clipOptions(crfArg, clip);
}

QString wipeClipCommand(const QString &framePattern, const QString &crfArg, const QString &clip)
{
    return QStringLiteral("-f image2 -i \"") + framePattern + u'"' + clipOptions(crfArg, clip);
}

QString listCopyCommand(const QString &listFile, bool safe0, const QString &clip)
{
    // The listed clips are joined by stream copy, without re-encoding.
    return concatlist::input(listFile, safe0) + QStringLiteral(" -y -c copy \"") + clip + u'"';
}

int clipSeconds(int L, bool wipe)
{
    // Without the wipe, a picture lasts exactly L. With it, L is rounded up to whole 4-second
    // rounds: L 5 gives 4 * (8 / 4) = 8, L 4 gives 4, and L ≤ 0 gives 0.
    if (!wipe)
        return L;
    return L <= 0 ? 0 : 4 * ((L + 3) / 4);
}

QStringList wipeList(const QString &wipeClip, const QString &stillClip, int L)
{
    QStringList lines;
    // One round is listed per started 4 seconds, matching clipSeconds. L 5 runs count 0 and 4 and
    // gives 8 lines; L ≤ 0 gives an empty list.
    for (int count = 0; count < L; count += 4)
        lines << stillClip << stillClip << stillClip << wipeClip;
    return lines;
}

int musicRepetitions(double total, double duration)
{
    // The negated comparisons also send NaN durations or totals to 0.
    if (!(duration > 0) || !(total > 0))
        return 0;
    // Adding 0.5 before rounding makes the loop tend to outlast the total. Total 10 with duration
    // 3 gives 3.83, so 4 copies. Total 9 with duration 3 gives 3.5, which also rounds to 4.
    return int(num::roundEven(total / duration + 0.5));
}

int randomItem(double r, int count)
{
    if (count < 1)
        return -1;
    // The clamp keeps r at or above 1 in range. With count 5, r 0.999 gives 4, and r 1.0 gives 5,
    // clamped to 4. An empty list gives -1.
    return std::clamp(int(std::floor(r * count)), 0, count - 1);
}

QString musicCutCommand(double total, const QString &listFile, bool safe0, const QString &out)
{
    // The -ss 0 -t total placed before the concat input limits the read of the repeated list to
    // total seconds. -vn drops any picture stream.
    return QStringLiteral("-ss 0 -t ") + num::shortest(total) + u' ' + concatlist::input(listFile, safe0) +
           QStringLiteral(" -y -vn -c copy \"") + out + u'"';
}

QString overlayGraph(int clipsInput, const QString &effect, const QString &drawtext)
{
    QStringList parts;
    if (!effect.isEmpty())
        parts << effect;
    if (!drawtext.isEmpty())
        parts << drawtext;
    if (parts.isEmpty())
        return {};
    // Example: clipsInput 1 with effect E and drawtext D gives "[1:v]E,D,<encoder format>[v]". The
    // [v] label is what finalCommand maps when given a graph option.
    return u'[' + QString::number(clipsInput) + QStringLiteral(":v]") + parts.join(u',') + u',' +
           vformat::encodeFilter() + QStringLiteral("[v]");
}

QString finalCommand(const QString &musicFile, const QString &clipList, bool safe0,
                     const QString &graphOption, double seconds, const QString &crfArg, const QString &outPath)
{
    const bool music = !musicFile.isEmpty();
    QString cmd;
    // With music, the music file is input 0 and the joined clips become input 1, so the picture
    // map switches to 1:v and the sound map uses 0:a.
    if (music)
        cmd += QStringLiteral("-i \"") + musicFile + QStringLiteral("\" ");
    cmd += concatlist::input(clipList, safe0);
    // Without a graph, the clips' picture is stream-copied. With one, the graph's [v] output is
    // mapped and re-encoded.
    if (graphOption.isEmpty())
        cmd += QStringLiteral(" -map ") + (music ? QStringLiteral("1:v") : QStringLiteral("0:v")) +
               QStringLiteral(" -c:v copy");
    else
        cmd += u' ' + graphOption + QStringLiteral(" -map [v]");
    // asetpts=N/SR/TB retimes the samples by their count, so loop restarts cannot overlap. apad
    // adds silence, and -t cuts the sound at the clips' length.
    if (music)
        cmd += QStringLiteral(" -map 0:a -af asetpts=N/SR/TB,apad -t ") + num::shortest(seconds) +
               QStringLiteral(" -c:a aac");
    // The quality options are added only on the re-encoding path.
    cmd += graphOption.isEmpty() ? QStringLiteral(" -y ") : QStringLiteral(" -y -q:v 0 -q:a 0 ");
    return cmd + crfArg + QStringLiteral(" \"") + outPath + u'"';
}

} // namespace picturevideo
