#pragma once
// The part of a picture that can show when it is laid at its own size with
// its top-left corner on the top-left corner of a W x H frame: the top-left
// min(w, W) x min(h, H) of the picture as it is shown (upright, as
// pictureio::readPicture gives it). A 48-megapixel photo laid on a 720p
// frame shows less than a fiftieth of itself, and the steps after the cut
// (the opacity step, the blend of every frame) then work on that part only.
//
// A JPEG is decoded only as far as the part needs: its stored rows down to
// the part's last one, of which the part's columns are kept (the EXIF
// orientation tells where the shown corner lies in the stored picture).
// The rest of its stream is still read, at an eighth of the size, since
// the reader refuses a JPEG for what its stream holds below the part too
// (a second frame, a broken table, a download begun again after a cut).
// Every other format is read whole and cut.
#include <QImage>
#include <QSize>
#include <QString>

#include "imaging/picture_io.h"

namespace shownpart {

// The picture's size as it is shown (an EXIF orientation that turns it
// swaps the stored sides), the size pictureio::readPicture gives it (a
// GIF's logical screen, not its first frame's), from its header alone; an
// invalid size when the header does not tell and when the reader refuses
// the header (pictureio::headerRefusal).
QSize shownSize(const QString &path);

// The part of the picture at `path` inside a frameWidth x frameHeight
// frame: pixel for pixel, and in the same format, what
// pictureio::readPicture(path).copy(0, 0, min(w, W), min(h, H)) gives. A
// null image, with the reason in `why` when given, for a picture that
// readPicture refuses; the whole picture for a frame without area.
QImage readShownPart(const QString &path, int frameWidth, int frameHeight,
                     pictureio::Refusal *why = nullptr);

// The file a step that lays the picture at its own size onto such a frame
// needs to read: for a picture that reaches beyond the frame, its part is
// written without loss to `partFile` (PNG, 8 bits a channel, with the
// alpha when the picture has one) and `partFile` is returned. Anything
// else returns `path` itself: a picture within the frame, one whose header
// gives no size, and one whose part cannot be made or written (the steps
// that read the picture then judge it as they always have). A stale
// `partFile` does not outlive a call that does not write it.
QString shownPartFile(const QString &path, const QString &partFile, int frameWidth, int frameHeight);

} // namespace shownpart
