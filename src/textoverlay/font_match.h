#pragma once
// Font names as the window shows them ("黑体", "微软雅黑", "arial") resolved
// through fontconfig to fonts that are really installed here. The Windows
// font folder does not exist on this system; what a name stands for is
// decided the way every other desktop program decides it. This is the
// program's one font lookup: the font table of start-up and the caption and
// subtitle previews both ask here.
#include <QString>

namespace fonts {

struct FontMatch
{
    QString family; // the installed family to draw with
    QString file;   // its font file
    bool exact = false; // an installed family carries the name itself
};

// The installed font that fontconfig picks for a name. With
// `preferChinese` (the program's texts are Chinese) a name nobody has
// installed falls back to the best font for Chinese text, so that a label
// in that font still shows Chinese. Empty family when fontconfig has no
// font at all.
FontMatch matchFont(const QString &name, bool preferChinese = true);

// Whether the font file has glyphs for Chinese text.
bool hasChineseGlyphs(const QString &file);

// The family name of the first face of a font file; empty when the file is
// no font.
QString familyOfFile(const QString &file);

// The font file the video tool is given for a font of the font table: the
// table's file when it exists, else the installed font that serves the
// shown name (so that a missing or stale path never leaves the tool on its
// own fallback font, which has no Chinese glyphs).
QString drawableFontFile(const QString &file, const QString &shownName);

} // namespace fonts
