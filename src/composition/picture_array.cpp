#include "composition/picture_array.h"

#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "platform/numbers.h"

namespace picturearray {

namespace {

int whole(double v)
{
    return int(num::roundEven(v));
}

} // namespace

QRect cellFit(int w, int h, double x0, double y0, double cw, double ch, bool autoSize)
{
    if (w < 1 || h < 1)
        return {};
    const double a = double(w) / h;
    int pw = w, ph = h;
    if (autoSize) {
        if (pw < cw) {
            pw = whole(cw);
            ph = whole(pw / a);
        }
        if (ph < ch) {
            ph = whole(ch);
            pw = whole(a * ph);
        }
    }
    if (pw > cw) {
        pw = whole(cw);
        ph = whole(pw / a);
    }
    if (ph > ch) {
        ph = whole(ch);
        pw = whole(a * ph);
    }
    return QRect(whole(x0 + (cw - pw) / 2), whole(y0 + (ch - ph) / 2), pw, ph);
}

QImage compose(QSize canvas, int rows, int cols, const QList<Cell> &cells, bool autoSize,
               const std::function<bool()> &afterCell, QList<int> *unreadable)
{
    if (canvas.isEmpty() || rows < 1 || cols < 1)
        return {};
    QImage out(canvas, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    const double cw = double(canvas.width()) / cols;
    const double ch = double(canvas.height()) / rows;
    for (int e = 0; e < cells.size() && e < rows * cols; ++e) {
        const Cell &c = cells[e];
        QImage picture = pictureio::readPicture(c.path);
        if (picture.isNull()) {
            if (unreadable)
                *unreadable << e;
        } else {
            const bool sized = c.width > 0 && c.height > 0;
            const QRect place = cellFit(sized ? c.width : picture.width(), sized ? c.height : picture.height(),
                                        (e % cols) * cw, (e / cols) * ch, cw, ch, autoSize);
            if (!place.isEmpty()) {
                if (picture.size() != place.size())
                    picture = picture.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // The one opacity rule of the picture steps: an opaque
                // picture covers its place, and one with transparency (a
                // PNG, a GIF with a clear colour, a TIFF or WebP with alpha,
                // whatever its name says) lets the canvas show through its
                // clear parts, as it is shown everywhere else.
                LayPicture(out, picture, place.x(), place.y(), 100);
            }
        }
        if (afterCell && !afterCell())
            return {};
    }
    return out;
}

} // namespace picturearray
