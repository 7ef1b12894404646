#include "imaging/picture_shown_part.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <optional>

#include "imaging/picture_io_parts.h"

namespace shownpart {

namespace {

using Turn = QImageIOHandler::Transformations;

// The PNG writer's quality for zlib level 1: the part is read once more,
// by the opacity step, and a 720p part is written in a few dozen
// milliseconds instead of a few hundred.
constexpr int kQuickPngQuality = 80;

// Where the shown pixel `p` lies in the stored picture of size `stored`.
// The reader mirrors and flips the stored picture first and then turns it
// a quarter clockwise; a three-quarter turn alone it turns the other way.
QPoint storedPixel(QPoint p, QSize stored, Turn turn)
{
    const int w = stored.width(), h = stored.height();
    if (turn == QImageIOHandler::TransformationRotate270)
        return {w - 1 - p.y(), p.x()};
    QPoint m = turn.testFlag(QImageIOHandler::TransformationRotate90) ? QPoint(p.y(), h - 1 - p.x()) : p;
    if (turn.testFlag(QImageIOHandler::TransformationMirror))
        m.setX(w - 1 - m.x());
    if (turn.testFlag(QImageIOHandler::TransformationFlip))
        m.setY(h - 1 - m.y());
    return m;
}

// The stored rectangle that becomes the shown one at (0, 0) of `size`.
QRect storedRect(QSize size, QSize stored, Turn turn)
{
    const QPoint a = storedPixel({0, 0}, stored, turn);
    const QPoint b = storedPixel({size.width() - 1, size.height() - 1}, stored, turn);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Whether libjpeg reads a JPEG's whole stream, to its end marker, before
// it gives the first row: a progressive file's scans are gathered whole
// first, so a decode that stops early has still met every marker. Told
// from the frame header the decoder reads (not one inside a comment that
// stray bytes would lead a plainer walk into); false whenever there is
// none to tell, so that the stream's end is then checked. (A sequential
// file whose first scan holds fewer components than its frame is
// gathered whole too; it is rare enough to be checked all the same.)
bool progressive(const QByteArray &bytes)
{
    uchar marker = 0;
    QByteArray frame;
    return pictureio::detail::jpegFrameHeader(pictureio::detail::memoryReader(bytes), bytes.size(), marker, frame) &&
           (marker == 0xC2 || marker == 0xCA);
}

// Whether the rest of a JPEG's stream, below the rows a clipped read
// stopped at, decodes: the same reader at an eighth of the size, where
// libjpeg computes only each block's mean and reads on to the end marker,
// in a few megabytes. A whole read can fail in two places: in setting the
// decoder up for the full size, which the clipped read has done as the
// whole read does, and in parsing the stream (its markers, its tables,
// the codes of every block up to the end marker), which this read does
// the same way at any size (every code of a block is decoded to find
// where the next block starts). Both taken, the whole read takes it.
bool restDecodes(const QByteArray &bytes, QSize stored)
{
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pictureio::detail::prepareReader(reader);
    // At most an eighth of each side: the handler asks libjpeg for 1/8.
    reader.setScaledSize(QSize(std::max(1, stored.width() / 8), std::max(1, stored.height() / 8)));
    reader.setAutoTransform(false);
    return !reader.read().isNull();
}

// The part of a JPEG decoded alone; none when the picture is no JPEG, when
// the reader would refuse it, when any doubt is left that it would take it
// or when the part is all of it: the whole read then decides.
std::optional<QImage> jpegPart(const QString &path, int frameWidth, int frameHeight)
{
    if (pictureio::headerRefusal(path) != pictureio::Refusal::None)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential())
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // A copy cut short is refused by the whole read (its decoder would fill
    // the missing rows with grey); a decode that stops at the part's last
    // row would not notice, so it is judged here as the reader judges it.
    if (!bytes.startsWith(QByteArrayView("\xFF\xD8", 2)) || pictureio::detail::cutShort(bytes))
        return std::nullopt;
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pictureio::detail::prepareReader(reader);
    if (reader.format() != "jpeg" || !reader.supportsOption(QImageIOHandler::ClipRect))
        return std::nullopt;
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    const Turn turn = reader.transformation();
    const QSize shown = pictureio::swapsSides(turn) ? stored.transposed() : stored;
    const QSize part(std::min(shown.width(), frameWidth), std::min(shown.height(), frameHeight));
    if (part == shown)
        return std::nullopt;
    // The clip is the stored picture's; the turn comes after it.
    const QRect clip = storedRect(part, stored, turn);
    reader.setClipRect(clip);
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull() || img.size() != part)
        return std::nullopt;
    // A stream damaged below the part (a second frame or start marker, a
    // broken table, a download begun again after a cut) is refused by the
    // whole read, which meets it at the end of its decode. The clipped
    // read has met it already when its clip reaches the last stored row
    // (the handler then finishes the decode) and in a progressive file;
    // otherwise the rest is read for its verdict alone.
    const bool readToTheEnd = clip.bottom() == stored.height() - 1 || progressive(bytes);
    if (!readToTheEnd && !restDecodes(bytes, stored))
        return std::nullopt;
    return img;
}

// The size of the picture the GIF decoder makes of a GIF: its logical
// screen, on which the first frame is laid, and where the screen gives a
// side as 0, the first frame's reach that way. The size the GIF reader
// reports before decoding differs from it: it takes the frame's side
// instead of a screen side over 2000 pixels and ten times the frame's (a
// 37 x 23 frame on a 37 x 4000 screen is decoded 37 x 4000). The decoder
// doubts only a screen side over ten times 16384 pixels, more than the
// format can hold. The bytes before the first frame are walked as the
// decoder walks them. Invalid when it would find no frame.
QSize gifCanvas(QIODevice &f)
{
    QByteArray chunk;
    qsizetype at = 0;
    bool ended = false;
    const auto next = [&]() -> int {
        if (at == chunk.size()) {
            chunk = f.read(4096);
            at = 0;
            if (chunk.isEmpty()) {
                ended = true;
                return 0;
            }
        }
        return uchar(chunk[at++]);
    };
    const auto skip = [&](int n) {
        while (n-- > 0 && !ended)
            next();
    };
    const auto le16 = [&] {
        const int low = next();
        return low | (next() << 8);
    };
    if (!f.seek(0))
        return {};
    skip(6); // GIF87a or GIF89a
    int screenWidth = le16();
    int screenHeight = le16();
    const int flags = next();
    skip(2);
    if (flags & 0x80)
        skip(3 * (2 << (flags & 7)));
    while (!ended) {
        const int introducer = next();
        if (ended)
            break;
        if (introducer == ',') {
            const int left = le16(), top = le16(), width = le16(), height = le16();
            if (ended)
                break;
            if (screenWidth <= 0)
                screenWidth = left + width;
            if (screenHeight <= 0)
                screenHeight = top + height;
            const QSize canvas(screenWidth, screenHeight);
            return canvas.isEmpty() ? QSize() : canvas;
        }
        if (introducer != '!')
            break; // the end of the stream, or no GIF: no frame
        // The decoder takes a control or application extension's first
        // block whole, even one of no bytes, and then the blocks that
        // follow up to an empty one.
        const int label = next();
        if (label == 0xF9 || label == 0xFF)
            skip(next());
        for (int n = next(); n > 0 && !ended; n = next())
            skip(n);
    }
    return {};
}

} // namespace

QSize shownSize(const QString &path)
{
    // A header the reader refuses meets no reader here either: asked for
    // its size, the PNG reader takes the memory a text chunk before the
    // picture claims (2 GB for one of 2^31-1 bytes).
    if (pictureio::headerRefusal(path) != pictureio::Refusal::None)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential())
        return {};
    QImageReader reader(&f);
    reader.setDecideFormatFromContent(true);
    if (reader.format() == "gif")
        return gifCanvas(f);
    if (!reader.supportsOption(QImageIOHandler::Size))
        return {};
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    return pictureio::swapsSides(reader.transformation()) ? stored.transposed() : stored;
}

QImage readShownPart(const QString &path, int frameWidth, int frameHeight, pictureio::Refusal *why)
{
    if (frameWidth >= 1 && frameHeight >= 1) {
        if (std::optional<QImage> part = jpegPart(path, frameWidth, frameHeight)) {
            if (why)
                *why = pictureio::Refusal::None;
            return *part;
        }
    }
    const QImage whole = pictureio::readPicture(path, why);
    if (whole.isNull() || frameWidth < 1 || frameHeight < 1 ||
        (whole.width() <= frameWidth && whole.height() <= frameHeight))
        return whole;
    return whole.copy(0, 0, std::min(whole.width(), frameWidth), std::min(whole.height(), frameHeight));
}

QString shownPartFile(const QString &path, const QString &partFile, int frameWidth, int frameHeight)
{
    if (pictureio::sameFile(path, partFile))
        return path;
    QFile::remove(partFile);
    if (frameWidth < 1 || frameHeight < 1)
        return path;
    // A picture the reader refuses for its header has no size here: it goes
    // on as it is, to be refused by the steps that read it, and meets no
    // decoder on the way.
    const QSize shown = shownSize(path);
    if (!shown.isValid() || (shown.width() <= frameWidth && shown.height() <= frameHeight))
        return path;
    const QImage part = readShownPart(path, frameWidth, frameHeight);
    if (part.isNull())
        return path;
    // 8 bits a channel: every later step converts to that anyway, and
    // from there each pixel goes the same way it would from the whole.
    const QImage eight = part.convertToFormat(part.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QByteArray png =
        eight.isNull() ? QByteArray() : pictureio::detail::encodeWithQt(eight, "png", kQuickPngQuality, -1);
    if (png.isEmpty() || pictureio::writeFileAtomically(partFile, png) != pictureio::WriteResult::Ok)
        return path;
    return partFile;
}

} // namespace shownpart
