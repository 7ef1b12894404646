#include "app/media_probe_adapter.h"

#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <string>

#include <MediaInfoDLL/MediaInfoDLL_Static.h>

#include "platform/numbers.h"

namespace mediaprobe {

namespace {

std::atomic<long long> g_opens{0};

// One libmediainfo handle, released on every path.
class Handle
{
public:
    Handle() : m_h(MediaInfo_New()) {}
    ~Handle()
    {
        if (m_h) {
            MediaInfo_Close(m_h);
            MediaInfo_Delete(m_h);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool open(const QString &path)
    {
        if (!m_h)
            return false;
        const std::wstring w = path.toStdWString();
        ++g_opens;
        return MediaInfo_Open(m_h, w.c_str()) != 0;
    }
    QString get(MediaInfo_stream_C kind, const wchar_t *field) const
    {
        const wchar_t *v = MediaInfo_Get(m_h, kind, 0, field, MediaInfo_Info_Text,
                                         MediaInfo_Info_Name);
        return v ? QString::fromWCharArray(v).trimmed() : QString();
    }
    int count(MediaInfo_stream_C kind) const
    {
        return int(MediaInfo_Count_Get(m_h, kind, size_t(-1)));
    }

private:
    void *m_h = nullptr;
};

int positiveInt(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && v > 0 && v < 1e6 ? int(num::roundEven(v)) : 0;
}

} // namespace

MediaFacts probeMediaFile(const QString &path)
{
    MediaFacts f;
    const QFileInfo fi(path);
    if (!fi.isFile())
        return f;
    Handle h;
    if (!h.open(path))
        return f;
    f.opened = true;
    // A video's size is its first video stream's; a picture has an image
    // stream instead.
    const MediaInfo_stream_C sized =
        h.count(MediaInfo_Stream_Video) > 0 ? MediaInfo_Stream_Video : MediaInfo_Stream_Image;
    f.width = positiveInt(h.get(sized, L"Width"));
    f.height = positiveInt(h.get(sized, L"Height"));
    bool ok = false;
    const double fps = h.get(MediaInfo_Stream_Video, L"FrameRate").toDouble(&ok);
    if (ok && fps > 0)
        f.frameRate = int(num::roundEven(fps));
    if (f.frameRate < 12)
        f.frameRate = 30;
    // The general duration is in milliseconds, with decimals.
    const double ms = h.get(MediaInfo_Stream_General, L"Duration").toDouble(&ok);
    if (ok && std::isfinite(ms) && ms > 0)
        f.duration = ms / 1000.0;
    return f;
}

int GetVideoInfo(const QString &path, QString &width, QString &height, int &frameRate)
{
    const MediaFacts f = probeMediaFile(path);
    width = f.width > 0 ? QString::number(f.width) : QString();
    height = f.height > 0 ? QString::number(f.height) : QString();
    frameRate = f.frameRate;
    return f.opened ? 1 : 0;
}

double GetMediaDuration(const QString &path)
{
    return probeMediaFile(path).duration;
}

long long openCount()
{
    return g_opens.load();
}

} // namespace mediaprobe
