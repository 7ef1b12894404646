#pragma once
// The program's own picture library: images kept under integer handles,
// loaded from files, blurred, saved as JPEG and read pixel by pixel. The
// batch blurs still backgrounds with it and the pair composer reads the
// key colour from a frame. Everything runs on the window's thread.
//
// Every operation says whether it worked; a caller may go on after a
// failure, but then nothing stale is left behind: a failed load gives
// handle 0, a failed pixel read leaves the bytes as they were (0), and a
// failed save removes an older file of the output name so that it cannot
// be taken for the new one.
#include <QImage>
#include <QString>
#include <QtGlobal>

// Readies the library (raises the picture reader's size limit); may be
// called more than once.
bool ImageWizardStartUp();
// Releases every image still held.
bool ImageWizardShutDown();

// The one way the program reads a picture file: its format told by its
// content, not its suffix, with the reader's size limit raised so that
// large photographs load. A null image when the file cannot be read.
QImage readPicture(const QString &path);

// Loads a picture (its format told by its content, not its suffix) into a
// new image; `handle` gets its number, or 0 when the file cannot be read.
// `flags` is accepted for the callers' sake and has no meaning here.
bool LoadImageFromFile(const QString &path, int &handle, int flags = 0);

// Blurs the image in place; strength 1 (slight) .. 50 (strong), values
// outside are clamped. A larger strength gives a larger radius.
bool FarBlur(int handle, int strength);

// Writes the image as a JPEG file at `quality` (0..100), replacing a file
// of that name through a temporary file. On failure the old file is
// removed. `flags` has no meaning here.
bool SaveImageToJpgFile(int handle, const QString &path, int quality, int flags = 1);

// Colour of pixel (x, y): bytes[0] blue, bytes[1] green, bytes[2] red;
// bytes[3] is left alone. False, with the bytes untouched, for an unknown
// handle or a pixel outside the image.
bool GetPixelColor(int handle, int x, int y, quint8 bytes[4]);

// Releases the image and sets `handle` to 0.
bool DisposeImage(int &handle);

// The image behind a handle, for the other picture operations of the
// program; nullptr for an unknown handle.
QImage *imageOfHandle(int handle);

// The blur itself: three box passes each way (close to a Gaussian), in
// O(pixels) whatever the radius. Exposed for tests and benchmarks.
QImage boxBlur(const QImage &source, int radius);
// The radius FarBlur uses for a strength on a picture of that size.
int farBlurRadius(int strength, const QSize &size);
