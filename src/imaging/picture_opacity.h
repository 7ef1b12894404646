#pragma once
// The picture made semi-transparent for the blend series and its opacity
// preview: a picture fitted to a video's size as the fit options say, with
// every pixel given a share of its own opacity, written as PNG. The worker
// program's picture-opacity form and the previews call the same function.
#include <QImage>
#include <QString>

// How a w x h picture is fitted to a W x H video.
//
// - keep and cover: the picture scaled to cover the video (width W, or
//   height H when that leaves it too low) and the centred W x H part cut
//   out;
// - keep only: scaled to fit inside the video, nothing added around it;
// - cover only: stretched to W x H;
// - neither: left as it is.
//
// Sizes derived from the ratio w / h are rounded halves to even.
struct PictureFit
{
    bool unchanged = false; // neither option: the picture as it is
    int width = 0;          // the size the picture is scaled to
    int height = 0;
    bool crop = false;      // cover: the W x H part at (cropX, cropY) is kept
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
};
PictureFit fitPicture(int videoWidth, int videoHeight, int pictureWidth, int pictureHeight, bool keep,
                      bool cover);

// The picture fitted as `fit` says; a null image when it cannot be made.
QImage applyFit(const QImage &picture, const PictureFit &fit);

// Whether some pixel of the picture is not fully opaque.
bool hasSeeThroughPixel(const QImage &picture);

// The alpha the opacity step gives a fully opaque pixel at
// `opacityPercent` (limited to 0..100): 255 x opacity / 100, rounded
// halves to even. Every other pixel gets its own alpha times that share.
int opacityAlpha(int opacityPercent);

// THE picture-opacity step: reads `source`, fits it to videoWidth x
// videoHeight with `keep` and `cover` (fitPicture), multiplies every
// pixel's alpha by opacityPercent / 100 (0 fully transparent, 100 as it
// is; limited to 0..100) keeping the stored colours, and writes a PNG at
// `target` through the atomic writer. A size of 0 or less leaves the
// picture's own size. True when the PNG was written; after a failure no
// older file of that name is left.
bool WritePictureWithOpacity(const QString &source, const QString &target, int opacityPercent,
                             int videoWidth, int videoHeight, bool keep, bool cover);
