#pragma once
// Small pictures and file checks shared by the imaging tests.
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <QtEndian>

#include <map>
#include <vector>

namespace pics {

// A picture with a different colour in every pixel (so crops and shifts
// show), optionally with an alpha channel.
inline QImage gradient(int w, int h, bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 37 + y * 3) & 0xFF, (y * 29 + x) & 0xFF,
                                     (x * 11 + y * 17) & 0xFF, alpha ? (x * 20) & 0xFF : 255));
    return img;
}

// Vertical bars `period` pixels wide, alternating two colours.
inline QImage bars(int w, int h, int period, QRgb first, QRgb second)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x / period) % 2 ? second : first);
    return img;
}

inline QImage filled(int w, int h, QColor c, QImage::Format f = QImage::Format_ARGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// The format a file has by its content ("png", "jpeg", "bmp", "gif",
// "tiff"), empty when it is no picture.
inline QByteArray formatOf(const QString &path)
{
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return r.canRead() ? r.format() : QByteArray();
}

inline QImage readBack(const QString &path)
{
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return r.read();
}

// The tags of a little-endian TIFF's first directory: tag -> values.
inline std::map<int, std::vector<quint32>> tiffTags(const QByteArray &b)
{
    std::map<int, std::vector<quint32>> tags;
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    if (b.size() < 8 || p[0] != 'I' || p[1] != 'I')
        return tags;
    const quint32 ifd = qFromLittleEndian<quint32>(p + 4);
    if (ifd + 2 > quint32(b.size()))
        return tags;
    const int count = qFromLittleEndian<quint16>(p + ifd);
    for (int i = 0; i < count; ++i) {
        const uchar *e = p + ifd + 2 + i * 12;
        if (e + 12 > p + b.size())
            break;
        const int tag = qFromLittleEndian<quint16>(e);
        const int type = qFromLittleEndian<quint16>(e + 2);
        const quint32 n = qFromLittleEndian<quint32>(e + 4);
        const int unit = type == 3 ? 2 : 4;
        const uchar *v = (n * unit <= 4) ? e + 8 : p + qFromLittleEndian<quint32>(e + 8);
        std::vector<quint32> values;
        for (quint32 k = 0; k < n && k < 16; ++k)
            values.push_back(unit == 2 ? qFromLittleEndian<quint16>(v + 2 * k)
                                       : qFromLittleEndian<quint32>(v + 4 * k));
        tags[tag] = values;
    }
    return tags;
}

inline bool near(QColor a, QColor b, int tol)
{
    return qAbs(a.red() - b.red()) <= tol && qAbs(a.green() - b.green()) <= tol &&
           qAbs(a.blue() - b.blue()) <= tol && qAbs(a.alpha() - b.alpha()) <= tol;
}

} // namespace pics
