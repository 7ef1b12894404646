#pragma once
// Laying one picture onto another pixel by pixel in one of 23 blend modes
// (0 normal, 1 difference, 2 multiply, 3 dissolve, 4 darken, 5 colour
// burn, 6 linear burn, 7 lighten, 8 screen, 9 colour dodge, 10 linear
// dodge, 11 overlay, 12 soft light, 13 hard light, 14 vivid light,
// 15 linear light, 16 pin light, 17 hard mix, 18 exclusion, 19 subtract,
// 20 divide, 21 lighter colour, 22 darker colour), with an opacity and a
// switch per colour channel.
//
// Pictures are 24-bit buffers: blue, green, red bytes, rows from the top
// down, each row `stride` bytes (a multiple of 4).
//
// Modes 0..20 go through a 256 x 256 table indexed by foreground value x
// 256 + background value, built once per call; the opacity is folded into
// that table too, so a channel of a pixel costs one lookup.
//
// A foreground with transparency brings a weight per pixel (its alpha):
// 255 blends as above, 0 leaves the background pixel as it is, a weight
// between them moves the background that share of the way toward the
// blend. Foregrounds without a clear or translucent pixel bring no
// weights and take the plain path unchanged.
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <vector>

// Inclusive pixel coordinates.
struct BlendRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const BlendRect &) const = default;
};

// The value limited to 0..255.
int Clamp255(int value);

// The intersection of two rectangles; when it is empty `result` becomes
// (0, 0, 0, 0) and the answer is false.
bool IntersectRects(BlendRect &result, const BlendRect &a, const BlendRect &b);

// Fills the 65,536-entry table for modes 0..20; other modes leave it as
// it is. Dissolve draws its numbers from the program-wide generator, row
// by row (foreground value 0..255, within it background value 0..255).
void BuildBlendLut(quint8 *table, int mode);

// The per-call table of one channel: the blend table with the opacity
// applied, for an output pixel that lies in the overlap. An opacity
// outside 0..100 can push a value out of 0..255; such a byte keeps the
// background value, or 0 in a cropped output.
void FoldOpacity(quint8 *folded, const quint8 *table, int opacity, bool crop);

// Blends the foreground, its top-left corner at (x, y) of the background,
// into `out`: the background's size (the background outside the overlap
// unchanged), or with `crop` the overlap alone. False when the pictures do
// not overlap; the output arguments are then left alone. A switched-off
// channel keeps the background's value. Modes 21 and 22 take the whole
// pixel of the lighter or darker of the two (foreground on a tie);
// opacity and switches play no part there. A mode outside 0..22 pulls the
// channels toward black by the opacity.
//
// `foreWeights`, when given, holds a weight for every byte of the
// foreground, laid out as its pixels are (three bytes a pixel, rows
// `weightStride` bytes apart; a pixel's three bytes normally carry the
// same weight): each output byte is the background's moved weight / 255
// of the way toward the blend above, rounded to the nearest value. Null
// means every weight is 255. (A weight per byte, not per pixel, lets the
// per-frame pass run over whole rows of bytes.)
bool BlendPixels(const quint8 *back, int backWidth, int backHeight, int backStride,
                 const quint8 *fore, int foreWidth, int foreHeight, int foreStride,
                 std::vector<quint8> &out, int &outWidth, int &outHeight, int &outStride,
                 int x, int y, int mode, bool crop, int opacity, bool red, bool green, bool blue,
                 const quint8 *foreWeights = nullptr, int weightStride = 0);

// The weights of a picture for BlendPixels, three bytes a pixel, rows
// 3 x `width` bytes long: its alpha, with `opaqueAlpha` (1..255) counting
// as fully opaque and every alpha at or above it giving 255. Empty when
// the picture has no pixel below `opaqueAlpha`, or when `opaqueAlpha` is
// below 1.
std::vector<quint8> blendWeights(const QImage &picture, int opaqueAlpha = 255);

// Blends two picture files into a BMP file (whatever the output's name),
// which may be one of the two inputs. Result: 0 saved; -1 the save
// failed; 2 a picture could not be read; 3 the pictures do not overlap.
// After a failure an older output is removed unless it is an input. The
// quality has no effect on BMP; `unused` has no meaning.
//
// The foreground's alpha weights the blend (blendWeights with
// `opaqueAlpha`): a picture made semi-transparent by the opacity step
// carries the opacity in its alpha as well, and its fully opaque pixels
// have the alpha opacityAlpha(opacity) (picture_opacity.h), so the blend
// series passes that value to blend those pixels at the opacity exactly
// once.
int BlendPictureFile(const QString &backFile, const QString &foreFile, int x, int y,
                     const QString &outFile, int mode, bool crop, int quality, int unused,
                     int opacity, bool red, bool green, bool blue, int opaqueAlpha = 255);
int DoBlendPictureFile(const QString &backFile, const QString &foreFile, int x, int y,
                       const QString &outFile, int mode, bool crop, int quality, int unused,
                       int opacity, bool red, bool green, bool blue, int opaqueAlpha = 255);
// The same with the foreground already decoded (as pictureio::readPicture
// gives it, a null image counting as unreadable): a series that lays one
// picture on every frame decodes it once, whatever its size, where the
// reader keeps only pictures up to a size for a second read.
int BlendPictureFile(const QString &backFile, const QImage &fore, int x, int y, const QString &outFile,
                     int mode, bool crop, int quality, int unused, int opacity, bool red, bool green, bool blue,
                     int opaqueAlpha = 255);
