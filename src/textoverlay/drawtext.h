#pragma once
// The drawtext filter of a subtitle or text watermark: its position part for
// each of the 18 styles, the filter itself, and the rework of the centred
// watermark (style 16) with its box, random size and font and its wrapping.
//
// All of it is plain values in and text out: the settings, the sizes, a
// random-number function (uniform in [0, 1)) and, for the centred
// watermark, a function that measures a text in pixels.
//
// The filter is meant to stand inside a filter graph (-filter_complex),
// and the texts are escaped for the three readings ffmpeg gives them: the
// graph, the filter's options and drawtext's own expansion. A text is
// drawn exactly as it was typed.
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace drawtext {

using Random = std::function<double()>;

// The running clock the picture video passes as its text ("实时播放时间"):
// drawtext's own expansion of the local time, quotes included. It is put
// into the filter as it stands, never escaped, wrapped or quoted again.
inline const QString kClockText = QStringLiteral("'%{localtime\\:%H\\\\\\:%M\\\\\\:%S}'");

// The style of the centred watermark ("17.垂直居中全程文字水印") and of
// the top-and-bottom pair ("18.上下居中文字水印").
constexpr int kStyleCentred = 16;
constexpr int kStyleTopBottom = 17;

// A text as it goes between the quotes of text='...': "\" becomes
// "\\\\", "%" "\\%", ":" "\:", "'" "'\\\''", and blanks at either end
// "\ " (they would be trimmed otherwise). Everything else (commas,
// brackets, semicolons, Chinese) stands as it is.
QString escapeText(const QString &text);

// The text option: "text='" + the escaped text + "'", or "text=" + the
// clock as it stands.
QString textOption(const QString &text);

// The font file as the value of fontfile=: as it is, or, when it holds one
// of \ ' : , ; [ ] or a blank, quoted for the option and again for the graph.
QString fontFileValue(const QString &path);

// The font size of a typed size text: its leading whole number, 40 when
// that is not above 0 ("40a" -> 40, "" -> 40).
int fontSizeValue(const QString &typed);

// The colour's alpha for the opacity 0..10 (clamped): "@0" + opacity / 10
// below 10 (5 -> "@00.5", 0 -> "@00"), nothing at 10.
QString alphaSuffix(double opacity);

// Every "\n" pair of characters in a text turned into a line break (CR LF).
QString lineBreaks(const QString &text);

// The position part of a style (0..16; "" for 17 and any other number).
// `timing` is the watermark's timing text; the styles 12..16 carry it, and
// a timing with "*" (a moving coordinate) takes the place of x (of y for
// style 15). Randomised coordinates are a x r rounded half to even, y
// drawn before x.
QString ZimuPosExpr(int style, bool randomise, int W, int H, int textW, int textH,
                    const QString &timing, const Random &rnd);

// The subtitle settings the filter is made of.
struct Settings
{
    int style = 0;          // 0..17
    bool randomise = false; // random fixed coordinate
    QString fontFile;       // an existing font file
    QString fontSize;       // the size text as typed or chosen
    QString colour;         // a colour name such as "white"
    double opacity = 10;    // 0..10
};

// The filter of one output, without the rework of the centred style:
// fontfile, text, expansion, position, size, colour with alpha, no shadow.
// The top-and-bottom pair (style 17) gives two filters joined by ",": the
// text before the first "|" centred at the top, the text after it (up to a
// second "|") centred at the bottom, without timing or random place; a
// text without "|" (the running clock too) is centred at the top alone.
QString makeDrawText(const Settings &s, const QString &text, const QString &timing, int W, int H,
                     int textW, int textH, const Random &rnd);

// What the rework of the centred watermark needs beyond the settings.
struct CentredSettings
{
    Settings base;
    QString fontName;        // the shown name of the chosen font
    bool randomSize = false; // a random size and font, the text laid out anew
    QStringList fontNames;   // the fonts to pick from, by shown name ...
    QStringList fontFiles;   // ... and by file, parallel to the names
    // Turns a picked entry into a font file drawtext can open (the caller's
    // font lookup); the file as it is when not set.
    std::function<QString(const QString &file, const QString &name)> resolveFont;
};

// The size of a one-line text in pixels at a pixel size, in a font given
// by file and shown name.
using Measure = std::function<QSize(const QString &text, int pixelSize, const QString &fontFile,
                                    const QString &fontName)>;

// A text cut into lines of `n` characters, each followed by CR LF; an
// empty text gives one CR LF. Characters, not UTF-16 units, are counted.
QString wrapText(const QString &text, int n);

// The filter of the centred watermark (style 16): with a random size the
// text is laid out anew (a random size and font, lines that fit W - 20, at
// the top or, with `randomise`, at a random height, no timing); either way
// a fully transparent box is added. For any other style only the "\n"
// line breaks of the text are made real. `filter` is what makeDrawText
// made of `text`. Sizes are lowered no further than 1.
QString makeCenterZimu(const QString &filter, const QString &text, int W, int H,
                       const CentredSettings &s, const Measure &measure, const Random &rnd);

} // namespace drawtext
