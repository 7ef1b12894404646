#pragma once
// Whole text files in a named character set, as the subtitle option reads
// and writes them. Character-set names follow the desktop's usual names:
// "GB2312" (decoded and written as GB18030, the superset that Windows
// really means by it and that holds every character), "Unicode"
// (UTF-16LE), "UnicodeBE" (UTF-16BE) and "Utf-8"; any other name the
// converter knows is accepted too.
#include <QString>

// Byte-order mark at the start of a file: 1 for FF FE (UTF-16LE), 2 for
// FE FF (UTF-16BE), 3 for EF BB BF (UTF-8), 0 for none, for a file shorter
// than its mark and for a file that cannot be read.
quint8 DetectBom(const QString &path);

// The character-set name used for each DetectBom result.
QString charsetForBom(quint8 bom);

// The whole text of a file, decoded by its byte-order mark (which is not
// part of the text). A file without a mark is taken as UTF-8 when it is
// valid UTF-8 and as GB18030 otherwise. `charset` is not used: the file
// itself says what it is. "" (and *ok false) when it cannot be read.
QString ReadTextFile(const QString &path, const QString &charset = QString(),
                     bool *ok = nullptr);

// Writes `text` in `charset` (with its byte-order mark for "Unicode",
// "UnicodeBE" and "Utf-8"), replacing the file through a temporary file.
// False, with the file left as it was, when the set is unknown, when it
// cannot hold every character of the text, or when writing fails.
bool WriteTextFile(const QString &path, const QString &text, const QString &charset);
