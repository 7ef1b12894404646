#pragma once
// Reading the text file a user picks as the source of subtitle lines. The
// file is only ever read: its text is decoded in memory and the file stays
// exactly as the user saved it.
#include <QByteArray>
#include <QString>

namespace subtitles {

enum class TextFileStatus {
    Ok,
    Missing,    // no such file
    Unreadable, // exists but cannot be read
    NotText,    // its bytes are no text in any of the encodings we read
};

struct TextFile
{
    TextFileStatus status = TextFileStatus::Missing;
    QString text;     // the decoded text, byte-order mark removed
    QString encoding; // "UTF-8", "UTF-16LE", "UTF-16BE" or "GB18030"
};

// Decodes the bytes of a text file. A byte-order mark names the encoding
// (EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE). Without one the bytes
// are taken as UTF-8 when they are valid UTF-8 (plain ASCII included) and
// otherwise as GB18030, the superset of the GB2312/GBK files Chinese
// editors save. Bytes that do not decode cleanly, or that decode to control
// characters or private-use characters (a binary file, or text in another
// encoding), are refused: status NotText.
TextFile decodeText(const QByteArray &bytes);

// Reads and decodes a file; never writes to it.
TextFile readTextFile(const QString &path);

// The decoded text as the subtitle box holds it: lines separated by "\n".
QString asLines(const QString &text);

} // namespace subtitles
