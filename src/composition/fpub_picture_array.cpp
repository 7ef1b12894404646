// Job mode 7 without the video: the picture array, composed in memory and
// written once as a JPEG.
#include "app/fpub.h"

#include <QSet>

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
    QList<int> unreadable;
    const QImage array = picturearray::compose(
        canvas, o.rows, o.cols, cells, ChAutoSize->isChecked(),
        [&] {
            pumpEvents();
            return !TilingHalted(o);
        },
        &unreadable);
    if (array.isNull() || TilingHalted(o))
        return JudgeTilingOutput(o, 1, false, true);
    // The cells of pictures that cannot be read stay white; their rows say
    // why. The output's own result goes to row 1 as always, unless that is
    // one of them: then to the first row whose picture was laid.
    QSet<int> failedRows;
    for (const int e : unreadable) {
        const tiling::Source &s = o.sources[e];
        MSFF->setTextMatrix(s.row, 6, tiling::unreadablePictureText(s.path));
        failedRows << s.row;
        NoteUnreadablePicture(s.row);
    }
    if (!cells.isEmpty() && unreadable.size() == cells.size()) {
        // A canvas without a single picture on it is no array: it is not
        // made (the rows say why; the preview says it at once, a batch in
        // its closing message), as the picture video does.
        TilingFailure = tiling::kNoReadablePictureForArray;
        if (!o.preview)
            ++TilingEmptyOutputs;
        return JudgeTilingOutput(o, 0, false, true);
    }
    int resultRow = 1;
    if (failedRows.contains(resultRow)) {
        resultRow = 0;
        for (const tiling::Source &s : o.sources)
            if (!failedRows.contains(s.row)) {
                resultRow = s.row;
                break;
            }
    }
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
    if (!JudgeTilingOutput(o, resultRow, saved, true, canvas.width(), canvas.height()))
        return false;
    if (o.preview)
        ShowTilingPreview(o.outPath, canvas);
    else if (resultRow >= 1)
        MSFF->setTextMatrix(resultRow, 6, batch::pairOkText(num::fileMegabytes(o.outPath), ElapsedText(o.start)));
    return true;
}
