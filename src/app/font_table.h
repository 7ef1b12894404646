#pragma once
// Font names and the font files behind them. The subtitle filter of the
// video tool needs a font file, and the user picks fonts by name; here a name
// is resolved to a real file through the program's font lookup.
#include <QList>
#include <QString>
#include <QStringList>

#include "textoverlay/font_match.h"

namespace fonts {

struct Entry
{
    QString shown; // the name offered to the user
    QString file;  // the font file (absolute path), empty when none resolves
};

// The 21 named fonts the program always offers, in their fixed order; each
// resolves to the installed file that serves the name best (for Chinese
// names a font that holds Chinese glyphs, when one is installed).
QList<Entry> fixedTable();
// The position of "黑体" in the fixed table.
constexpr int kDefaultSubtitleFont = 12;

// The file of an installed font family; empty unless fontconfig has that
// family itself (a substitute does not count).
QString fileOfFamily(const QString &family);
// The screen's font families that may be offered: names beginning with "@"
// (vertical variants) are left out.
QStringList screenFamilies();

} // namespace fonts
