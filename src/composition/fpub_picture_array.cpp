// Job mode 7 without the video: the picture array, composed in memory and
// written once as a JPEG.
#include "app/fpub.h"

#include "batch/pair_loop.h"
#include "composition/picture_array.h"
#include "composition/tiling.h"
#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"
#include "platform/numbers.h"

namespace {

constexpr int kArrayQuality = 90;

} // namespace

bool FPub::MakePictureArray(const tiling::Output &o)
{
    const QSize canvas = o.target;
    QList<picturearray::Cell> cells;
    for (const tiling::Source &s : o.sources)
        cells << picturearray::Cell{s.path, s.width, s.height};
    ItemStart = QDateTime::currentDateTime();
    CurOutFile = o.writePath;
    const QImage array = picturearray::compose(canvas, o.rows, o.cols, cells, ChAutoSize->isChecked(), [&] {
        pumpEvents();
        return !TilingHalted(o);
    });
    if (array.isNull() || TilingHalted(o))
        return JudgeTilingOutput(o, 1, false, true);
    // The window keeps the last cell's place, as after laying it.
    if (!cells.isEmpty()) {
        const int e = int(cells.size()) - 1;
        const double cw = double(canvas.width()) / o.cols, ch = double(canvas.height()) / o.rows;
        const QRect last = picturearray::cellFit(cells[e].width, cells[e].height, (e % o.cols) * cw,
                                                 (e / o.cols) * ch, cw, ch, ChAutoSize->isChecked());
        PosX = last.x();
        PosY = last.y();
    }
    // One write under a temporary name: a full disk asks to make room and
    // try again; a cancelled or failed save leaves no file of the name.
    const bool saved =
        savePictureAsking(array, o.writePath, pictureio::Jpeg, kArrayQuality, DiskFullAsk::Critical);
    if (!JudgeTilingOutput(o, 1, saved, true, canvas.width(), canvas.height()))
        return false;
    if (o.preview)
        ShowTilingPreview(o.outPath, canvas);
    else
        MSFF->setTextMatrix(1, 6, batch::pairOkText(num::fileMegabytes(o.outPath), ElapsedText(o.start)));
    return true;
}
