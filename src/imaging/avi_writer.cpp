/*
 * Writes uncompressed bitmap frames to an OpenDML AVI file, then drives one process-wide series of
 * such files from bitmap files on disk. AviWriter builds the file beside the target under a
 * temporary name. The first part is a RIFF 'AVI ' part and any later parts are 'AVIX' parts, each
 * holding a 'movi' list closed by its own 'ix00' index. open must come first and writes the
 * headers as zero-filled placeholders whose offsets it remembers. addFrame appends '00db' chunks
 * and starts a new part when the next one would pass the part size limit. close fills in the
 * placeholders and renames the temporary file over the target, and any failure deletes it. The
 * free functions keep the last accepted frame, repeat it for skipped indexes and for frames that
 * cannot be used, and report errno-style codes.
 */
#include "imaging/avi_writer.h"

#include "imaging/bmp_file.h"
#include "imaging/picture_io.h"
#include "platform/own_files.h"
#include "platform/ui_services.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

constexpr quint32 kKeyFrame = 0x10;  // AVIIF_KEYFRAME
constexpr quint32 kHasIndex = 0x10;  // AVIF_HASINDEX
constexpr int kAvihSize = 56;
constexpr int kStrhSize = 56;
// Only the first 4 bytes of this chunk, the total frame count, are filled in at close, and the
// rest stays zero.
constexpr int kDmlhSize = 248;
constexpr int kIndexHeader = 24; // of 'indx' and 'ix00', after the chunk header

// Little-endian building blocks.
struct Bytes
{
    QByteArray b;
    // Appends exactly 4 bytes, so `f` must hold at least 4 characters.
    Bytes &fcc(const char *f)
    {
        b.append(f, 4);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes &u16(quint16 v)
    {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
        return *this;
    }
    Bytes &u8(quint8 v)
    {
        b.append(char(v));
        return *this;
    }
    // Writes the low word first, as little-endian order needs.
    Bytes &u64(quint64 v)
    {
        u32(quint32(v));
        return u32(quint32(v >> 32));
    }
    Bytes &zeros(qint64 n)
    {
        b.append(QByteArray(qsizetype(n), '\0'));
        return *this;
    }
};

// Sizes past 4 GiB are written as 0xFFFFFFFF rather than wrapping around to a small value.
quint32 clampU32(qint64 v)
{
    return quint32(std::clamp<qint64>(v, 0, 0xFFFFFFFFLL));
}

quint16 clampShort(int v)
{
    return quint16(std::clamp(v, 0, 32767));
}

} // namespace

// A writer dropped without a successful close deletes its temporary file.
AviWriter::~AviWriter()
{
    abandon();
}

// Only the first failure's errno is kept. Callers zero errno just before the call, so a stale
// value is not taken for this failure.
bool AviWriter::kept(bool ok)
{
    if (!ok && m_error == 0 && errno != 0)
        m_error = errno;
    return ok;
}

bool AviWriter::flushed()
{
    errno = 0;
    return kept(m_file.flush());
}

// Always returns false so that callers can end with "return fail();". EIO stands in when no errno
// was recorded.
bool AviWriter::fail()
{
    if (m_error == 0)
        m_error = EIO;
    noteIfDiskFull();
    abandon();
    return false;
}

void AviWriter::noteIfDiskFull() const
{
    // The abandoned file gives its room back at once: whoever asks why the
    // series failed learns it from this note.
    if (m_error == ENOSPC || m_error == EDQUOT)
        pictureio::noteDiskFull(m_target);
}

// The temporary file is removed only while it is open; after a successful close it has already
// been renamed.
void AviWriter::abandon()
{
    if (m_file.isOpen()) {
        m_file.close();
        QFile::remove(m_tempName);
    }
    m_partEntries.clear();
    m_firstPartEntries.clear();
    m_parts.clear();
}

bool AviWriter::writeRaw(const QByteArray &bytes)
{
    return writeRaw(bytes.constData(), bytes.size());
}

bool AviWriter::writeRaw(const char *data, qint64 size)
{
    errno = 0;
    return kept(m_file.write(data, size) == size);
}

bool AviWriter::writeAt(qint64 offset, const QByteArray &bytes)
{
    // A seek writes out what the file still buffers.
    const qint64 back = m_file.pos();
    errno = 0;
    if (!kept(m_file.seek(offset)) || !writeRaw(bytes))
        return false;
    errno = 0;
    // Returning to the saved end lets the next append continue after the last chunk.
    return kept(m_file.seek(back));
}

bool AviWriter::open(const QString &path, const QByteArray &format, int width, int height,
                     qint64 frameBytes, int rate, const AviLimits &limits)
{
    // Any earlier unfinished file is dropped first, so each call starts a new file.
    abandon();
    m_error = 0;
    m_limits = limits;
    m_rate = std::clamp(rate, 1, 30);
    m_width = width;
    m_height = height;
    m_frameBytes = frameBytes;
    m_totalFrames = 0;
    m_firstPartFrames = 0;
    // Invalid input is refused with EINVAL before any file is created.
    if (format.isEmpty() || width < 1 || height < 1 || frameBytes < 1 || limits.superIndexSlots < 1) {
        m_error = EINVAL;
        return false;
    }

    QByteArray temp;
    const int fd = ownfiles::createBeside(path, temp);
    m_target = path;
    if (fd < 0) {
        m_error = errno;
        noteIfDiskFull();
        return false;
    }
    m_tempName = QFile::decodeName(temp);
    // If QFile cannot take over the descriptor, it is closed and the temporary file unlinked here.
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(temp.constData());
        m_error = EIO;
        return false;
    }

    // RIFF chunks are word aligned, so an odd-sized format gets one pad byte.
    const qint64 strf = format.size() + (format.size() & 1);
    // Room is reserved for one 16-byte super-index entry per allowed part. Example: 32 slots take
    // 24 + 512 = 536 bytes.
    const qint64 indx = kIndexHeader + 16LL * limits.superIndexSlots;
    const qint64 strl = 4 + (8 + kStrhSize) + (8 + strf) + (8 + indx);
    const qint64 odml = 4 + 8 + kDmlhSize;
    const qint64 hdrl = 4 + (8 + kAvihSize) + (8 + strl) + (8 + odml);

    Bytes h;
    // The RIFF and 'movi' sizes are written as 0 for now and patched in finishPart.
    h.fcc("RIFF").u32(0).fcc("AVI ");
    h.fcc("LIST").u32(clampU32(hdrl)).fcc("hdrl");
    h.fcc("avih").u32(kAvihSize);
    m_avihAt = h.b.size();
    h.zeros(kAvihSize);
    h.fcc("LIST").u32(clampU32(strl)).fcc("strl");
    h.fcc("strh").u32(kStrhSize);
    m_strhAt = h.b.size();
    h.zeros(kStrhSize);
    h.fcc("strf").u32(quint32(format.size()));
    h.b.append(format);
    if (format.size() & 1)
        h.u8(0);
    h.fcc("indx").u32(clampU32(indx));
    m_indxAt = h.b.size();
    h.zeros(indx);
    h.fcc("LIST").u32(clampU32(odml)).fcc("odml");
    h.fcc("dmlh").u32(kDmlhSize);
    m_dmlhAt = h.b.size();
    h.zeros(kDmlhSize);
    h.fcc("LIST").u32(0);
    // m_moviStart points at the 'movi' tag. Its list size field lies 4 bytes before it, and the
    // index offsets are counted from it.
    m_moviStart = h.b.size();
    h.fcc("movi");
    m_partStart = 0;
    m_firstMovi = m_moviStart;
    if (!writeRaw(h.b))
        return fail();
    return true;
}

qint64 AviWriter::partBudgetWith(qint64 frameChunk) const
{
    const qint64 n = qint64(m_partEntries.size()) + 1;
    // Predicts the part's size if the frame is added: the chunk, plus the part's 'ix00' index (8 +
    // 24 + 8 per entry). Example: 10 frames held and a chunk of 1008 bytes give n = 11, so the
    // current length plus 1008 + 32 + 88.
    qint64 size = m_file.pos() - m_partStart + frameChunk + 8 + kIndexHeader + 8 * n;
    if (m_parts.empty())
        size += 8 + 16 * n; // idx1
    return size;
}

bool AviWriter::addFrame(const quint8 *bits, qint64 size)
{
    if (!m_file.isOpen())
        return false;
    // Keeping the size below bit 31 leaves the OpenDML index's "not a key frame" bit clear.
    if (!bits || size < 1 || size > 0x7FFFFFFFLL) {
        m_error = EINVAL;
        return fail();
    }
    // An 8-byte header plus the data padded to even length. Example: 1001 bytes take 1010.
    const qint64 chunk = 8 + size + (size & 1);
    // An empty part always takes the frame, so a frame larger than the part limit still gets
    // written.
    if (!m_partEntries.empty() && partBudgetWith(chunk) > m_limits.partBytes) {
        if (!finishPart() || !startPart())
            return fail();
    }
    Bytes head;
    head.fcc("00db").u32(quint32(size));
    // The index entries point at the frame data, just past its chunk header.
    const qint64 dataAt = m_file.pos() + 8;
    if (!writeRaw(head.b) ||
        !writeRaw(reinterpret_cast<const char *>(bits), size) ||
        ((size & 1) && !writeRaw(QByteArray(1, '\0'))))
        return fail();
    m_partEntries.push_back({dataAt, quint32(size)});
    ++m_totalFrames;
    return true;
}

bool AviWriter::finishPart()
{
    const bool first = m_parts.empty();
    // The part's standard index, inside its 'movi' list.
    const qint64 ixAt = m_file.pos();
    const qint64 n = qint64(m_partEntries.size());
    Bytes ix;
    ix.fcc("ix00").u32(quint32(kIndexHeader + 8 * n));
    // The header is 2 longs per entry, index type 1 (an index of chunks), the entry count, the
    // chunk id and the base offset (the 'movi' tag), which each entry's offset is relative to.
    ix.u16(2).u8(0).u8(1).u32(quint32(n)).fcc("00db").u64(quint64(m_moviStart)).u32(0);
    for (const Entry &e : m_partEntries)
        ix.u32(quint32(e.offset - m_moviStart)).u32(e.size);
    if (!writeRaw(ix.b))
        return false;
    const qint64 moviEnd = m_file.pos();
    // Kept for the super index that close writes into the reserved 'indx' chunk.
    m_parts.push_back({ixAt, quint32(ix.b.size()), quint32(n)});

    if (first) {
        // The old index, offsets counted from the 'movi' tag.
        Bytes idx1;
        idx1.fcc("idx1").u32(quint32(16 * n));
        for (const Entry &e : m_partEntries)
            idx1.fcc("00db").u32(kKeyFrame).u32(quint32(e.offset - 8 - m_moviStart)).u32(e.size);
        if (!writeRaw(idx1.b))
            return false;
        // Older readers see only this first part, so avih reports this count.
        m_firstPartFrames = n;
    }
    const qint64 end = m_file.pos();
    Bytes moviSize, riffSize;
    moviSize.u32(clampU32(moviEnd - m_moviStart));
    // The RIFF size excludes the part's own 8-byte header and includes 'idx1', which lies outside
    // 'movi'.
    riffSize.u32(clampU32(end - m_partStart - 8));
    m_partEntries.clear();
    return writeAt(m_moviStart - 4, moviSize.b) && writeAt(m_partStart + 4, riffSize.b);
}

bool AviWriter::startPart()
{
    // The 'indx' chunk was sized in open for this many parts, so another part would have no
    // super-index entry.
    if (int(m_parts.size()) >= m_limits.superIndexSlots) {
        m_error = EFBIG;
        return false;
    }
    m_partStart = m_file.pos();
    Bytes h;
    h.fcc("RIFF").u32(0).fcc("AVIX").fcc("LIST").u32(0);
    m_moviStart = m_partStart + h.b.size();
    h.fcc("movi");
    return writeRaw(h.b);
}

bool AviWriter::close()
{
    if (!m_file.isOpen())
        return false;
    if (!finishPart())
        return fail();

    const quint32 frameBytes = clampU32(m_frameBytes);
    Bytes avih;
    // Microseconds per frame (25 fps gives 40000), then bytes per second, padding, flags, the
    // first part's frame count, initial frames, one stream, the buffer size, width, height and
    // reserved fields.
    avih.u32(quint32(std::lround(1e6 / m_rate)))
        .u32(clampU32(m_frameBytes * m_rate))
        .u32(0)
        .u32(kHasIndex)
        .u32(quint32(m_firstPartFrames))
        .u32(0)
        .u32(1)
        .u32(frameBytes)
        .u32(quint32(m_width))
        .u32(quint32(m_height))
        .zeros(16);
    Bytes strh;
    // The scale is 1 and the rate is fps, so the stream runs at the clamped rate. Its length is
    // the frame count over all parts.
    strh.fcc("vids").u32(0).u32(0).u16(0).u16(0).u32(0).u32(1).u32(quint32(m_rate)).u32(0)
        .u32(clampU32(m_totalFrames)).u32(frameBytes).u32(0).u32(0)
        .u16(0).u16(0).u16(clampShort(m_width)).u16(clampShort(m_height));
    Bytes indx;
    // Type 0 (an index of indexes) with 4 longs per entry. Each entry gives a part's 'ix00'
    // position, size and frame count, and unused slots stay zero from open.
    indx.u16(4).u8(0).u8(0).u32(quint32(m_parts.size())).fcc("00db").zeros(12);
    for (const Part &p : m_parts)
        indx.u64(quint64(p.ixOffset)).u32(p.ixSize).u32(p.frames);
    Bytes dmlh;
    dmlh.u32(clampU32(m_totalFrames));

    // The flush comes before closing so that a deferred write error still deletes the file and is
    // reported.
    if (!writeAt(m_avihAt, avih.b) || !writeAt(m_strhAt, strh.b) || !writeAt(m_indxAt, indx.b) ||
        !writeAt(m_dmlhAt, dmlh.b) || !flushed())
        return fail();
    // Zeroed so that the errno read after a failed close belongs to that close.
    errno = 0;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        QFile::remove(m_tempName);
        m_error = errno != 0 ? errno : EIO;
        noteIfDiskFull();
        return false;
    }
    if (const int error = ownfiles::renameOver(QFile::encodeName(m_tempName), m_target)) {
        m_error = error;
        return false;
    }
    m_parts.clear();
    return true;
}

// ---- the program's AVI steps ----

namespace {

struct Series
{
    // One process-wide series: a new AviOpen throws away whatever the last one left unfinished.
    AviWriter writer;
    // The last usable frame. Its format fixes the stream's, and it is written again for skipped or
    // unusable frames.
    std::unique_ptr<RecDIB> held;
    // 0, or the errno of the failure, or -1 when none is known. AviClose returns it.
    int status = 0;
    bool started = false;
    // The index that the next written frame will stand for.
    qint64 nextIndex = 0;
    // Failure kinds already shown in this series.
    std::set<int> shown;
};

Series &series()
{
    static Series s;
    return s;
}

// The key under which the format-mismatch message is recorded in `shown`.
constexpr int kMismatch = 100;

// The frame must match the stream's format: size, depth, compression and
// colour table or masks.
bool sameFormat(const RecDIB &a, const RecDIB &b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount() ||
        a.Compression() != b.Compression() || a.SizeImage() != b.SizeImage() ||
        a.SizeBitmapInfo() != b.SizeBitmapInfo())
        return false;
    // The fields above cover the header. The bytes after it, the colour table or masks, must be
    // identical too.
    const int header = std::min(a.SizeInfoHeader(), a.SizeBitmapInfo());
    return std::equal(a.PointerToBitmapInfo() + header, a.PointerToBitmapInfo() + a.SizeBitmapInfo(),
                      b.PointerToBitmapInfo() + header);
}

void showOnce(Series &s, int kind, const std::function<void()> &show)
{
    // Each failure kind is shown only once per series, however many frames hit it.
    if (s.shown.insert(kind).second)
        show();
}

} // namespace

bool AviOpen(quintptr window, const QString &firstFrame, const QString &aviFile, int framesPerSecond,
             const AviLimits &limits)
{
    Q_UNUSED(window);
    Series &s = series();
    s.writer.abandon();
    s.held.reset();
    s.shown.clear();
    s.started = false;
    s.nextIndex = 0;
    // Whatever was there before is not this series.
    if (!aviFile.isEmpty() && QFileInfo(aviFile).isFile())
        QFile::remove(aviFile);

    auto first = std::make_unique<RecDIB>();
    // A first frame that cannot be read opens nothing, and later AviAddFrame calls return false.
    if (!first->CreateFromFile(firstFrame)) {
        msgBox(QStringLiteral("无法加载列表中的第一张位图!"), MsgButtons::Ok, MsgIcon::Exclamation);
        s.status = -1;
        return false;
    }
    const int rate = std::clamp(framesPerSecond, 1, 30);
    const QByteArray format(reinterpret_cast<const char *>(first->PointerToBitmapInfo()),
                            first->SizeBitmapInfo());
    // A negative height marks a top-down bitmap, so the stream is given its magnitude.
    const int height = first->Height() < 0 ? -first->Height() : first->Height();
    if (!s.writer.open(aviFile, format, first->Width(), height, first->SizeImage(), rate, limits)) {
        s.status = s.writer.lastError() ? s.writer.lastError() : -1;
        return false;
    }
    s.held = std::move(first);
    s.status = 0;
    return true;
}

bool AviAddFrame(qint32 index, const QString &bmpFile)
{
    Series &s = series();
    if (!s.writer.isOpen() || !s.held)
        return false;
    // The first call's index becomes the series' start, so the numbering need not begin at 0.
    if (!s.started) {
        s.started = true;
        s.nextIndex = index;
    }
    // Repeated or backward indexes are refused without writing anything.
    if (index < s.nextIndex)
        return false;
    auto write = [&s] {
        if (s.writer.addFrame(s.held->PointerToBits(), s.held->SizeImage())) {
            ++s.nextIndex;
            return true;
        }
        s.status = s.writer.lastError() ? s.writer.lastError() : -1;
        // Dropping the held frame makes every later AviAddFrame return false until the next
        // AviOpen.
        s.held.reset();
        return false;
    };
    // Indexes skipped over show the frame held so far.
    while (s.nextIndex < index)
        if (!write())
            return false;

    auto next = std::make_unique<RecDIB>();
    next->setShowMessages(false);
    if (!next->CreateFromFile(bmpFile)) {
        showOnce(s, int(next->lastFailure()), [&] { next->showLastMessage(); });
    } else if (!sameFormat(*s.held, *next)) {
        showOnce(s, kMismatch, [&] {
            msgBox(QStringLiteral("文件格式不支持：\r\n") + bmpFile, MsgButtons::Ok, MsgIcon::Information);
        });
    } else {
        s.held = std::move(next);
    }
    // A frame that cannot be read or does not match is replaced by the held one, so the video
    // keeps one frame per index.
    return write();
}

int AviClose()
{
    Series &s = series();
    s.held.reset();
    if (s.writer.isOpen())
        s.status = s.writer.close() ? 0 : (s.writer.lastError() ? s.writer.lastError() : -1);
    return s.status;
}
