#pragma once
// Values that the window derives from a few combo choices and hands to the
// video tool: the quality argument, the thread argument, the output size of
// the multi-video job and the resize size of the video settings.
#include <QString>
#include <optional>

namespace derived {

// " -crf <value> " for a chosen compression item; empty for item 0 (no
// compression argument) and for no choice at all.
QString crfArg(int index, const QString &itemText);
// " -threads <index + 1> " for a chosen thread item; empty for the first
// item (one thread) and for no choice.
QString threadsArg(int index);

// A size read from a text.
struct Size
{
    int w = 0;
    int h = 0;
    bool operator==(const Size &) const = default;
};

// The leading number of a piece of a size text (blanks ignored, an optional
// sign, digits with at most one point), rounded to a whole number with
// halves to even and kept inside the 32-bit range; 0 when there is none.
int sizePiece(const QString &piece);
// The width and height of a size text "<width>x<height>", each piece read
// as sizePiece() reads it (0 for a missing piece).
Size readOutSize(const QString &text);

// ---- Output size ("540x960"; the separator is a lower-case "x") ----------
inline const QString kDefaultOutSize = QStringLiteral("540x960");

// Keys the output-size box accepts: digits, Backspace and "x".
bool outSizeKeyAllowed(char16_t ch);

struct OutSizeResult
{
    QString text;                // what the box shows afterwards
    std::optional<Size> derived; // the new output size, when one is derived
    bool beep = false;
};
// Leaving the output-size box. A text without "x" falls back to 540x960
// (with a beep) in every job mode; otherwise width and height are the first
// two pieces; in job mode 6 they are made even and kept within 128..1920 and
// become the output size; the text is written back from the numbers.
OutSizeResult leaveOutSize(const QString &text, int jobMode);
// Choosing an output-size item: in job mode 6 an item with "x" gives the
// output size (even, 128..1920); otherwise nothing.
std::optional<Size> chooseOutSize(const QString &itemText, int jobMode);

// ---- Resize size ("1920×1080"; the separator is the sign "×") ------------
inline const QChar kTimes = QChar(0x00D7);

// Choosing a resize item: the screen size for "当前屏幕分辨率", 1920×1080
// for "自定义", nothing for the others.
std::optional<QString> chooseSizeCut(const QString &itemText, int screenW, int screenH);
// Leaving the resize box: "0×0" when either side is 0 (or missing);
// otherwise a width outside 100..1920 becomes 640, a height outside it 480,
// and odd sides are made even.
QString leaveSizeCut(const QString &text);

} // namespace derived
