/*
 * Turns a caption text into printed lines on a canvas. drawnLines picks one line of the text by a
 * random number and splits it, layoutTop or layoutBottom give each printed line its measured size
 * and position, and paintLines draws them, calling back before marked lines so the marker can be
 * laid in. stageMarker writes the bundled marker picture into the work folder. Positions are
 * rounded with num::roundEven throughout.
 */
#include "textoverlay/caption_painting.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include "imaging/picture_io.h"
#include "platform/numbers.h"
#include "textoverlay/caption_rules.h"

namespace captions {
namespace {

const QString kBelow = QStringLiteral("下方");
const QString kMarkerResource = QStringLiteral(":/textoverlay/down.png");

int rounded(double v)
{
    return int(num::roundEven(v));
}

// Lines 1 .. last after the first, each centred and put under the one
// before it.
void addFollowing(QList<PlacedLine> &out, const QStringList &lines, int last, int W, int y,
                  const Measure &measure, bool markBelow)
{
    // Each line's y comes from the height of the line before it, so lines of different heights
    // stack without overlapping; the caller passes the y just under the first line.
    for (int k = 1; k <= last; ++k) {
        PlacedLine p;
        p.text = leftChars(lines.value(k), kPrintedChars);
        p.size = measure(p.text);
        p.at = QPoint(rounded((W - p.size.width()) / 2.0), y);
        p.marker = markBelow && p.text.contains(kBelow);
        out << p;
        y = rounded(y + p.size.height());
    }
}

} // namespace

int drawIndex(int pieces, double r)
{
    if (pieces <= 0)
        return -1;
    // The count leaves out the empty piece after the closing break; for example, 5 pieces and r
    // 0.5 give 0.5 x 3 = 1.5, which rounds to 2.
    const float n = float(pieces - 2);
    const int index = int(num::roundEven(double(float(r) * n)));
    // With one piece, n is -1 and the product is zero or negative, so the bound lifts it to index
    // 0.
    return qBound(0, index, pieces - 1);
}

QStringList drawnLines(const QString &text, double r)
{
    const QStringList pieces = captionElements(text);
    const int index = drawIndex(int(pieces.size()), r);
    if (index < 0)
        return {};
    // The split is at the two characters backslash and r, not at a carriage return.
    return pieces[index].split(QStringLiteral("\\r"));
}

int lastLine(const QStringList &lines)
{
    // For example, ["a","b",""] gives 1 because the line after it is empty, ["a","b","c"] gives 2,
    // and ["a"] gives 0.
    int last = qMax(0, int(lines.size()) - 2);
    if (last + 1 < lines.size() && !lines[last + 1].isEmpty())
        ++last;
    return last;
}

int topBandHeight(double fgH, double percent)
{
    return rounded(fgH / 100.0 * percent);
}

QList<PlacedLine> layoutTop(const QStringList &lines, int jobMode, int W, double fgH,
                            double percent, const Measure &measure)
{
    QList<PlacedLine> out;
    if (lines.isEmpty() || !measure)
        return out;
    const int last = lastLine(lines);
    const double band = fgH / 100.0 * percent;
    PlacedLine first;
    first.text = leftChars(lines.value(0), kPrintedChars);
    first.size = measure(first.text);
    const int h = first.size.height();
    // The block height is the first line's height times the line count; for example, band 108, h
    // 20 and last 1 give y = (108 - 40) / 2 = 34.
    const int y = jobMode == 2 ? rounded((band - double(h) * (last + 1)) / 2.0) : 5;
    first.at = QPoint(rounded((W - first.size.width()) / 2.0), y);
    out << first;
    addFollowing(out, lines, last, W, rounded(y + h), measure, false);
    return out;
}

QList<PlacedLine> layoutBottom(const QStringList &lines, int jobMode, int W, int H, double fgH,
                               double percent, int Hb, const Measure &measure)
{
    QList<PlacedLine> out;
    if (lines.isEmpty() || !measure)
        return out;
    const int last = lastLine(lines);
    const bool markBelow = jobMode == 2;
    PlacedLine first;
    first.text = leftChars(lines.value(0), kPrintedChars);
    first.size = measure(first.text);
    const int h = first.size.height();
    // For example, mode 2 with H 720, band 108, h 20 and last 1 gives 720 - 74 = 646; other modes
    // with Hb 700 give 695 - 40 = 655.
    const int y = jobMode == 2 ? rounded(H - (fgH / 100.0 * percent + double(h) * (last + 1)) / 2.0)
                               : rounded((Hb - 5) - double(h) * (last + 1));
    first.at = QPoint(rounded((W - first.size.width()) / 2.0), y);
    first.marker = markBelow && first.text.contains(kBelow);
    out << first;
    addFollowing(out, lines, last, W, rounded(y + h), measure, markBelow);
    return out;
}

void paintLines(QImage &canvas, const QList<PlacedLine> &lines, const QFont &font,
                const QColor &colour,
                const std::function<void(QImage &, const PlacedLine &)> &beforeMarked)
{
    if (canvas.isNull())
        return;
    const QFontMetricsF fm(font);
    for (const PlacedLine &line : lines) {
        // The callback runs even when the marked line's text is empty.
        if (line.marker && beforeMarked)
            beforeMarked(canvas, line);
        if (line.text.isEmpty())
            continue;
        // A new painter for each line is released at the end of the iteration, so the next
        // callback gets the canvas with no painter open on it.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(colour);
        // drawText places the baseline, so the ascent is added to turn the top-left corner into a
        // baseline.
        p.drawText(QPointF(line.at.x(), line.at.y() + fm.ascent()), line.text);
    }
}

QImage markerPicture()
{
    return QImage(kMarkerResource);
}

QString markerPath(const QString &workDir)
{
    return workDir + QStringLiteral("/down.png");
}

bool stageMarker(const QString &workDir)
{
    const QString path = markerPath(workDir);
    // A file already there is kept as it is, whatever it holds.
    if (QFileInfo(path).isFile())
        return true;
    QFile in(kMarkerResource);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // Written, not copied: a copy of a resource would be read-only.
    return pictureio::writeFileAtomically(path, bytes) == pictureio::WriteResult::Ok;
}

} // namespace captions
