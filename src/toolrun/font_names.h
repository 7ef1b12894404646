#pragma once
// The family name of a font file, read from its "name" table. TrueType
// and OpenType (CFF) fonts and TrueType collections (.ttc, first face) are
// read; every field is bounds-checked against the file, so a short or
// damaged file gives "".
#include <QString>
#include <QtGlobal>

// Byte-swaps a 32-bit or 16-bit value in place (big-endian file fields).
void SwapLong(quint32 &value);
void SwapInt(quint16 &value);

// The family name (name id 1) of a font file, decoded by the platform of
// its record: Unicode and Windows records are UTF-16 big-endian,
// Macintosh Roman records one byte per character. Of several family-name
// records the first that decodes to a non-empty name wins. "" when the
// file is missing, short, damaged or no font.
QString GetFontFamilyName(const QString &path);
