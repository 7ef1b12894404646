#pragma once
// Small media files made with the real ffmpeg for the tests.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <string>

namespace fixtures {

// Runs ffmpeg (or ffprobe) with an argument list; true on exit code 0.
bool runFfmpeg(const QStringList &args, QString *output = nullptr);
QString runFfprobe(const QStringList &args);

// A video of one colour with a sine tone (frequency 0: no audio stream).
bool makeClip(const QString &path, int width, int height, double seconds,
              const QString &color = QStringLiteral("blue"), int toneHz = 440, int fps = 25);
// A clip a test program makes once and checks its outputs against: the
// file and what it shows (tone 0: no sound).
struct Clip
{
    QString name, path;
    int w = 0, h = 0;
    double seconds = 0;
    QColor colour;
    int tone = 0;
};
// The folder, made once per test program, that shared clips lie in.
QString clipFolder();
// "name.mp4" in that folder, made with makeClip unless it is there already
// (names are unique within a test program).
Clip sharedClip(const QString &name, int width, int height, double seconds, const QString &lavfiColour,
                const QColor &colour, int toneHz, int fps = 25);
// A clip whose sound lasts `soundSeconds` while its pictures last
// `seconds` (a sound track shorter or longer than the pictures).
bool makeClipWithSoundLength(const QString &path, int width, int height, double seconds, const QString &color,
                             int toneHz, double soundSeconds);
// A 320x240, 2 s keying test clip: pure green with a red 120x80 box at
// (100,80), with a sine tone.
bool makeKeyedClip(const QString &path, int toneHz);
// The sample pair the media list tests probe, made in `dir`: "clip.mp4"
// (160x120, 2.5 s, 20 frames a second, no sound) and "still.jpg" (64x48,
// red). Returns the two paths through `clip` and `still`.
void makeListSamples(const QString &dir, QString &clip, QString &still);
// A still picture of one colour (format from the suffix).
bool makePicture(const QString &path, int width, int height, const QColor &color);
// A PNG of three upright bands of equal width (the last takes what is
// left): the left one fully clear and stored as 0,0,0,0, the middle one
// `color` at alpha 128, the right one `color` opaque. `kind` is the PNG's
// pixel layout: "rgba" (8 bits), "rgba64" (16 bits), "palette" (colours
// with a transparency chunk) or "greyalpha" (grey and alpha; give a grey
// colour).
bool makeSeeThroughPicture(const QString &path, int width, int height, const QColor &color,
                           const QString &kind = QStringLiteral("rgba"));
// "<dir>/clear_<kind>.<ext>": a 160 x 120 picture whose left half is clear
// (stored as 0,0,0,0, which shows black when the clearness is lost) and
// whose right half is `color`, written in the format `kind` names: "png",
// "gif" (a transparent colour index, through the program's own GIF
// writer), "tiff" (RGBA), "webp" (with alpha) or "png as jpg" (a PNG named
// .jpg).
QString halfClearPicture(const QString &dir, const QString &kind, const QColor &color);
// A baseline JPEG of one colour in CMYK (Adobe-style, inverted values as
// printing programs write them); width and height multiples of 8.
bool makeCmykJpeg(const QString &path, int width, int height, int c, int m, int y, int k);
// Phone photos: a picture stored the way a camera held sideways stores it,
// with the EXIF orientation (1-8) that shows it upright.
// The picture as shown: four quarters of one colour each, red top left,
// green top right, blue bottom left, yellow bottom right, so that every
// turn and mirror is told apart.
inline const QColor kQuarterColours[4] = {QColor(230, 20, 20), QColor(20, 200, 20), QColor(20, 20, 230),
                                   QColor(235, 225, 20)};
QImage quartersPicture(int width, int height);
// What a camera stores for `shown` under EXIF orientation 1-8: the picture
// that orientation turns (and mirrors) back into `shown`. Anything else
// gives `shown` itself.
QImage storedForOrientation(const QImage &shown, int orientation);
// `jpeg` with an APP1 Exif segment right behind its start marker: a TIFF
// header (big-endian "MM" or little-endian "II") and one IFD with the
// single entry 0x0112 = `orientation`.
QByteArray withExifOrientation(const QByteArray &jpeg, int orientation, bool bigEndian = true);
// A JPEG (quality 95) of `shown` stored for `orientation` and tagged with
// it; orientation 0 writes the picture as it is without any EXIF segment.
bool makeOrientedJpeg(const QString &path, const QImage &shown, int orientation, bool bigEndian = true);
// "<dir>/<name> o<orientation>.jpg": the quarters picture shown `width` x
// `height`, stored for that orientation (made unless it is there already).
QString phonePhoto(const QString &dir, const QString &name, int orientation, int width, int height);
// "<dir>/quarters.gif": the quarters picture as a GIF (made unless it is
// there already).
QString quartersGif(const QString &dir, int width, int height);
// Where `img` shows the quarters picture inside `box` the wrong way: empty
// when each quarter's middle is within `tol` of its colour, else a text
// naming the colours found there.
std::string quartersMismatch(const QImage &img, const QRect &box, int tol = 60);
// A clip stored as `width` x `height` whose display matrix turns it by
// `degrees` (90: shown as height x width), as phones record upright video.
bool makeRotatedClip(const QString &path, int width, int height, double seconds,
                     const QString &color, int toneHz, int degrees);
// A clip stored `width` x `height` whose pixels are not square: `sar`
// ("4/3") is a pixel's width over its height, so the clip shows 4/3 as wide
// as it is stored (like DV, HDV 1440x1080 and broadcast recordings). One
// colour with `box` (in stored pixels) filled with `boxColour`, and a sine
// tone (0: no sound).
bool makeNonSquareClip(const QString &path, int width, int height, const QString &sar, double seconds,
                       const QString &color, const QRect &box, const QString &boxColour, int toneHz = 440);
// The sample aspect ratio of a file's first video stream as ffprobe writes
// it ("1:1", "4:3"; "0:1" or empty when the file states none).
QString probeSampleAspect(const QString &path);
// A clip of an odd width or height (yuv420p, MPEG-4 part 2), which libx264
// cannot encode at that size.
bool makeOddSizedClip(const QString &path, int width, int height, double seconds,
                      const QString &color, int toneHz);

// Properties of a media file read with ffprobe.
double probeDuration(const QString &path);
int probeWidth(const QString &path);
int probeHeight(const QString &path);
bool hasAudio(const QString &path);
// Whether the file carries a cover picture (an attached-picture stream).
bool hasAttachedPicture(const QString &path);
// The frame at `atSeconds` as a picture (null when none could be read).
QImage frameImage(const QString &path, double atSeconds);
// Colour of one pixel of the frame at `atSeconds`.
QColor framePixel(const QString &path, double atSeconds, int x, int y);
// The smallest rectangle holding every pixel within `tol` of `want`.
QRect colourBox(const QImage &img, const QColor &want, int tol);
// Number of sound tracks of a file.
int audioTrackCount(const QString &path);

// The dominant tone of a file's sound (from `from` seconds for `seconds`),
// from its zero crossings; 0 without sound.
double toneHz(const QString &path, double from = 0.5, double seconds = 1);
// The loudness of a file's sound over the same window: the root mean
// square of its samples (16 bits, mono), 0 for silence or no sound.
double soundLevel(const QString &path, double from, double seconds);
// The whole sound of a file decoded sample after sample, its timestamps
// ignored, as a re-encode or a sound editor reads it: mono 16 kHz 16-bit.
QByteArray sequentialSound(const QString &path);
// The seconds such samples last, and the tone and loudness (as toneHz and
// soundLevel) of their stretch from `from` for `seconds`.
double sampleSeconds(const QByteArray &samples);
double sampleToneHz(const QByteArray &samples, double from, double seconds);
double sampleLevel(const QByteArray &samples, double from, double seconds);
// The duration of a file's first sound stream or first video stream in
// seconds (0 when it has none).
double probeAudioDuration(const QString &path);
double probeVideoDuration(const QString &path);
// Whether two colours differ by at most `tol` in each channel.
bool nearColor(const QColor &c, const QColor &want, int tol);
// "(r,g,b)" for failure messages.
std::string colorText(const QColor &c);

// A fresh empty folder below the test program's private folder.
QString freshDir(const QString &name);

} // namespace fixtures
