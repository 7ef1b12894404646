/*
 * Reads a subtitle file with the shared text reader and turns its line ends into "\n". A failed
 * read keeps its status and leaves the lines empty.
 */
#include "textoverlay/subtitle_file.h"

namespace subtitles {

SubtitleLines readSubtitleFile(const QString &path)
{
    const textfiles::Decoded d = textfiles::read(path);
    SubtitleLines out;
    out.status = d.status;
    if (d.status == textfiles::Status::Ok)
        out.lines = asLines(d.text);
    return out;
}

QString asLines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

} // namespace subtitles
