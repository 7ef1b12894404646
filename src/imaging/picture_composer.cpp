/*
 * Builds a still picture: ComposePicture takes its source from a picture box, a form or a file,
 * draws it by mode onto a transparent canvas of the output size, lays overlays on in mode 2 and
 * saves the canvas in the format the output name asks for. Overlay files are deleted afterwards
 * only when isWorkFolderFile places them inside the work folder.
 */
#include "imaging/picture_composer.h"

#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace {

// The largest canvas the composer makes: the reader's allocation limit.
constexpr qint64 kMaxCanvasBytes = qint64(pictureio::kAllocationLimitMb) * 1024 * 1024;

void deleteOverlay(const QString &path)
{
    if (!path.isEmpty() && isWorkFolderFile(path))
        QFile::remove(path);
}

} // namespace

bool isWorkFolderFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    // Folders are compared in canonical form, so links and ".." cannot make an outside file look
    // inside; a folder that does not exist gives an empty path and false.
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    QString work = QFileInfo(folders::workDir()).canonicalFilePath();
    if (folder.isEmpty() || work.isEmpty())
        return false;
    // The slash keeps a sibling such as "work2" from matching "work".
    return folder == work || folder.startsWith(work + u'/');
}

int ComposePicture(const QString &outFile, int x1, int y1, const QString &overlayFile,
                   int x2, int y2, const QString &overlay2File, const QString &sourceFile,
                   int srcW, int srcH, int mode, int outW, int outH,
                   const QImage *pictureBox, int w1, int h1, int w2, int h2,
                   const QImage *formImage)
{
    const QStringList inputs{sourceFile, overlayFile, overlay2File};
    QImage source;
    if (pictureBox)
        source = *pictureBox;
    else if (formImage)
        source = *formImage;
    else
        source = pictureio::readPicture(sourceFile);
    if (source.isNull()) {
        pictureio::dropStaleOutput(outFile, inputs);
        return -1;
    }

    // Four bytes a pixel; an oversized canvas, like a size below 1, returns 0 rather than -1.
    if (outW < 1 || outH < 1 || qint64(outW) * outH * 4 > kMaxCanvasBytes) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 0;
    }
    QImage canvas(outW, outH, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 0;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        switch (mode) {
        case 0:
            p.drawImage(QPoint(-x1, -y1), source);
            break;
        case 1:
        case 2:
            if (srcW > 0 && srcH > 0)
                p.drawImage(QRectF(0, 0, outW, outH), source, QRectF(0, 0, srcW, srcH));
            if (mode == 2) {
                const QImage overlay = pictureio::readPicture(overlayFile);
                // The overlay's w2 x h2 part is scaled into w1 x h1; nothing is drawn while w2 or
                // h2 is not positive.
                if (!overlay.isNull() && w2 > 0 && h2 > 0)
                    p.drawImage(QRectF(x1, y1, w1, h1), overlay, QRectF(0, 0, w2, h2));
                if (!overlay2File.isEmpty()) {
                    const QImage second = pictureio::readPicture(overlay2File);
                    if (!second.isNull() && w2 > 0 && h2 > 0)
                        p.drawImage(QRectF(x2, y2, w2, h2), second, QRectF(0, 0, w2, h2));
                    // Each overlay file is deleted even when it could not be read.
                    deleteOverlay(overlay2File);
                }
                deleteOverlay(overlayFile);
            }
            break;
        default:
            break;
        }
    }
    // The source's pixels are released before the canvas is encoded.
    source = QImage();

    const int code = pictureio::pictureCodeForName(outFile);
    Png叠加::SaveImageAs(canvas, outFile, code, code == pictureio::Jpeg ? 98 : 80, inputs);
    return 0;
}
