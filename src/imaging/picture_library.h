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
#include <QPaintDevice>
#include <QString>
#include <QtGlobal>

// Readies the library (raises the picture reader's size limit); may be
// called more than once.
bool ImageWizardStartUp();
// Releases every image still held.
bool ImageWizardShutDown();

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

// Resamples the image in place to exactly width x height (aspect not
// kept); `mode` 0 takes the nearest pixel, any other value interpolates.
bool ResampleImage(int handle, int width, int height, int mode = 1);
// Writes the image as a 24-bit BMP file (through a temporary file); on
// failure an older file of that name is removed. The further arguments
// have no meaning here.
bool SaveImageToBmpFile(int handle, const QString &path, int a = 0, int b = 0, int c = -1);
// Draws the source rectangle (sx, sy, sw, sh) of the image scaled into the
// destination rectangle (dx, dy, dw, dh) of a paint device; `mode` 0 takes
// the nearest pixel.
bool DrawImageToHdc(int handle, QPaintDevice *device, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                    int sh, int mode = 1);

// The effects, in place (see imaging/picture_effects.h for what each value
// does). False for an unknown handle.
bool ConvertImageToGrayMode(int handle);
bool PencilSketch(int handle, int radius, int mode);
bool MotionBlur(int handle, int angle, int distance);
bool GaussianBlur(int handle, int amount);
bool RadialBlur(int handle, int angle, int quality, int centreXPercent, int centreYPercent);
bool ZoomBlur(int handle, int amount, int quality, int centreXPercent, int centreYPercent);
bool Fragment(int handle, int distance, int opacity, int angle);
bool Exposal(int handle);
bool FindEdges(int handle);
bool EdgeRobinson(int handle);
bool Splash(int handle, int radius, int smooth);

// The image behind a handle, for the other picture operations of the
// program; nullptr for an unknown handle.
QImage *imageOfHandle(int handle);

// The blur itself: three box passes each way (close to a Gaussian), in
// O(pixels) whatever the radius. Exposed for tests and benchmarks.
QImage boxBlur(const QImage &source, int radius);
// The radius FarBlur uses for a strength on a picture of that size.
int farBlurRadius(int strength, const QSize &size);
