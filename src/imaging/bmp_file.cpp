/*
 * Reads a BMP file, or a packed info header with its bits, into three parts: the header fields,
 * the info block (every byte from offset 14 up to the bits) and the pixel bits, and can write them
 * back as a file. Both readers pass the first 54 bytes through parseHeader, which decodes the
 * little-endian fields and refuses any header whose bits would not lie wholly in the bytes
 * available. Members are replaced only after every read has succeeded. Failures go through fail,
 * which records the reason and shows the message at once when messages are on.
 */
#include "imaging/bmp_file.h"

#include "imaging/picture_io.h"
#include "platform/ui_services.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sizes in bytes: the file header in front of the info header, and the smallest info header
// accepted.
constexpr qint64 kFileHeader = 14;
constexpr qint64 kMinInfoHeader = 40;

quint32 le32(const uchar *p)
{
    // Assembles four bytes lowest first, so the result does not depend on the machine's byte
    // order.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
qint16 le16(const uchar *p)
{
    return qint16(quint16(p[0] | (p[1] << 8)));
}

using Header = RecDIB::Fields;

// The header fields of the first 54 bytes, when they describe a picture
// that lies wholly within `length` bytes.
std::optional<Header> parseHeader(const uchar *p, qint64 length)
{
    if (length < kFileHeader + kMinInfoHeader)
        return std::nullopt;
    Header h;
    h.fileType = qint32(quint16(le16(p)));
    h.sizeFileHeader = qint32(le32(p + 2));
    h.bitOffset = qint32(le32(p + 10));
    h.sizeInfoHeader = qint32(le32(p + 14));
    h.width = qint32(le32(p + 18));
    h.height = qint32(le32(p + 22));
    h.planes = le16(p + 26);
    h.bitCount = le16(p + 28);
    h.compression = qint32(le32(p + 30));
    h.sizeImage = qint32(le32(p + 34));
    h.xppm = qint32(le32(p + 38));
    h.yppm = qint32(le32(p + 42));
    h.clrUsed = qint32(le32(p + 46));
    h.clrImportant = qint32(le32(p + 50));

    // Read again as unsigned 64-bit values, so a field of 2^31 or more stays large in the
    // comparisons below instead of turning negative as its qint32 copy would.
    const qint64 offset = le32(p + 10);
    const qint64 info = le32(p + 14);
    // The info header must be at least 40 bytes and end at or before the bits, and the bits must
    // start inside the file.
    if (h.fileType != 19778 || info < kMinInfoHeader || kFileHeader + info > offset || offset > length)
        return std::nullopt;
    if (h.width < 1 || h.height == 0 || h.planes != 1)
        return std::nullopt;
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    // Only uncompressed data, or bit masks (compression 3) at 16 or 32 bits a pixel, passes.
    if (h.compression != 0 && !(h.compression == 3 && (h.bitCount == 16 || h.bitCount == 32)))
        return std::nullopt;
    // Bit masks after a 40-byte header take 12 bytes before the bits.
    if (h.compression == 3 && info == kMinInfoHeader && kFileHeader + info + 12 > offset)
        return std::nullopt;
    // Negated in 64 bits, so a height of INT32_MIN gives 2^31 rows instead of overflowing; a
    // negative height only marks top-down rows.
    const qint64 rows = h.height < 0 ? -qint64(h.height) : qint64(h.height);
    // The picture reader's ceiling holds here too.
    if (qint64(h.width) * rows > pictureio::kMaxPicturePixels)
        return std::nullopt;
    // Rows are padded to whole 4-byte words: width 5 at 24 bits gives (120 + 31) / 32 = 4 words,
    // 16 bytes; at 1 bit, (5 + 31) / 32 = 1 word, 4 bytes.
    const qint64 stride = ((qint64(h.width) * h.bitCount + 31) / 32) * 4;
    const qint64 bits = stride * rows;
    // The size of the bits travels in a signed 32-bit field (and in the
    // AVI writer's chunk sizes): 2^31 bytes and more would turn negative.
    if (bits > INT32_MAX || offset + bits > length)
        return std::nullopt;
    // The computed size replaces the header's own field, which may be 0 or wrong, so callers get
    // stride x rows.
    h.sizeImage = qint32(bits);
    return h;
}

QString lineWithPath(const char *text, const QString &path)
{
    return QString::fromUtf8(text) + QStringLiteral("\r\n") + path;
}

// Reads exactly `size` bytes at `offset`.
bool readAt(int fd, qint64 offset, char *to, qint64 size)
{
    while (size > 0) {
        // Reads in pieces of at most 2^30 bytes; a call interrupted by a signal is retried, and
        // end of file (0) or an error fails the whole read.
        const ssize_t n = ::pread(fd, to, size_t(std::min<qint64>(size, 1 << 30)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        offset += n;
        size -= n;
    }
    return true;
}

} // namespace

bool RecDIB::fail(Failure why, const QString &text)
{
    // Returns false so each caller can return the result of fail directly.
    m_failure = why;
    m_message = text;
    if (m_showMessages)
        showLastMessage();
    return false;
}

void RecDIB::showLastMessage() const
{
    if (m_failure == Failure::None || m_message.isEmpty())
        return;
    // A missing file or one refused for access gets the critical icon; every other failure the
    // informational one.
    const bool critical = m_failure == Failure::Missing || m_failure == Failure::InUse;
    msgBox(m_message, MsgButtons::Ok, critical ? MsgIcon::Critical : MsgIcon::Information);
}

bool RecDIB::CreateFromFile(const QString &filename)
{
    // Only the failure state is cleared here; the picture data stays until a read succeeds.
    m_failure = Failure::None;
    m_message.clear();
    const QByteArray name = QFile::encodeName(filename);
    struct stat st;
    // stat separates a missing file from one that exists but cannot be opened.
    if (filename.isEmpty() || ::stat(name.constData(), &st) != 0)
        return fail(Failure::Missing, lineWithPath("文件不存在：", filename));
    // Not blocking on a pipe that merely carries the name.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM || err == ETXTBSY)
            return fail(Failure::InUse, lineWithPath("文件正在使用中：", filename));
        return fail(Failure::Error, QString::fromLocal8Bit(std::strerror(err)));
    }
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // fstat on the open descriptor, so the type and size checked belong to the file actually read.
    if (::fstat(fd, &st) != 0)
        return fail(Failure::Error, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(st.st_mode))
        return fail(Failure::Error, QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (!S_ISREG(st.st_mode))
        return fail(Failure::Unsupported, lineWithPath("文件格式不支持：", filename));

    const qint64 length = st.st_size;
    uchar head[54];
    if (length < qint64(sizeof head) || !readAt(fd, 0, reinterpret_cast<char *>(head), sizeof head))
        return fail(Failure::Unsupported, lineWithPath("文件格式不支持：", filename));
    const std::optional<Header> h = parseHeader(head, length);
    if (!h)
        return fail(Failure::Unsupported, lineWithPath("文件格式不支持：", filename));

    // parseHeader guarantees bitOffset is at least 14 + 40 and sizeImage below 2^31, so both sizes
    // are positive and fit.
    QByteArray info(qsizetype(h->bitOffset - kFileHeader), Qt::Uninitialized);
    QByteArray bits(qsizetype(h->sizeImage), Qt::Uninitialized);
    if (!readAt(fd, kFileHeader, info.data(), info.size()) ||
        !readAt(fd, h->bitOffset, bits.data(), bits.size()))
        return fail(Failure::Unsupported, lineWithPath("文件格式不支持：", filename));

    // Reached only after both reads succeeded, so every failure above leaves the old picture
    // intact.
    m_info = std::move(info);
    m_bits = std::move(bits);
    m_f = *h;
    return true;
}

bool RecDIB::CreateFromPackedDIBPointer(const void *pDIB, qint64 length)
{
    m_failure = Failure::None;
    m_message.clear();
    const auto *p = static_cast<const uchar *>(pDIB);
    // No message is recorded or shown on this path, only the failure kind.
    if (!p || length < kMinInfoHeader || le32(p) != kMinInfoHeader) {
        m_failure = Failure::Unsupported;
        return false;
    }
    const qint16 bitCount = le16(p + 14);
    const qint32 compression = qint32(le32(p + 16));
    // Bit counts below 16 would need a colour table, which this path does not copy.
    if (bitCount < 16) {
        m_failure = Failure::Unsupported;
        return false;
    }
    // With bit masks (compression 3) 12 mask bytes follow the header: infoSize is 52, otherwise
    // 40.
    const qint64 infoSize = kMinInfoHeader + (compression == 3 ? 12 : 0);
    // A made-up file header in front, then the same checks as for a file.
    QByteArray file(qsizetype(kFileHeader), '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The bits are taken to follow the info block directly: offset 54, or 66 with masks.
    const quint32 offset = quint32(kFileHeader + infoSize);
    for (int i = 0; i < 4; ++i)
        file[10 + i] = char((offset >> (8 * i)) & 0xFF);
    const QByteArray head = file + QByteArray(reinterpret_cast<const char *>(p), qsizetype(kMinInfoHeader));
    const std::optional<Header> h =
        parseHeader(reinterpret_cast<const uchar *>(head.constData()), kFileHeader + length);
    if (!h) {
        m_failure = Failure::Unsupported;
        return false;
    }
    m_info = QByteArray(reinterpret_cast<const char *>(p), qsizetype(infoSize));
    m_bits = QByteArray(reinterpret_cast<const char *>(p + infoSize), qsizetype(h->sizeImage));
    m_f = *h;
    // The made-up header carries no file size, so the total a written file would have is set here.
    m_f.sizeFileHeader = qint32(kFileHeader + infoSize + h->sizeImage);
    return true;
}

bool RecDIB::writeToFile(const QString &filename) const
{
    // With nothing to write, an older output file is removed rather than left as if current.
    if (m_info.isEmpty() || m_bits.isEmpty()) {
        pictureio::dropStaleOutput(filename);
        return false;
    }
    const quint32 offset = quint32(kFileHeader + m_info.size());
    // Example: a 52-byte info block and 12000 bytes of bits give offset 66 and total 12066.
    const quint32 total = quint32(offset + quint64(m_bits.size()));
    QByteArray out(qsizetype(kFileHeader), '\0');
    out[0] = 'B';
    out[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        // Both fields are written little-endian; the bytes between them stay zero.
        out[2 + i] = char((total >> (8 * i)) & 0xFF);
        out[10 + i] = char((offset >> (8 * i)) & 0xFF);
    }
    out += m_info;
    out += m_bits;
    if (pictureio::writeFileAtomically(filename, out) == pictureio::WriteResult::Ok)
        return true;
    pictureio::dropStaleOutput(filename);
    return false;
}

const quint8 *RecDIB::PointerToBits() const
{
    return m_bits.isEmpty() ? nullptr : reinterpret_cast<const quint8 *>(m_bits.constData());
}

const quint8 *RecDIB::PointerToBitmapInfo() const
{
    return m_info.isEmpty() ? nullptr : reinterpret_cast<const quint8 *>(m_info.constData());
}
