#pragma once
// Whole text files in a named character set, as the subtitle option reads
// and writes them. Character-set names follow the desktop's usual names:
// "GB2312" (decoded and written as GB18030, the superset that Windows
// really means by it and that holds every character), "Unicode"
// (UTF-16LE), "UnicodeBE" (UTF-16BE) and "Utf-8"; any other name the
// converter knows is accepted too.
#include <QByteArray>
#include <QString>

namespace textfiles {

enum class Status {
    Ok,
    Missing,    // no such file
    Unreadable, // exists but cannot be read (a folder, a pipe, no permission, too large)
    NotText,    // its bytes are no clean text in the encoding they name
};

struct Decoded
{
    Status status = Status::Missing;
    // The text without its byte-order mark. With NotText it is the best
    // reading the bytes allow (undecodable bytes become U+FFFD).
    QString text;
    QString encoding; // "UTF-8", "UTF-16LE", "UTF-16BE" or "GB18030"
};

// Decodes the bytes of a text file. A byte-order mark names the encoding
// (EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE). Without one the bytes
// are UTF-8 when they are valid UTF-8 (plain ASCII included) and otherwise
// GB18030, the superset of the GB2312/GBK files Chinese editors save.
// Bytes that do not decode cleanly, or that decode to control characters
// or private-use characters (a binary file, or text in another encoding),
// give NotText.
Decoded decode(const QByteArray &bytes);

// Reads and decodes a whole file; never writes to it. A file larger than
// kMaxTextFileBytes is Unreadable without being read.
constexpr qint64 kMaxTextFileBytes = 64 * 1024 * 1024;
Decoded read(const QString &path);
// The bytes of a file read by the same rule: only a regular file (a link
// to one included) of at most kMaxTextFileBytes is opened, so a pipe or a
// device never holds the caller. Ok, Missing or Unreadable.
Status readBytes(const QString &path, QByteArray &bytes);

} // namespace textfiles

// Byte-order mark at the start of a file: 1 for FF FE (UTF-16LE), 2 for
// FE FF (UTF-16BE), 3 for EF BB BF (UTF-8), 0 for none, for a file shorter
// than its mark and for a file that cannot be read.
quint8 DetectBom(const QString &path);

// The character-set name used for each DetectBom result.
QString charsetForBom(quint8 bom);

// The whole text of a file as textfiles::read decodes it. `charset` is not
// used: the file itself says what it is. "" when it cannot be read. *ok is
// false when the file cannot be read or its bytes are no clean text (the
// text is then the best reading); callers that must refuse such a file
// look at it.
QString ReadTextFile(const QString &path, const QString &charset = QString(),
                     bool *ok = nullptr);

// Writes `text` in `charset` (with its byte-order mark for "Unicode",
// "UnicodeBE" and "Utf-8"), replacing the file through a temporary file.
// False, with the file left as it was, when the set is unknown, when it
// cannot hold every character of the text, or when writing fails.
bool WriteTextFile(const QString &path, const QString &text, const QString &charset);
