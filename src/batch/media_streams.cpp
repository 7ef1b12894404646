#include "batch/media_streams.h"

#include <MediaInfo/MediaInfo.h>
#include <QFileInfo>

namespace batch {

bool mediaHasAudio(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return true;
    MediaInfoLib::MediaInfo mi;
    if (mi.Open(path.toStdWString()) == 0)
        return true;
    const size_t audio = mi.Count_Get(MediaInfoLib::Stream_Audio);
    const size_t video = mi.Count_Get(MediaInfoLib::Stream_Video);
    mi.Close();
    // A file MediaInfo can read but finds no stream in at all says nothing.
    if (audio == 0 && video == 0)
        return true;
    return audio > 0;
}

} // namespace batch
