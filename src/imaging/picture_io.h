#pragma once
// Reading and writing picture files, shared by every picture step of the
// program.
//
// - One reader: the format comes from the file's content, never from its
//   name, and pictures up to the 2048 MB allocation limit are read (the
//   reader's own default of 128 MB refuses ordinary large photos). The
//   limit is set on every read because the worker program reads pictures
//   without the window's start-up. A picture comes back the way it is
//   shown: a phone photo stored on its side (the orientation of a JPEG's
//   EXIF data or of a TIFF) is turned and mirrored upright. A header that
//   claims more pixels than kMaxPicturePixels, or more than the file's
//   bytes could hold, and a PNG chunk that claims more bytes than the file
//   has left, are refused before any pixel memory is taken: a damaged or
//   hostile file of a few hundred bytes cannot make a reader (the window's
//   or a worker's) take gigabytes. The header checks live in
//   picture_header_checks.cpp, the decoding and its cache in
//   picture_decode.cpp; picture_io_parts.h holds what the two share.
// - One writer: a file is written beside its final name and renamed over
//   it, so a reader never sees half a picture and a failed write keeps
//   nothing half-done under the output's name (picture_write.cpp, with the
//   record of the writes that met a full disk).
// - The encoders behind the saving codes 1 BMP, 2 JPEG, 3 PNG, 4 GIF and
//   5 TIFF (picture_encode.cpp).
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QString>
#include <QStringList>

namespace pictureio {

// The reader's allocation limit in megabytes.
constexpr int kAllocationLimitMb = 2048;

// The most pixels a picture may have. The common picture libraries stop
// near here (Pillow warns above 89,478,485 pixels and refuses above twice
// that, which is this number), so a picture beyond it would not open
// elsewhere either, and the largest one that passes still fits the
// allocation limit in the widest format the reader gives (16 bits a
// channel with alpha: 8 bytes a pixel, 1.4 GB). Panoramas of 30000 x 3000
// and photos of 9000 x 6000 are far below it.
constexpr qint64 kMaxPicturePixels = 178956970;

// Why a picture was not read.
enum class Refusal {
    None,
    // No reader takes it: no picture, an unknown or cut format, a decoder
    // error, a file that cannot be opened.
    Unreadable,
    // Its header claims more than kMaxPicturePixels.
    TooManyPixels,
    // Its header claims more pixels than the file's bytes could hold, or a
    // PNG chunk of more bytes than the file has left.
    Damaged,
};

// Reads a picture file; a null image when it cannot be read, with the
// reason in `why` when given. 24-bit BMP files come back as Format_BGR888
// without a detour through the generic decoder. A picture whose file bytes
// equal those of a recent read is not decoded again.
QImage readPicture(const QString &path, Refusal *why = nullptr);
// The same from bytes already in memory.
QImage decodePicture(const QByteArray &bytes, Refusal *why = nullptr);
// The header checks of the reader alone, without decoding: TooManyPixels
// or Damaged for a picture the reader refuses for its header, Unreadable
// for a file that is no picture the checks can judge (or cannot be
// opened), else None (which does not promise that the pixels decode).
Refusal headerRefusal(const QString &path);

// How the picture in a file is turned or mirrored to be shown the way it
// was taken (a JPEG's EXIF orientation, a TIFF's orientation tag), read
// from its header alone. None for a picture stored as it is shown, for a
// picture format without the tag and for a file that cannot be read.
QImageIOHandler::Transformations pictureOrientation(const QString &path);
// Whether an orientation swaps the picture's width and height.
inline bool swapsSides(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

// The file the video tool is to read for the still picture at `path`,
// looped for as long as it is shown. The tool takes a JPEG as it is stored,
// whatever its orientation says, reads a GIF with a reader that cannot
// loop it, and reads a name holding "%" as a numbered series (another file
// would be read): such a picture is written to `copyPath` as it is shown
// (PNG: lossless, and it keeps transparency and grey) and that path is
// returned. Any other picture is read from `path` itself. Empty when the
// copy cannot be made, and for a picture the reader refuses for its header
// (the tool would take the memory it claims).
QString stillForTool(const QString &path, const QString &copyPath);

enum class WriteResult { Ok, DiskFull, Failed };

// Writes `bytes` to a temporary file in the output's folder and renames it
// over `path` (ownfiles::replace): a link at `path` is replaced itself,
// and what it leads to stays as it was. DiskFull when the device has no
// room left (ENOSPC, EDQUOT). A new file gets the usual permissions (0666
// less the umask), a replaced plain file keeps its own.
WriteResult writeFileAtomically(const QString &path, const QByteArray &bytes);

// The writes of this process that met a full disk so far (the writes
// above and those of the AVI writer), and the folder of the last one: a
// caller whose own result is only "failed" (a picture written to the work
// folder on the way to an output) can tell a full disk by the count
// growing, and which folder it was, though the failed write has given its
// room back.
struct DiskFullWrites
{
    quint64 count = 0;
    QString lastFolder;
};
DiskFullWrites diskFullWritesSoFar();
// Counts a write of the file at `path` that met a full disk.
void noteDiskFull(const QString &path);
// The writes that meet a full disk from its making on.
class FullDiskWatch
{
public:
    FullDiskWatch() : m_before(diskFullWritesSoFar().count) {}
    // The folder of the last such write since, empty when there was none.
    QString folder() const
    {
        const DiskFullWrites now = diskFullWritesSoFar();
        return now.count != m_before ? now.lastFolder : QString();
    }

private:
    quint64 m_before;
};

// For tests: the next `count` writes fail as if the disk were full
// (`diskFull`) or with an ordinary error; with `onlyInFolder`, only the
// writes of files directly in that folder.
void failNextWritesForTesting(int count, bool diskFull = true, const QString &onlyInFolder = {});

// The saving codes.
enum PictureCode { Bmp = 1, Jpeg = 2, Png = 3, Gif = 4, Tiff = 5 };

// The picture in the file format of a saving code: BMP 24 bits a pixel
// (the layout ffmpeg writes), JPEG at `quality` clamped to 0..100, PNG
// with the picture's transparency, GIF in at most 256 colours (a fully
// transparent pixel keeps its transparency), TIFF LZW-compressed with 3 x
// 8 bits a pixel. Empty for an unknown code, a null picture or a failed
// encoder.
QByteArray encodePicture(const QImage &picture, int code, int quality);

// Encodes and writes in one step.
WriteResult savePicture(const QImage &picture, const QString &path, int code, int quality);

// The 24-bit buffer the pixel routines work on (blue, green, red, rows
// top-down, rows padded to 4 bytes): the picture converted to
// Format_BGR888. An alpha channel is dropped and the stored colours kept.
QImage toBgr888(const QImage &picture);

// Saving code for an output's file name (its folders play no part), lower
// case: ".jp" anywhere in it JPEG, else ".bmp" BMP, ".gif" GIF, ".tif"
// TIFF, anything else PNG.
int pictureCodeForName(const QString &path);

// Whether two paths name the same file (also through different spellings
// or links).
bool sameFile(const QString &a, const QString &b);

// After a failed step: removes an older file at `output` so that it cannot
// pass for the new one, unless it is one of the step's `inputs`.
void dropStaleOutput(const QString &output, const QStringList &inputs = {});

// The writers' positions: the MIME types of the encoders, in the order the
// encoder lookup counts them from 1.
QStringList encoderMimeTypes();
// 1-based position of the first encoder whose MIME type equals `mime`
// (letter case ignored), -1 when there is none; `format` gets the
// encoder's format name.
int encoderPosition(const QString &mime, QByteArray *format = nullptr);
// The zero-terminated UTF-16 text at `address`; empty for a null address.
QString utf16Text(const char16_t *address);

} // namespace pictureio
