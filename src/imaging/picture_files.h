#pragma once
// File-to-file picture steps of the composers: resizing, converting to
// JPEG, cutting out a part and laying one picture over another. Each reads
// its inputs whole before it writes, so an output may name one of its
// inputs, and writes through the shared atomic writer. The output's format
// comes from its file name (".bmp" BMP, ".jpg"/".jpeg" JPEG, ".gif" GIF,
// ".tif" TIFF, anything else PNG). When a step fails an older file of the
// output's name is removed, unless it is one of the inputs, so nothing
// stale passes for the new picture. True when the output was written.
#include <QImage>
#include <QString>

// The source resized to exactly width x height (aspect not kept); JPEG
// outputs at quality 90.
bool ZoomPic(const QString &source, const QString &destination, int width, int height);
// Any picture written as JPEG at `quality` (0..100), whatever the
// destination's name. `flag` has no meaning here.
bool BmpToJpg(const QString &source, const QString &destination, int quality, int flag = 0);
// The width x height part of the source whose top-left corner is (x, y);
// what lies outside the source stays transparent (black in formats
// without transparency). JPEG outputs at `quality`.
bool DrawPicZone(const QString &source, const QString &destination, int x, int y, int width, int height,
                 int quality);
// The overlay laid onto the background with its top-left corner at (x, y);
// the output has the background's size. Each overlay pixel is laid with
// the opacity alpha x b / 100 (alpha its own, 1 without an alpha channel;
// limited to 0..1): (0, 100) lays a frame opaque and a PNG with its own
// transparency, (t, 100 - t) makes t a transparency in percent, (100, 0)
// lays nothing. `a` itself is not read. JPEG outputs at quality 90.
bool PicsOverLayer(const QString &background, const QString &overlay, const QString &output, int x, int y,
                   int a, int b);

// The rule behind PicsOverLayer on pictures in memory: `overlay` laid onto
// `background` (Format_RGB32 or Format_ARGB32, changed in place) with its
// top-left corner at (x, y), each pixel at the opacity alpha x b / 100.
void LayPicture(QImage &background, const QImage &overlay, int x, int y, int b);
