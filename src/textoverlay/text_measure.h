#pragma once
// Text sizes in pixels, measured in the font the text is drawn in. The
// drawtext filter draws its fontsize as a pixel size with the font file it
// is given, so a subtitle is measured at that pixel size in the family of
// that file; a caption is printed on the canvas at its point size on a
// 96-dpi surface (4/3 pixel a point), so it is measured in that font.
#include <QFont>
#include <QSize>
#include <QString>

namespace textmeasure {

// The font of a drawtext filter: the family of `fontFile` (made known to
// the program when the system does not list it), else the installed font
// that serves `fontName`, at `pixelSize` pixels (at least 1).
QFont drawtextFont(const QString &fontFile, const QString &fontName, int pixelSize,
                   bool bold = false, bool italic = false);

// A caption's font: the installed font that serves `name`, `points` large
// on a 96-dpi canvas, bold or not.
QFont captionFont(const QString &name, double points, bool bold);

// The width of the widest line and the height of all lines of `text` in
// `font`, in pixels. Lines end at CR LF, LF or CR; an empty text is one
// empty line (no width, one line high).
QSize measure(const QString &text, const QFont &font);

} // namespace textmeasure
