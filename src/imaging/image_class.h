#pragma once
// One picture held as a 24-bit pixel buffer (blue, green, red; rows
// top-down; each row 3 x width + 3 bytes with the two lowest bits cleared)
// that pixel routines work on directly and that can still be painted on
// and painted from, as a QImage of Format_BGR888 over that memory.
#include <QImage>
#include <QPaintDevice>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "imaging/picture_saving.h"

class Cimage
{
public:
    // The copy operation of OutPut.
    static constexpr quint32 SRCCOPY = 0x00CC0020;

    Cimage() = default;
    ~Cimage() { DisposeResource(); }
    Cimage(const Cimage &) = delete;
    Cimage &operator=(const Cimage &) = delete;

    qint32 Width() const { return m_image.isNull() ? 0 : m_image.width(); }
    qint32 Height() const { return m_image.isNull() ? 0 : m_image.height(); }
    // Bytes a row; keeps its value after the picture is released.
    qint32 Stride() const { return m_stride; }
    quint8 *Pointer() { return m_image.isNull() ? nullptr : m_image.bits(); }
    const quint8 *Pointer() const { return m_image.isNull() ? nullptr : m_image.constBits(); }
    // The picture as a paint device (nullptr when empty).
    QPaintDevice *Hdc() { return m_image.isNull() ? nullptr : &m_image; }
    QImage *Handle() { return m_image.isNull() ? nullptr : &m_image; }
    const QImage &image() const { return m_image; }

    // A new black picture; false (the old one kept) for a size below 1.
    bool CreateNewImage(int Width, int Height);
    // Copies the picture's (SrcX, SrcY) part into `OutDC` at (x, y); a width
    // or height of 0 means the picture's own. Only the copy operation
    // (SRCCOPY) is offered.
    bool OutPut(QPaintDevice *OutDC, int x, int y, int Width = 0, int Height = 0, int SrcX = 0,
                int SrcY = 0, quint32 dwRop = SRCCOPY);
    // Stretched copy by nearest pixel; sizes of 0 mean the picture's own; a
    // negative source size is made positive and mirrors the copy instead;
    // negative source positions become 0. A negative destination width
    // covers the columns DestX + DestWidth + 1 .. DestX, mirrored (the same
    // for heights). True when something was drawn.
    bool Render(QPaintDevice *DestDC, int DestX = 0, int DestY = 0, int DestWidth = 0, int DestHeight = 0,
                int SrcX = 0, int SrcY = 0, int SrcWidth = 0, int SrcHeight = 0);
    // A picture of the same size with a copy of the pixels.
    std::unique_ptr<Cimage> Clone() const;
    void DisposeResource();
    // Loads a picture file at its own size; transparent parts come out
    // black. True when loaded; a failure leaves the image empty.
    bool LoadPictureFromFile(const QString &filename);
    // Draws a picture at the size its physical size has on a 96-dpi screen.
    bool LoadPictureFromStdPicture(const QImage *StdPic);
    // Writes the picture as PNG; true when written. `ask` says whether a
    // full disk asks Retry/Cancel.
    bool SavePictureToFile(const QString &filename, DiskFullAsk ask = DiskFullAsk::Never);

    // A length in HIMETRIC units (0.01 mm) as pixels of a 96-dpi screen (15
    // twips a pixel), halves to even.
    static int HimetricToPixels(double length, bool horizontal);

private:
    static int GetEncoderClsid(const QString &mime, QByteArray &clsid);
    static QString PtrToStrW(const char16_t *address);

    QImage m_image;
    qint32 m_stride = 0;
};
