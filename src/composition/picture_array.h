#pragma once
// The picture array of job mode 7: rows x columns pictures of the list, each
// fitted into an equal cell of a white canvas and centred there. The whole
// array is composed in memory and written once by its caller, so the
// cells' pictures are decoded, scaled and laid exactly once and the JPEG
// is compressed once.
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

namespace picturearray {

// The place of a w x h picture in the cell with its top-left corner at
// (x0, y0) and the size cw x ch (cells are not whole pixels). With
// `autoSize` a picture smaller than the cell is enlarged first; every
// picture is then brought inside the cell, its shape kept. Each step takes
// the nearest whole pixel (halves to even).
QRect cellFit(int w, int h, double x0, double y0, double cw, double ch, bool autoSize);

// One cell's picture: its file and the size its list row gives.
struct Cell
{
    QString path;
    int width = 0;
    int height = 0;
};

// The array on a white W x H canvas, cells in reading order. A picture
// with transparency keeps it, whatever its format or name: the canvas shows
// through its clear parts. A cell without a size takes its picture's own.
// A picture that cannot be read leaves its cell white, and its entry is
// added to `unreadable`. `afterCell` runs after every cell (the window's
// events); false stops the work and gives a null picture.
QImage compose(QSize canvas, int rows, int cols, const QList<Cell> &cells, bool autoSize,
               const std::function<bool()> &afterCell = {}, QList<int> *unreadable = nullptr);

} // namespace picturearray
