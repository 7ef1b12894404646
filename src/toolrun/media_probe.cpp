#include "toolrun/media_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <clocale>
#include <cmath>
#include <sys/stat.h>
#include <langinfo.h>
#include <string>
#include <utility>

#include "imaging/picture_io.h"
#include "platform/numbers.h"

// The library's own C interface in its wide-character form, linked
// directly (no loading by name at run time).
#ifndef UNICODE
#define UNICODE
#endif
#include <MediaInfoDLL/MediaInfoDLL_Static.h>

void ensureUtf8CharacterType()
{
    const char *codeset = nl_langinfo(CODESET);
    if (codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "utf8") == 0))
        return;
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name))
            return;
}

namespace {

// One open file of the library; closed and deleted on every path out.
class InfoHandle
{
public:
    InfoHandle(const QString &path, ProbeDepth depth)
    {
        m_handle = MediaInfo_New();
        if (!m_handle)
            return;
        // Keep the probe local and quick: no network look-ups, and the
        // first part of the file is enough for these fields.
        MediaInfo_Option(m_handle, L"Internet", L"No");
        // Only the plain values are read (numbers, format names): the texts
        // for people, which take as long to make as the file to read, are
        // left out.
        MediaInfo_Option(m_handle, L"ReadByHuman", L"0");
        if (depth == ProbeDepth::Quick)
            MediaInfo_Option(m_handle, L"ParseSpeed", L"0");
        ensureUtf8CharacterType();
        const std::wstring wide = path.toStdWString();
        m_open = MediaInfo_Open(m_handle, wide.c_str()) != 0;
    }
    ~InfoHandle()
    {
        if (m_handle) {
            MediaInfo_Close(m_handle);
            MediaInfo_Delete(m_handle);
        }
    }
    InfoHandle(const InfoHandle &) = delete;
    InfoHandle &operator=(const InfoHandle &) = delete;

    bool isOpen() const { return m_handle && m_open; }

    int count(MediaInfo_stream_C kind) const
    {
        return int(MediaInfo_Count_Get(m_handle, kind, size_t(-1)));
    }

    QString get(MediaInfo_stream_C kind, const wchar_t *field, int number = 0) const
    {
        const wchar_t *v = MediaInfo_Get(m_handle, kind, size_t(number), field,
                                         MediaInfo_Info_Text, MediaInfo_Info_Name);
        return v ? QString::fromWCharArray(v).trimmed() : QString();
    }

private:
    void *m_handle = nullptr;
    bool m_open = false;
};

// A field as a number; false when the library gives none.
bool numberField(const InfoHandle &mi, MediaInfo_stream_C kind, const wchar_t *field,
                 double *value, int number = 0)
{
    if (mi.count(kind) <= number)
        return false;
    const QString text = mi.get(kind, field, number);
    if (text.isEmpty())
        return false;
    bool ok = false;
    double v = text.toDouble(&ok);
    if (!ok)
        v = num::leadingNumber(text);
    if (!(v > 0))
        return false;
    *value = v;
    return true;
}

// What tells one state of a file from another.
struct FileState
{
    QString path;
    ProbeDepth depth = ProbeDepth::Full;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileState &o) const
    {
        return path == o.path && depth == o.depth && device == o.device && inode == o.inode &&
               size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

struct Remembered
{
    FileState state;
    MediaProbe probe;
};

QList<Remembered> &remembered()
{
    static QList<Remembered> list;
    return list;
}

constexpr int kRemembered = 32;

// How far a container's duration may fall short of its streams' end and
// still be taken as counted from 0, in seconds.
constexpr double kSpanSlack = 0.1;

// A stream's own span and the time its first timestamp stands at, in
// seconds.
struct StreamSpan
{
    double start = 0;
    double seconds = 0;
};

StreamSpan streamSpan(const InfoHandle &mi, MediaInfo_stream_C kind, int number)
{
    StreamSpan span;
    double ms = 0;
    if (!numberField(mi, kind, L"Duration", &ms, number))
        return span;
    span.seconds = ms / 1000.0;
    // An MP4 or MOV track that starts late begins with an empty edit: its
    // duration counts that edit, which the library also gives as the
    // track's delay. (A negative delay, an edit that skips the start of
    // the media, leaves the duration as it is.)
    double editDelay = 0;
    if (numberField(mi, kind, L"Source_Delay", &editDelay, number) && editDelay < ms) {
        double media = 0;
        span.start = editDelay / 1000.0;
        span.seconds = (ms - editDelay) / 1000.0;
        if (numberField(mi, kind, L"Source_Duration", &media, number))
            span.seconds = qMin(span.seconds, media / 1000.0);
        return span;
    }
    // Other containers state the stream's own length and its start apart.
    double delay = 0;
    if (numberField(mi, kind, L"Delay", &delay, number))
        span.start = delay / 1000.0;
    return span;
}

MediaProbe probeFile(const QString &absolute, ProbeDepth depth);

} // namespace

MediaProbe probeMedia(const QString &path, ProbeDepth depth)
{
    MediaProbe p;
    if (path.isEmpty())
        return p;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return p;
    FileState state{absolute, depth, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    QList<Remembered> &known = remembered();
    for (qsizetype i = 0; i < known.size(); ++i) {
        if (known[i].state == state) {
            Remembered hit = known.takeAt(i);
            known.prepend(hit);
            return hit.probe;
        }
    }
    p = probeFile(absolute, depth);
    known.prepend({state, p});
    if (known.size() > kRemembered)
        known.removeLast();
    return p;
}

namespace {

MediaProbe probeFile(const QString &absolute, ProbeDepth depth)
{
    MediaProbe p;
    InfoHandle mi(absolute, depth);
    if (!mi.isOpen())
        return p;
    p.opened = true;
    p.truncated =
        mi.get(MediaInfo_Stream_General, L"IsTruncated").compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0;
    p.audioStreams = qMax(0, mi.count(MediaInfo_Stream_Audio));
    p.videoStreams = qMax(0, mi.count(MediaInfo_Stream_Video));

    for (MediaInfo_stream_C kind : {MediaInfo_Stream_Video, MediaInfo_Stream_Image}) {
        double w = 0, h = 0;
        if (numberField(mi, kind, L"Width", &w) && numberField(mi, kind, L"Height", &h)) {
            p.width = int(num::roundEven(w));
            p.height = int(num::roundEven(h));
            break;
        }
    }
    p.storedWidth = p.width;
    p.storedHeight = p.height;
    // A clip whose pixels are not square is placed, sized and tiled at the
    // shape it is shown at: its stored width stretched by the pixels'
    // shape, made even to the nearest as the tool's own even sizes are
    // (halves up), the height kept. The library gives the shape with three
    // decimals, close enough for a size. A shape beyond any real recording
    // is taken for a damaged header and ignored.
    double pixel = 0;
    if (p.videoStreams > 0 && p.width > 0 &&
        numberField(mi, MediaInfo_Stream_Video, L"PixelAspectRatio", &pixel) && pixel >= 0.1 &&
        pixel <= 10 && pixel != 1) {
        p.pixelAspect = pixel;
        p.width = qMax(2, int(std::floor(p.width * pixel / 2 + 0.5)) * 2);
    }
    // The tool turns such a video upright while decoding it, so every size
    // and position is worked out on the turned picture.
    double turn = 0;
    if (p.videoStreams > 0 && numberField(mi, MediaInfo_Stream_Video, L"Rotation", &turn)) {
        p.rotation = ((int(num::roundEven(turn)) % 360) + 360) % 360;
        if (p.rotation == 90 || p.rotation == 270) {
            std::swap(p.width, p.height);
            std::swap(p.storedWidth, p.storedHeight);
        }
    }
    // A phone photo stored on its side is read upright everywhere (the
    // picture reader turns it, and so does the copy the tool is given):
    // its shown size is the one that counts. Its header tells.
    if (p.videoStreams == 0 && mi.count(MediaInfo_Stream_Image) > 0 &&
        pictureio::swapsSides(pictureio::pictureOrientation(absolute))) {
        std::swap(p.width, p.height);
        std::swap(p.storedWidth, p.storedHeight);
    }
    // Each stream's own span and where it starts: the tool reads a clip
    // from its first timestamp, so a clip whose timestamps begin late (at
    // 10 s) lasts as long as its streams, not as long as the offset and
    // its streams together.
    double firstStart = -1, lastEnd = 0;
    for (MediaInfo_stream_C kind : {MediaInfo_Stream_Video, MediaInfo_Stream_Audio}) {
        const int streams = kind == MediaInfo_Stream_Video ? p.videoStreams : p.audioStreams;
        for (int i = 0; i < streams; ++i) {
            const StreamSpan span = streamSpan(mi, kind, i);
            if (span.seconds <= 0)
                continue;
            if (kind == MediaInfo_Stream_Video)
                p.videoDuration = qMax(p.videoDuration, span.seconds);
            firstStart = firstStart < 0 ? span.start : qMin(firstStart, span.start);
            lastEnd = qMax(lastEnd, span.start + span.seconds);
        }
    }
    for (int i = 0; i < p.audioStreams; ++i)
        p.audioFormats << mi.get(MediaInfo_Stream_Audio, L"Format", i);

    double fps = 0;
    if (numberField(mi, MediaInfo_Stream_Video, L"FrameRate", &fps) ||
        numberField(mi, MediaInfo_Stream_General, L"FrameRate", &fps)) {
        p.hasFrameRate = true;
        p.frameRate = fps;
    }

    // The library gives durations in milliseconds. The container's general
    // duration is the one wanted; a stream's serves when the container has
    // none.
    double ms = 0;
    if (numberField(mi, MediaInfo_Stream_General, L"Duration", &ms) ||
        numberField(mi, MediaInfo_Stream_Video, L"Duration", &ms) ||
        numberField(mi, MediaInfo_Stream_Audio, L"Duration", &ms))
        p.duration = ms / 1000.0;
    // A container whose duration runs from 0 to the streams' end (MKV, MP4
    // and MOV with a start offset) counts the offset: the length is the
    // streams' span. One that counts from its first timestamp (MPEG-TS,
    // whose timestamps never start at 0) or whose streams' start is only a
    // time code (far beyond its duration) keeps its own.
    if (firstStart > 0 && p.duration >= lastEnd - kSpanSlack)
        p.duration = qMin(p.duration, lastEnd) - firstStart;
    // A video stream that states no length of its own but holds frames
    // lasts as long as the file.
    if (p.videoDuration <= 0 && p.videoStreams > 0) {
        double frames = 0;
        if (numberField(mi, MediaInfo_Stream_Video, L"FrameCount", &frames) && frames > 0)
            p.videoDuration = p.duration;
    }
    return p;
}

} // namespace

bool GetVideoInfo(const QString &path, QString &width, QString &height, int &frameRate)
{
    const MediaProbe p = probeMedia(path);
    // A file that cannot be read gets no size rather than the size of the
    // file probed before it.
    width = QString::number(p.width);
    height = QString::number(p.height);
    frameRate = wholeFrameRate(p, frameRate);
    return p.opened;
}

int wholeFrameRate(const MediaProbe &probe, int fallback)
{
    int fps = probe.hasFrameRate ? int(num::roundEven(probe.frameRate)) : fallback;
    return fps < 12 ? 30 : fps;
}

double GetMediaDuration(const QString &path)
{
    return probeMedia(path).duration;
}

QString squarePixelsFilter(const MediaProbe &probe, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = probe.width;
        height = probe.height;
    }
    if (probe.squarePixels() || width <= 0 || height <= 0)
        return {};
    return QStringLiteral("scale=") + QString::number(width) + u':' + QString::number(height) +
           QStringLiteral(",setsar=1");
}

bool mediaHasAudio(const QString &path)
{
    return probeHasAudio(probeMedia(path));
}

bool probeHasAudio(const MediaProbe &p)
{
    if (!p.opened || (p.audioStreams == 0 && p.videoStreams == 0))
        return true;
    return p.audioStreams > 0;
}
