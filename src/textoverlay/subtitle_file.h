#pragma once
// Reading the text file a user picks as the source of subtitle lines. The
// file is only ever read: its text is decoded in memory and the file stays
// exactly as the user saved it.
#include <QString>

#include "toolrun/text_files.h"

namespace subtitles {

struct SubtitleLines
{
    // Anything but Ok refuses the file: a file whose bytes are no clean
    // text would put garbled lines into the outputs.
    textfiles::Status status = textfiles::Status::Missing;
    QString lines; // lines separated by "\n"
};

// The lines of a subtitle text file, decoded by the program's one text
// reader.
SubtitleLines readSubtitleFile(const QString &path);

// The decoded text as the subtitle box holds it: lines separated by "\n".
QString asLines(const QString &text);

} // namespace subtitles
