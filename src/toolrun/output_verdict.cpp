#include "toolrun/output_verdict.h"

#include <QImage>

#include "imaging/picture_io.h"
#include "toolrun/media_probe.h"

namespace verdict {

bool videoFileGood(const QString &path)
{
    const MediaProbe p = probeMedia(path, ProbeDepth::Quick);
    return p.opened && p.videoStreams > 0 && p.videoDuration > 0;
}

bool videoOutputGood(const QString &path, const ToolRunEnd &run)
{
    return run.clean() && videoFileGood(path);
}

bool pictureOutputGood(const QString &path, int width, int height)
{
    const QImage img = pictureio::readPicture(path);
    return !img.isNull() && img.width() == width && img.height() == height;
}

bool pictureOutputGood(const QString &path, int width, int height, const ToolRunEnd &run)
{
    return run.clean() && pictureOutputGood(path, width, height);
}

} // namespace verdict
