#include "app/media_probe_adapter.h"

#include <QFileInfo>
#include <atomic>

#include "toolrun/media_probe.h"

namespace mediaprobe {
namespace {
std::atomic<long long> g_opens{0};
} // namespace

MediaFacts probeMediaFile(const QString &path)
{
    MediaFacts f;
    if (!QFileInfo(path).isFile())
        return f;
    ++g_opens;
    const MediaProbe p = probeMedia(path);
    f.opened = p.opened;
    if (!p.opened)
        return f;
    f.width = p.width;
    f.height = p.height;
    // Frame rates as the lists keep them: whole frames, 30 when the file
    // has none or an implausibly low one.
    f.frameRate = wholeFrameRate(p, 30);
    f.duration = p.duration;
    return f;
}

long long openCount()
{
    return g_opens.load();
}

} // namespace mediaprobe
