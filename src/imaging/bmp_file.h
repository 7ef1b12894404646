#pragma once
// A BMP file read field by field: its header fields, its info block (the
// info header and the colour table or masks after it) and its pixel bits,
// as the AVI writer hands them on.
//
// A file is read only when its header describes a picture that lies
// wholly in the file: "BM", an info header of at least 40 bytes that ends
// at or before the pixel bits, width >= 1, height != 0, one plane, 1, 4,
// 8, 16, 24 or 32 bits a pixel, no compression (or bit masks for 16 and 32
// bits), no more pixels than the picture reader's ceiling
// (pictureio::kMaxPicturePixels), and stride x |height| bytes of bits
// (worked out in 64 bits, also when the size field is 0, and below 2^31)
// inside the file. Anything else is refused
// with "文件格式不支持：" and the path, so a broken or hostile file can
// neither allocate gigabytes nor be read past its end. A refused or failed
// read keeps what the object held before.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class RecDIB
{
public:
    enum class Failure { None, Missing, InUse, Error, Unsupported };
    // The header fields; sizeImage is the size of the bits as read.
    struct Fields
    {
        qint32 fileType = 0, sizeFileHeader = 0, bitOffset = 0, sizeInfoHeader = 0, width = 0, height = 0,
               planes = 0, bitCount = 0, compression = 0, sizeImage = 0, xppm = 0, yppm = 0, clrUsed = 0,
               clrImportant = 0;
    };

    // Reads a BMP file; true when read. Failures show their message
    // ("文件不存在：", "文件正在使用中：", the system's description of
    // another error, "文件格式不支持：", each followed by CR LF and the
    // path) unless messages are switched off.
    bool CreateFromFile(const QString &filename);
    // Builds the object from a 40-byte info header followed by (masks and)
    // the bits, 16 bits a pixel or more, with a made-up file header.
    // `length` is how many bytes may be read at `pDIB`.
    bool CreateFromPackedDIBPointer(const void *pDIB, qint64 length);
    // Writes file header, info block and bits back as a BMP file (through
    // the shared atomic writer).
    bool writeToFile(const QString &filename) const;

    qint32 BitCount() const { return m_f.bitCount; }
    qint32 Height() const { return m_f.height; }
    qint32 Width() const { return m_f.width; }
    qint32 Compression() const { return m_f.compression; }
    qint32 SizeInfoHeader() const { return m_f.sizeInfoHeader; }
    // Bytes of pixel bits: stride x |height|.
    qint32 SizeImage() const { return m_f.sizeImage; }
    qint32 Planes() const { return m_f.planes; }
    qint32 ClrImportant() const { return m_f.clrImportant; }
    qint32 ClrUsed() const { return m_f.clrUsed; }
    qint32 XPPM() const { return m_f.xppm; }
    qint32 YPPM() const { return m_f.yppm; }
    qint32 FileType() const { return m_f.fileType; }
    // The file-size field of the file header.
    qint32 SizeFileHeader() const { return m_f.sizeFileHeader; }
    qint32 BitOffset() const { return m_f.bitOffset; }
    const quint8 *PointerToBits() const;
    const quint8 *PointerToBitmapInfo() const;
    qint32 SizeBitmapInfo() const { return qint32(m_info.size()); }

    void setShowMessages(bool show) { m_showMessages = show; }
    // Why the last read failed, and the message it gave (shown or not).
    Failure lastFailure() const { return m_failure; }
    QString lastMessage() const { return m_message; }
    // Shows the last failure's message (also when messages are off).
    void showLastMessage() const;

private:
    bool fail(Failure why, const QString &text);

    QByteArray m_bits;
    QByteArray m_info;
    Fields m_f;
    bool m_showMessages = true;
    Failure m_failure = Failure::None;
    QString m_message;
};
