/*
 * Computes the preview's still sizes and builds the tool commands of the pair modes' still preview
 * and keyed clip. Each command quotes its paths and writes into the work folder under fixed names.
 * backgroundStill or backgroundFromForeground fits the background into the preview area, and
 * foregroundStill sizes the foreground against that result. The commands pass files along by name:
 * For.mp4 is overlaid into MyFor.mp4, which cropCommand cuts into For.jpg, and keyCutCommand's
 * clip is read by keyCompositeCommand.
 */
#include "composition/still_preview.h"
#include "platform/tokenizer.h"

#include "platform/numbers.h"
#include "toolrun/video_format.h"

namespace preview {
namespace {

const QString Q = QStringLiteral("\"");

QString text(int v)
{
    return QString::number(v);
}

int whole(double v)
{
    return int(num::roundEven(v));
}

QString file(const QString &workDir, const QString &name)
{
    return batch::workFile(workDir, name);
}

// Narrowed to the area's width, then lowered to its height.
StillSize limitToArea(StillSize s, int areaW, int areaH)
{
    // The height is checked after the width has been narrowed, so a still both too wide and too
    // tall ends inside both limits. Example: 1600x1200 (aspect 1.333) in an 800x500 area first
    // becomes 800x600, then 667x500.
    if (s.width > areaW) {
        s.width = areaW;
        s.height = whole(areaW / s.aspect);
    }
    if (s.height > areaH) {
        s.height = areaH;
        s.width = whole(areaH * s.aspect);
    }
    return s;
}

} // namespace

bool sweepRemovesName(const QString &fileName)
{
    // The match ignores case and can fall anywhere in the name. So "Tool.EXE" and "a.exe.bak" are
    // kept, while "Back.jpg" is removed.
    return !fileName.toLower().contains(QStringLiteral(".exe"));
}

StillSize backgroundStill(int cellW, int cellH, int areaW, int areaH)
{
    // A row without a positive size returns the default 0x0 with aspect 0, before the aspect
    // division is reached.
    if (cellW <= 0 || cellH <= 0)
        return {};
    StillSize s;
    s.width = cellW;
    s.height = cellH;
    s.aspect = double(cellW) / double(cellH);
    return limitToArea(s, areaW, areaH);
}

StillSize backgroundFromForeground(const StillSize &fitted, int foreCellW, double share, int areaW,
                                   int areaH)
{
    // Without a usable fitted still or foreground width, the fitted size is returned unchanged.
    if (fitted.width <= 0 || fitted.height <= 0 || foreCellW <= 0)
        return fitted;
    StillSize s;
    s.aspect = double(fitted.width) / double(fitted.height);
    // Example: share 0.5 and a 400-wide foreground give a 600-wide background. With a fitted
    // aspect of 1.5 it is 400 high, then it is limited to the area.
    s.width = whole((2 - share) * foreCellW);
    s.height = whole(s.width / s.aspect);
    return limitToArea(s, areaW, areaH);
}

StillSize foregroundStill(int bgW, int bgH, double share, int fw, int fh)
{
    if (fw <= 0 || fh <= 0)
        return {};
    StillSize s;
    s.aspect = double(fw) / double(fh);
    // Example: an 800x450 background, share 0.5 and a 1000x2000 row (aspect 0.5) give width 400
    // and height 800. That is over 450, so the result becomes 225x450.
    s.width = whole(bgW * share);
    s.height = whole(s.width / s.aspect);
    if (s.height > bgH) {
        s.height = bgH;
        s.width = whole(bgH * s.aspect);
    }
    return s;
}

std::optional<QSize> rescaledForeground(int backW, double share, int shownW, int shownH)
{
    // With no aspect, there is no size to keep.
    if (shownW <= 0 || shownH <= 0)
        return std::nullopt;
    const double aspect = double(shownW) / double(shownH);
    // Unlike foregroundStill, this size is not limited to the background's height.
    const int w = whole(backW * share);
    return QSize(w, whole(w / aspect));
}

// mid drops the first characters, as many as "[0:v]" has, so this relies on the batch blur text
// starting with that label.
QString blurPiece(const QString &blursText)
{
    // The batch's blur without its input label.
    return batch::blurFilter(blursText, false, 0, 0).mid(QStringLiteral("[0:v]").size());
}

QString alphaPiece(int n, double alpha)
{
    // Choice 0 adds no alpha step, and the overlay reads the background straight from [0:v]. Any
    // other choice puts the opacity chain, labelled [valpha], in front of [0:v].
    if (n == 0)
        return QStringLiteral("[0:v]");
    return batch::opacityPiece(n, true, alpha) + QStringLiteral("[valpha];[0:v][valpha]");
}

batch::ColourPieces stillColourPieces(const batch::ColourOptions &o, bool randomMode, double secondsSinceMidnight)
{
    return batch::colourPieces(o, randomMode, secondsSinceMidnight, 0);
}

// Reads 0.6 s of the foreground and joins the five colour pieces by commas in a fixed order,
// ending with the encoder's picture format.
QString colourClipCommand(const QString &forePath, const batch::ColourPieces &p, const QString &workDir)
{
    // libx264 takes only even sides and limited-range 4:2:0.
    return QStringLiteral("-ss 0 -t 0.6 -i ") + quotedArg(forePath) + QStringLiteral(" -filter_complex ") +
           quotedArg(p.eq + u',' + p.shadows + u',' + p.highlights + u',' + p.midtones + u',' + p.sharpen + u',' +
                  vformat::encodeFilter()) +
           QStringLiteral(" -q:v 0 -vcodec libx264 -an -y ") + quotedArg(file(workDir, batch::kColorMp4));
}

QString backgroundStillCommand(const QString &backPath, bool blurOn, const QString &blursText, int bgW,
                               int bgH, const QString &workDir)
{
    // -ss 1 takes the frame one second in. The blur is added only with blurOn, and -s sets the
    // still to bgW:bgH.
    QString c = QStringLiteral(" -ss 1 -i ") + quotedArg(backPath) + QStringLiteral(" -q:v 0");
    if (blurOn)
        c += QStringLiteral(" -vf ") + blurPiece(blursText);
    return c + QStringLiteral(" -vframes 1 -f image2 -s ") + text(bgW) + u':' + text(bgH) + QStringLiteral(" -y ") +
           quotedArg(file(workDir, kBackJpg));
}

QString foregroundStillCommand(const QString &forePath, int w, int h, const QString &workDir)
{
    return QStringLiteral(" -ss 1 -i ") + quotedArg(forePath) + QStringLiteral(" -q:v 0 -vframes 1 -f image2  -s ") +
           text(w) + u':' + text(h) + QStringLiteral("  -y ") + quotedArg(file(workDir, kForJpg));
}

QString backgroundClipCommand(const QString &backPath, bool blurOn, const QString &blursText, int w, int h,
                              const QString &workDir, bool stillBack)
{
    // -loop 1 goes before -i only for a still background, so the single picture is repeated for
    // the half second that -t 0.5 reads.
    const QString input = QStringLiteral(" -ss 0 -t 0.5 ") + (stillBack ? QStringLiteral("-loop 1 ") : QString()) +
                          QStringLiteral("-i ") + quotedArg(backPath);
    // A still background (a JPEG) would otherwise be encoded full-range and
    // shift the colours the foreground is mixed with.
    if (blurOn)
        return input + QStringLiteral("  -vf ") +
               blurPiece(blursText) + u',' + vformat::encodeFilter() + QStringLiteral("  -y   -s ") + text(w) +
               u':' + text(h) + QStringLiteral("  -an -q:v 0 ") + quotedArg(file(workDir, kForMp4));
    // Without blur, the encoder's picture format is the only filter. With blur, the blur comes
    // first and the format follows, so both paths write For.mp4 through vformat::encodeFilter.
    return input + QStringLiteral(" -y   -s ") + text(w) + u':' +
           text(h) + QStringLiteral("   -an -q:v 0 -vf ") + vformat::encodeFilter() + u' ' +
           quotedArg(file(workDir, kForMp4));
}

QString foregroundClipCommand(const QString &forePath, const QString &workDir)
{
    // An odd-sized foreground still encodes.
    return QStringLiteral("-ss 0 -t 0.5 -i ") + quotedArg(forePath) + QStringLiteral(" -y  -q:v 0 -an -sn -vf ") +
           vformat::encodeFilter() + u' ' + quotedArg(file(workDir, kForForMp4));
}

QString compositeFilter(int w, int h, const batch::ColourPieces &p, const QString &alpha, int x, int y)
{
    // alpha sits straight before overlay, so it supplies the labels overlay reads. That is "[0:v]"
    // alone for opacity 0, or the chain ending "[valpha];[0:v][valpha]".
    return QStringLiteral("[1:v]scale=") + text(w) + u':' + text(h) + QStringLiteral(",,") + p.eq + u',' +
           p.shadows + u',' + p.highlights + u',' + p.midtones + u',' + p.sharpen + u',' + alpha +
           QStringLiteral("overlay=") + text(x) + u':' + text(y);
}

QString compositeCommand(const QString &forePath, const QString &filter, const QString &workDir)
{
    // Input 0 is For.mp4, limited to its first second, and input 1 is the foreground, matching
    // compositeFilter's [1:v] and overlay order. -shortest ends the output with the shorter input.
    return QStringLiteral("-ss 0 -t 1 -i ") + quotedArg(file(workDir, kForMp4)) + QStringLiteral(" -i ") +
           quotedArg(forePath) + QStringLiteral(" -filter_complex ") + quotedArg(filter) +
           QStringLiteral(" -q:v 0  -c:v mpeg4 -shortest  -y ") + quotedArg(file(workDir, kMyForMp4));
}

QString secondCompositeCommand(const QString &forePath, const QString &filter, const QString &workDir)
{
    // Same as compositeCommand, but it reads For2.mp4 with no -ss or -t limit.
    return QStringLiteral(" -i ") + quotedArg(file(workDir, kFor2Mp4)) + QStringLiteral(" -i ") + quotedArg(forePath) +
           QStringLiteral(" -filter_complex ") + quotedArg(filter) +
           QStringLiteral(" -q:v 0  -c:v mpeg4 -shortest  -y ") + quotedArg(file(workDir, kMyForMp4));
}

QString cropCommand(int w, int h, int x, int y, const QString &workDir)
{
    // Seeks 50 ms into the composite, takes one frame and crops w x h at (x, y). It overwrites
    // For.jpg, the file foregroundStillCommand also writes.
    return QStringLiteral(" -ss 00:00:00.050  -i ") + quotedArg(file(workDir, kMyForMp4)) +
           QStringLiteral(" -vf crop=") + text(w) + u':' + text(h) + u':' + text(x) + u':' + text(y) +
           QStringLiteral(" -q:v 0 -vframes 1 -f image2 -y ") + quotedArg(file(workDir, kForJpg));
}

QString keyCutCommand(const QString &forePath, const QString &clipPath)
{
    // The streams are copied rather than re-encoded.
    return QStringLiteral("-ss 0 -t 4 -i ") + quotedArg(forePath) + QStringLiteral(" -c copy -y ") + quotedArg(clipPath);
}

// With both square filters empty, the graph is
// "[1:v]chromakey=K:S:B[ckout];[0:v][ckout]overlay=shortest=1,<format>[out]". A backSquare sends
// the background through it as [bg], which then replaces [0:v]. The background is read for at most
// 5 s.
QString keyCompositeCommand(const QString &backPath, const QString &clipPath, const QString &keyColour,
                            const QString &similarity, const QString &blend, const QString &workDir,
                            bool stillBack, const QString &foreSquare, const QString &backSquare)
{
    // The clip ends with the shorter input: the overlay says so itself, as
    // the picture would otherwise go on with the background's last frames.
    // The sound is mapped optionally: a silent foreground still gives a
    // (silent) clip. The picture is mapped by its label, so the optional
    // map never leaves the tool to choose another input's sound. Sound that
    // ends before the pictures is padded with silence: "-shortest" would
    // otherwise cut the pictures soon after it.
    return QStringLiteral("-ss 0 -t 5 ") + (stillBack ? QStringLiteral("-loop 1 ") : QString()) +
           QStringLiteral("-i ") + quotedArg(backPath) + QStringLiteral(" -i ") + quotedArg(clipPath) +
           QStringLiteral(" -shortest -filter_complex ") +
           quotedArg(QStringLiteral("[1:v]chromakey=") + keyColour + u':' + similarity + u':' + blend +
                  (foreSquare.isEmpty() ? QString() : u',' + foreSquare) + QStringLiteral("[ckout];") +
                  (backSquare.isEmpty() ? QString() : QStringLiteral("[0:v]") + backSquare + QStringLiteral("[bg];")) +
                  (backSquare.isEmpty() ? QStringLiteral("[0:v]") : QStringLiteral("[bg]")) +
                  QStringLiteral("[ckout]overlay=shortest=1,") + vformat::encodeFilter() + QStringLiteral("[out]")) +
           QStringLiteral(" -map ") + quotedArg(QStringLiteral("[out]")) + QStringLiteral(" -map 1:a? -af apad -y ") +
           quotedArg(file(workDir, kTmpMp4));
}

} // namespace preview
