#pragma once
// The pure rules behind the caption and subtitle settings: which caption
// line the preview shows, where a preview label goes, how the band boxes
// and the subtitle text are corrected, and how a colour row is read.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace captions {

// The caption box's lines, one alternative caption each. Line breaks may be
// CR LF, LF or CR; a text that ends with a break gives an empty last
// element, an empty text gives none.
QStringList captionElements(const QString &text);

// Index of the previewed line among `count` elements for a random number
// r in [0, 1): the whole part of r x (count - 2). The last line before a
// closing break is never previewed (the preview is only a sample), but an
// index below 0 would preview nothing at all, so a text without a closing
// break still previews its first line. -1 only when there is no element.
int previewLineIndex(int count, double r);

// The line the preview shows for `text` and r, with every two-character
// "\r" turned into a real line break; nullopt when the text has no line.
std::optional<QString> previewLine(const QString &text, double r);

// The band box's corrected text when the focus leaves it: its leading
// number, raised to 5 or lowered to 100.
QString correctedBandText(const QString &text);

// A subtitle text at most `n` characters long (a surrogate pair is never
// split).
QString leftChars(const QString &text, int n);

// The two-part text of the top-and-bottom watermark style: both parts
// trimmed and cut to 30 characters, joined by "|"; anything after a second
// "|" is dropped. An empty part, or no "|" at all, gives the default pair;
// `missingBar` tells the caller that the text had no "|".
inline const QString kDefaultPair = QStringLiteral("上部文字|下部文字");
QString topBottomText(const QString &text, bool *missingBar = nullptr);

// Red, green and blue from a colour row such as "148,0,211"; nullopt when
// the text is not three whole numbers from 0 to 255.
std::optional<QColor> colourFromTriple(const QString &text);

} // namespace captions
