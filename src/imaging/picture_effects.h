#pragma once
// The picture effects the background of a picture job can get, as plain
// functions from picture to picture. Each keeps the picture's size and its
// alpha channel; a picture of one colour stays as it is under every effect
// but the edge finders and the over-exposure.
#include <QImage>

namespace effects {

// Grey by luminance (0.299 R + 0.587 G + 0.114 B).
QImage gray(const QImage &img);
// A pencil drawing: the grey picture dodged by its blurred negative;
// `radius` is the blur of the strokes. `mode` has no meaning here.
QImage pencilSketch(const QImage &img, int radius, int mode);
// Smeared along a line at `angleDegrees` over `distance` pixels.
QImage motionBlur(const QImage &img, int angleDegrees, int distance);
// A near-Gaussian blur; `amount` 100 blurs by about 10 pixels.
QImage gaussianBlur(const QImage &img, int amount);
// Spun around the centre (in percent of width and height) through
// `angleDegrees`; `quality` 1..100 sets how many samples are taken.
QImage radialBlur(const QImage &img, int angleDegrees, int quality, int centreXPercent, int centreYPercent);
// Streaked toward the centre by `amount` percent of the distance.
QImage zoomBlur(const QImage &img, int amount, int quality, int centreXPercent, int centreYPercent);
// Four copies `distance` pixels apart (the first toward `angleDegrees`)
// averaged, laid over the picture at `opacity` percent.
QImage fragment(const QImage &img, int distance, int opacity, int angleDegrees);
// Over-exposure: values below 128 are turned over (255 - v).
QImage exposal(const QImage &img);
// Edges dark on white (Sobel, per channel).
QImage findEdges(const QImage &img);
// Edges bright on black in grey (Robinson's eight compass masks).
QImage edgeRobinson(const QImage &img);
// Every pixel taken from a random place within `radius`, then smoothed by
// a blur of `smooth` pixels. Uses the program-wide random numbers.
QImage splash(const QImage &img, int radius, int smooth);

} // namespace effects
