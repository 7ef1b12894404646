#pragma once
// When a text watermark shows: the small syntax typed into the timing box
// TTime, how the box tidies what was typed, and the timing text of the
// drawtext filter it turns into.
//
//   n,m  n%,m%     shown from n to m ("0,0": the whole video)
//   -n   -n%       shown for the first n
//   n-   n%-       shown from n to the end
//   n-0  n%-0      shown for the last n
//   +n-m           shown n seconds, hidden m seconds, over and over
//   +n-m+          the same
//   *n   *ns       the watermark moves n pixels a frame
//   n,m,-t         shown once for t seconds (3..120) from a random moment
//                  between n and m
//
// A percentage is taken of the video's length L.
#include <QString>
#include <functional>

namespace timing {

// The keys the timing box takes: digits . % , ， - + * s S (and
// Backspace, code 8).
bool keyAllowed(char16_t c);
// Whether a whole text (a paste, say) is made of those keys only.
bool textAllowed(const QString &text);

// The box's text once the focus leaves it: trimmed, "，" read as ",",
// lower case, the numbers read and bounded, the window put in order.
QString normalised(const QString &typed);

// The length of the video the percentages refer to: the duration cell of
// the foreground row; when that holds no positive number, the length of
// the picture video of job mode 7 (columns x rows x seconds per picture);
// otherwise 0.
double videoLength(const QString &durationCell, bool picturesToVideo, double columns,
                   double rows, double secondsPerPicture);

// The timing text of the drawtext filter for the box's text `s` and the
// video length L: "" (shown throughout), ":enable='...'" (a window, with
// every comma escaped for the filter graph), or "5+n*N" (a coordinate that
// moves N pixels a frame, put in place of x or y by the position part).
// Numbers are rounded to 3 decimals, halves to even, and written in their
// shortest form. `rnd` gives the random moment of the n,m,-t form. With
// `textMode` off (no caller needs the picture-overlay forms) it gives "".
QString zimuTiming(const QString &s, double L, bool textMode, const std::function<double()> &rnd);

} // namespace timing
