#pragma once
// Writing a series of BMP frames into an AVI video of raw key frames, the
// file the blend series hands to ffmpeg.
//
// The file is an OpenDML AVI: the first RIFF part ('AVI ') holds the
// headers, the first frames, their standard index ('ix00') and the old
// index ('idx1'); further frames go into 'AVIX' parts, each with its own
// 'ix00'; the super index ('indx') in the stream header lists them and
// 'dmlh' holds the total frame count. No part grows past the part size
// (1 GiB unless a test asks for less), so readers that stop at the 32-bit
// RIFF sizes or at 1 GiB for the first part still find every frame.
//
// The file is written under a temporary name beside the output and
// renamed when it is closed; a failed open or write leaves no file.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <vector>

struct AviLimits
{
    // Largest RIFF part in bytes.
    qint64 partBytes = qint64(1) << 30;
    // Entries reserved in the super index (one per part): 4096 parts of
    // 1 GiB, far beyond any series the program makes.
    int superIndexSlots = 4096;
};

// The container alone: frames in, file out.
class AviWriter
{
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    // Starts a file of `rate` frames a second whose frames are described by
    // `format` (the BMP info block: info header and colour table or masks)
    // and take `frameBytes` bytes each.
    bool open(const QString &path, const QByteArray &format, int width, int height, qint64 frameBytes,
              int rate, const AviLimits &limits = {});
    // Appends one frame as a key frame; false when it could not be written
    // (the file is then abandoned).
    bool addFrame(const quint8 *bits, qint64 size);
    // Finishes the headers and indexes and renames the file into place;
    // false when that failed (nothing is left at the path then).
    bool close();
    // Drops the file unfinished.
    void abandon();

    bool isOpen() const { return m_file.isOpen(); }
    qint64 frames() const { return m_totalFrames; }
    // errno of the last failure, 0 when none.
    int lastError() const { return m_error; }

private:
    struct Entry
    {
        qint64 offset; // of the frame's data in the file
        quint32 size;
    };
    struct Part
    {
        qint64 ixOffset;
        quint32 ixSize;
        quint32 frames;
    };
    bool writeRaw(const QByteArray &bytes);
    bool writeRaw(const char *data, qint64 size);
    // The writes keep the errno of a failed call: the file's own error
    // does not tell a full disk from other failures.
    bool flushed();
    bool kept(bool ok);
    bool writeAt(qint64 offset, const QByteArray &bytes);
    bool startPart();
    bool finishPart();
    qint64 partBudgetWith(qint64 frameChunk) const;
    bool fail();
    void noteIfDiskFull() const;

    QFile m_file;
    // The file is written as m_tempName and renamed to m_target.
    QString m_target, m_tempName;
    AviLimits m_limits;
    int m_rate = 1, m_width = 0, m_height = 0;
    qint64 m_frameBytes = 0;
    int m_error = 0;
    // Places patched when the file is finished.
    qint64 m_avihAt = 0, m_strhAt = 0, m_indxAt = 0, m_dmlhAt = 0;
    // The part being written.
    qint64 m_partStart = 0, m_moviStart = 0;
    std::vector<Entry> m_partEntries;
    std::vector<Part> m_parts;
    std::vector<Entry> m_firstPartEntries; // for idx1
    qint64 m_firstMovi = 0;
    qint64 m_totalFrames = 0;
    qint64 m_firstPartFrames = 0;
};

// The program's AVI steps, one series at a time.
//
// AviOpen reads the first frame for the picture format ("无法加载列表中的
// 第一张位图!" when it cannot) and starts the file at 1..30 frames a
// second; it removes an older file of that name first. `window` has no
// meaning here.
bool AviOpen(quintptr window, const QString &firstFrame, const QString &aviFile, int framesPerSecond,
             const AviLimits &limits = {});
// Writes the BMP file as the frame at `index` (the first call's index is
// the first frame; a skipped index repeats the frame held last). A frame
// that cannot be read, or whose size or bit depth differs from the first
// frame's, is not written as it is: the frame held last is repeated. Each
// kind of failure is shown once per series. False when nothing was written.
bool AviAddFrame(qint32 index, const QString &bmpFile);
// Finishes the file: 0 when it is complete at its path, else a failure
// status (and no file). A second call does nothing and answers the same.
int AviClose();
