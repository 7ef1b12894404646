#pragma once
// Composing a still picture: a source picture (a picture box's image, else
// a form's image, else a picture file) drawn onto a new transparent canvas
// of the output's size, with up to two further pictures laid over it, saved
// in the format the output's file name asks for.
#include <QImage>
#include <QString>

// Modes: 0 copies the output's size from the source at (x1, y1), unscaled;
// 1 scales the source's top-left srcW x srcH part onto the whole canvas;
// 2 does as 1, then lays the overlay's top-left w2 x h2 part scaled into
// (x1, y1, w1, h1) and the second overlay's w2 x h2 part at (x2, y2), and
// deletes the overlay files afterwards when they lie in the work folder
// (never a file of the user's). Other modes leave the canvas transparent.
// The output is JPEG at quality 98 when its file name contains ".jp", else
// BMP (".bmp"), GIF (".gif"), TIFF (".tif") or PNG; only the file name
// counts, not the folders. The picture is complete on disk on return.
// returns -1 when no source picture could be obtained, else 0
int ComposePicture(const QString &outFile, int x1, int y1, const QString &overlayFile,
                   int x2, int y2, const QString &overlay2File, const QString &sourceFile,
                   int srcW, int srcH, int mode, int outW, int outH,
                   const QImage *pictureBox, int w1, int h1, int w2, int h2,
                   const QImage *formImage = nullptr);

// Whether a file lies in the work folder (or below it): only such files are
// the program's own to delete.
bool isWorkFolderFile(const QString &path);
