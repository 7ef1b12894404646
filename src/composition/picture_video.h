#pragma once
// The picture video of job mode 7: every chosen picture becomes a clip on a
// black frame (optionally with a diagonal gradient wipe), the clips are
// joined, background music is looped under them, and a named effect and a
// subtitle can be drawn over the whole. The command texts and lists are
// built here from plain values; the window runs them.
#include <QRect>
#include <QString>
#include <QStringList>

namespace picturevideo {

// The place of a w x h picture centred on a W x H frame: a picture larger
// than the frame is brought inside it, its shape kept; a smaller one keeps
// its size. Sides to the nearest pixel (halves to even).
QRect frameFit(int w, int h, int W, int H);

// One second of a still picture as an MPEG-4 clip at 25 frames a second.
QString stillClipCommand(const QString &picture, const QString &crfArg, const QString &clip);
// One second of the numbered wipe frames ("<folder>/%04d.png").
QString wipeClipCommand(const QString &framePattern, const QString &crfArg, const QString &clip);
// The clip of `list` (a concat list) copied into `clip`.
QString listCopyCommand(const QString &listFile, bool safe0, const QString &clip);

// Seconds one picture lasts: L, or with the wipe whole rounds of three
// seconds of still and one of wipe, as many as L needs (4 x ceil(L / 4)).
int clipSeconds(int L, bool wipe);
// The concat list of a wiped picture: three stills and a wipe per round.
QStringList wipeList(const QString &wipeClip, const QString &stillClip, int L);

// How often a music file of `duration` seconds is listed to last `total`
// seconds: total / duration + 0.5 to the nearest whole number (halves to
// even); 0 for a file without a duration (it is left out).
int musicRepetitions(double total, double duration);
// A random item of a list of `count` items: r x count, cut to a whole.
int randomItem(double r, int count);
// The looped music cut to `total` seconds, its sound copied into `out`
// (a cover picture the file carries is left behind).
QString musicCutCommand(double total, const QString &listFile, bool safe0, const QString &out);

// The graph drawn over the joined clips, which are input `clipsInput` of
// the final command: the effect and the drawtext filter (either may be
// empty) joined by a comma, ended by the encoder's picture format and
// labelled "[v]"; empty when both are.
QString overlayGraph(int clipsInput, const QString &effect, const QString &drawtext);
// The final command: the music (`musicFile`, or none when empty) as input
// 0, the joined clips, and either the graph option (re-encoding the
// picture) or, without one, the clips copied as they are; the sound is
// encoded as AAC (an MP4 cannot carry a WAV's or WMA's sound as it is).
// The picture and the music are mapped by name, so that nothing else a
// file holds (a cover picture) can take their place. The music was cut
// and looped by whole packets, so it ends up to a packet before or after
// the clips' `seconds`, and its times may overlap or restart where a loop
// begins (a FLAC's do): its samples are timed one after another, padded
// with silence and cut with the pictures, so that the sound ends with the
// last picture.
QString finalCommand(const QString &musicFile, const QString &clipList, bool safe0,
                     const QString &graphOption, double seconds, const QString &crfArg, const QString &outPath);

} // namespace picturevideo
