#include "imaging/picture_shown_part.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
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

// The part of a JPEG decoded alone; none when the picture is no JPEG, when
// the reader would refuse it or when the part is all of it: the whole read
// then decides.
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
    if (!bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3)) || pictureio::detail::cutShort(bytes))
        return std::nullopt;
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (QImageReader::allocationLimit() != pictureio::kAllocationLimitMb)
        QImageReader::setAllocationLimit(pictureio::kAllocationLimitMb);
    reader.setDecideFormatFromContent(true);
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
    reader.setClipRect(storedRect(part, stored, turn));
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull() || img.size() != part)
        return std::nullopt;
    return img;
}

} // namespace

QSize shownSize(const QString &path)
{
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.isSequential())
        return {};
    QImageReader reader(&f);
    reader.setDecideFormatFromContent(true);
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
    // A picture the reader refuses for its header goes on as it is, to be
    // refused by the steps that read it, and meets no decoder here.
    if (frameWidth < 1 || frameHeight < 1 || pictureio::headerRefusal(path) != pictureio::Refusal::None)
        return path;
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
