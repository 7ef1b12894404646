#include "toolrun/output_verdict.h"

#include <QImage>

#include "imaging/picture_io.h"
#include "toolrun/media_probe.h"

namespace verdict {

bool videoFileGood(const QString &path)
{
    const MediaProbe p = probeMedia(path, ProbeDepth::Quick);
    // The tool leaves with exit code 0 when a full disk stops the last
    // bytes of an MP4's index, which it writes behind the pictures: the
    // index's head still gives the streams and the length, but no player
    // opens such a file.
    return p.opened && !p.truncated && p.videoStreams > 0 && p.videoDuration > 0;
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
