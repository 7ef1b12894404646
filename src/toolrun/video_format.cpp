#include "toolrun/video_format.h"

namespace vformat {

int evenSide(int side)
{
    return side % 2 ? side + 1 : side;
}

QString encodeFilter()
{
    return QStringLiteral("format=yuv420p,scale=trunc((iw+1)/2)*2:trunc((ih+1)/2)*2,setsar=1");
}

bool mp4CarriesAudio(const QString &format)
{
    // What the MP4 writer of the tool takes without complaint and players
    // read; PCM, ADPCM, FLAC, Vorbis, WMA and the rest are encoded.
    static const QStringList carried = {QStringLiteral("AAC"), QStringLiteral("MPEG Audio"),
                                        QStringLiteral("AC-3"), QStringLiteral("E-AC-3"),
                                        QStringLiteral("Opus"), QStringLiteral("ALAC")};
    const QString f = format.trimmed();
    for (const QString &c : carried)
        if (f.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString mp4AudioCodecArgs(const QStringList &formats)
{
    QString args = QStringLiteral("-c:a copy");
    for (int i = 0; i < formats.size(); ++i)
        if (!mp4CarriesAudio(formats[i]))
            args += QStringLiteral(" -c:a:") + QString::number(i) + QStringLiteral(" aac");
    return args;
}

} // namespace vformat
