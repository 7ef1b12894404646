#pragma once
// The top and bottom captions printed onto the canvas of the
// picture-background outputs: which line of a caption text an output gets,
// how it splits into printed lines, where each line goes, and the printing
// itself. In job mode 2 the captions sit centred in the bands above and
// below the video; in modes 4 and 5 at the top and bottom edges of the
// picture. A bottom line of job mode 2 that says "下方" ("below") gets the
// program's marker picture in front of it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace captions {

// The most characters a printed line shows.
constexpr int kPrintedChars = 30;

// The line of a caption text an output gets, among `pieces` lines of the
// text split at its line breaks (the text ends with one, so the last piece
// is empty): [r x (pieces - 2)] in single precision, halves to even, kept
// within the pieces (a text without a closing break, or of one line, still
// gives its first line). -1 when there is no piece at all.
int drawIndex(int pieces, double r);

// The printed lines of the line drawn for random number r: the drawn line
// split where it holds the two characters "\r". Empty when the text is
// empty (nothing is printed then).
QStringList drawnLines(const QString &text, double r);

// The index of the last printed line: the line count - 2 (at least 0),
// plus one when the line after it is not empty.
int lastLine(const QStringList &lines);

// One printed line: its text (at most kPrintedChars characters), its
// top-left corner, its measured size, and whether the marker goes in front
// of it (at (x - height, y), height x height).
struct PlacedLine
{
    QString text;
    QPoint at;
    QSize size;
    bool marker = false;
};

// The size of a line in the caption's font, in pixels.
using Measure = std::function<QSize(const QString &text)>;

// The height of the top band of job mode 2: [fgH / 100 x percent].
int topBandHeight(double fgH, double percent);

// The top caption's lines: centred across the canvas width W; in job mode
// 2 the block is centred in the top band (fgH / 100 x percent high), in
// other modes it starts at y = 5.
QList<PlacedLine> layoutTop(const QStringList &lines, int jobMode, int W, double fgH,
                            double percent, const Measure &measure);

// The bottom caption's lines: in job mode 2 the block is centred in the
// bottom band (fgH / 100 x percent high) at the foot of the canvas (W x H),
// and lines holding "下方" are marked; in other modes the block ends 5
// pixels above Hb.
QList<PlacedLine> layoutBottom(const QStringList &lines, int jobMode, int W, int H, double fgH,
                               double percent, int Hb, const Measure &measure);

// Prints the lines on the canvas in the font and colour, each with its
// top-left corner at its place. Before a marked line, `beforeMarked` may
// change the canvas (it lays the marker in).
void paintLines(QImage &canvas, const QList<PlacedLine> &lines, const QFont &font,
                const QColor &colour,
                const std::function<void(QImage &canvas, const PlacedLine &line)> &beforeMarked);

// The marker picture and where it is staged in the work folder.
constexpr int kMarkerWidth = 48;
constexpr int kMarkerHeight = 47;
QImage markerPicture();
QString markerPath(const QString &workDir);
// Writes the marker into the work folder unless it is there already;
// false when it cannot be written.
bool stageMarker(const QString &workDir);

} // namespace captions
