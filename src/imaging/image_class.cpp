/*
 * Keeps one picture as a QImage of Format_BGR888 and offers it both to pixel code and to painting.
 * CreateNewImage is where pictures are allocated: the loaders call it for a black canvas of the
 * wanted size and then paint into it, and Clone copies bytes into one. OutPut and Render paint
 * from the held picture into another device. A refused size keeps the old picture, but a picture
 * file that cannot be read releases it.
 */
#include "imaging/image_class.h"

#include "imaging/picture_io.h"
#include "platform/numbers.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

bool Cimage::CreateNewImage(int Width, int Height)
{
    // At 3 bytes a pixel, a picture over the reader's allocation limit is refused before any
    // memory is taken.
    if (Width < 1 || Height < 1 ||
        qint64(Width) * Height * 3 > qint64(pictureio::kAllocationLimitMb) * 1024 * 1024)
        return false;
    QImage img(Width, Height, QImage::Format_BGR888);
    if (img.isNull())
        return false;
    // The old picture goes only after the new one has been allocated.
    DisposeResource();
    img.fill(0);
    m_image = std::move(img);
    m_stride = qint32(m_image.bytesPerLine());
    return true;
}

void Cimage::DisposeResource()
{
    m_image = QImage();
}

bool Cimage::OutPut(QPaintDevice *OutDC, int x, int y, int Width, int Height, int SrcX, int SrcY,
                    quint32 dwRop)
{
    // Any operation but the plain copy draws nothing and returns false.
    if (!OutDC || m_image.isNull() || dwRop != SRCCOPY)
        return false;
    const int w = Width == 0 ? m_image.width() : Width;
    const int h = Height == 0 ? m_image.height() : Height;
    QPainter p(OutDC);
    if (!p.isActive())
        return false;
    // Source composition copies pixels as they are instead of blending them over the destination.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(x, y), m_image, QRect(SrcX, SrcY, w, h));
    return true;
}

bool Cimage::Render(QPaintDevice *DestDC, int DestX, int DestY, int DestWidth, int DestHeight, int SrcX,
                    int SrcY, int SrcWidth, int SrcHeight)
{
    if (!DestDC || m_image.isNull())
        return false;
    int dw = DestWidth == 0 ? m_image.width() : DestWidth;
    int dh = DestHeight == 0 ? m_image.height() : DestHeight;
    int sw = SrcWidth == 0 ? m_image.width() : SrcWidth;
    int sh = SrcHeight == 0 ? m_image.height() : SrcHeight;
    if (sw < 0) {
        sw = -sw;
        dw = -dw;
    }
    if (sh < 0) {
        sh = -sh;
        dh = -dh;
    }
    // Negative source positions are clamped to 0; parts outside the picture stay black.
    const int sx = std::max(SrcX, 0), sy = std::max(SrcY, 0);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return false;
    // The source part (what lies outside the picture stays black) stretched
    // by nearest pixel, then mirrored where a size was negative.
    QImage part(sw, sh, QImage::Format_BGR888);
    if (part.isNull())
        return false;
    part.fill(0);
    {
        QPainter pp(&part);
        pp.setCompositionMode(QPainter::CompositionMode_Source);
        pp.drawImage(QPoint(-sx, -sy), m_image);
    }
    QImage stretched = part.scaled(std::abs(dw), std::abs(dh), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (dw < 0 || dh < 0)
        stretched = stretched.mirrored(dw < 0, dh < 0);
    // Example: DestX 10 and DestWidth -5 give 5 mirrored columns drawn from 10 - 5 + 1 = 6 through
    // 10.
    const int left = dw < 0 ? DestX + dw + 1 : DestX;
    const int top = dh < 0 ? DestY + dh + 1 : DestY;
    QPainter p(DestDC);
    if (!p.isActive())
        return false;
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(left, top), stretched);
    return true;
}

std::unique_ptr<Cimage> Cimage::Clone() const
{
    auto copy = std::make_unique<Cimage>();
    // Same size and format, so both buffers hold the same byte count; when allocation fails an
    // empty picture is returned.
    if (!m_image.isNull() && copy->CreateNewImage(m_image.width(), m_image.height()))
        std::memcpy(copy->m_image.bits(), m_image.constBits(), size_t(m_image.sizeInBytes()));
    return copy;
}

bool Cimage::LoadPictureFromFile(const QString &filename)
{
    const QImage picture = pictureio::readPicture(filename);
    if (picture.isNull()) {
        DisposeResource();
        return false;
    }
    if (!CreateNewImage(picture.width(), picture.height()))
        return false;
    // A picture already in the buffer's format and without alpha is copied outright; others are
    // converted by painting.
    if (picture.format() == QImage::Format_BGR888 && !picture.hasAlphaChannel()) {
        m_image = picture.copy();
        return true;
    }
    // Drawn over the black the picture starts with.
    QPainter p(&m_image);
    p.drawImage(QPoint(0, 0), picture);
    return true;
}

bool Cimage::LoadPictureFromStdPicture(const QImage *StdPic)
{
    if (!StdPic || StdPic->isNull())
        return false;
    // The picture's physical size in HIMETRIC, from its own resolution.
    const double dpmX = StdPic->dotsPerMeterX() > 0 ? StdPic->dotsPerMeterX() : 3780.0;
    const double dpmY = StdPic->dotsPerMeterY() > 0 ? StdPic->dotsPerMeterY() : 3780.0;
    const int w = HimetricToPixels(StdPic->width() / dpmX * 100000.0, true);
    const int h = HimetricToPixels(StdPic->height() / dpmY * 100000.0, false);
    if (!CreateNewImage(w, h))
        return false;
    QPainter p(&m_image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, h), *StdPic);
    return true;
}

bool Cimage::SavePictureToFile(const QString &filename, DiskFullAsk ask)
{
    QByteArray encoder;
    // Refused without a picture or a PNG encoder, and any older output is removed.
    if (m_image.isNull() || GetEncoderClsid(QStringLiteral("Image/png"), encoder) < 0) {
        pictureio::dropStaleOutput(filename);
        return false;
    }
    return savePictureAsking(m_image, filename, pictureio::Png, 80, ask);
}

int Cimage::HimetricToPixels(double length, bool horizontal)
{
    Q_UNUSED(horizontal); // the same 15 twips a pixel both ways
    // Example: 2540 HIMETRIC (one inch) x 1440 / 2540 / 15 = 96 pixels.
    return int(num::roundEven(length * 1440.0 / 2540.0 / 15.0));
}

int Cimage::GetEncoderClsid(const QString &mime, QByteArray &clsid)
{
    return Png叠加::GetEncoderClsid(mime, clsid);
}

QString Cimage::PtrToStrW(const char16_t *address)
{
    return Png叠加::PtrToStrW(address);
}
