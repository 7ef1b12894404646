#pragma once
// The tool command texts of one foreground/background pair, built from plain
// values so that they can be compared as text and run as they stand. The
// window side (FPub::MakePipPair) reads the controls, draws the random
// numbers, runs these texts and judges the files they write.
//
// Every text is an argument text in the tool's syntax with paths in double
// quotes; it is split into an argument list with splitCommandText() and
// never handed to a shell.
#include <QString>
#include <QStringList>

namespace batch {

// ---------------------------------------------------------------------------
// Hardware path
// ---------------------------------------------------------------------------
// The accelerated encodes are taken when acceleration is ticked and a kind
// (1 Intel, 2 NVIDIA) is chosen.
bool isHardwarePath(bool speedTicked, int speedIndex);
// Encoder options of a kind: "  -c:v h264_qsv " for 1, " -c:v h264_nvenc "
// above; empty for 0.
QString hardwareEncoderText(int speedIndex);
// "RorIredi64.exe" on the hardware path, "RorIredi.exe" otherwise.
QString pairToolName(bool hardwarePath);
// Every " -y " followed by the encoder options; quoted paths keep theirs.
QString encoderAfterEachY(const QString &command, const QString &encoder);
// "-vcodec libx264" replaced by the encoder options, outside quoted paths.
QString encoderForLibx264(const QString &command, const QString &encoder);

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------
// Blur of the background: "[0:v]boxblur=" radius ":" power. From the blur
// combo's text the radius is that number and the power its whole half plus
// one; in random mode the radius is 5..19 and the power 2..6 from r1, r2.
QString blurFilter(const QString &blursText, bool randomMode, double r1, double r2);

// The foreground's alpha factor for opacity choice v (0..10): (10 - v) / 10,
// in random mode r * 0.8 + 0.2 to one decimal.
double opacityAlpha(int v, bool randomMode, double r);
// The opacity piece laid in front of the overlay. Without chroma key it
// begins with the foreground input "[1:v]" so that the chain works on the
// foreground and the background stays underneath; with chroma key only the
// bare filters are given (they follow the key's own labelled chain), and
// opacity 0 gives nothing there.
QString opacityPiece(int v, bool chromaKey, double alpha);

// Colour adjustment of the foreground.
struct ColourOptions
{
    bool adjust = false;       // ChAdjust
    bool sharpen = false;      // ChSharpen
    bool contrast = false;     // ChContrast
    QString contrastText;      // TContrast
    bool saturation = false;   // ChSaturation
    QString saturationText;    // TSaturation
    bool balance = false;      // ChColorBalance
    bool dark = false;         // ChDark
    double darkValue = 0;      // number in TDark
    bool mean = false;         // ChMean
    double meanValue = 0;      // number in TMean
    bool bright = false;       // ChBrigh
    double brightValue = 0;    // number in TBright
};
struct ColourPieces
{
    QString eq, shadows, highlights, midtones, sharpen;
    bool empty() const;
};
// `secondsSinceMidnight` drives the random values (random mode only). A
// random colour-balance value is 0.6 varied by up to +-0.4 with the clock,
// rounded to `balanceDecimals` decimals: the batch varies it to two, the
// still preview rounds the variation to a whole number, so that each
// enabled balance piece carries 0.6 there.
ColourPieces colourPieces(const ColourOptions &o, bool randomMode, double secondsSinceMidnight,
                          int balanceDecimals = 2);

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------
struct OverlaySize
{
    int width = 0;
    int height = 0;
};
// Overlay width = background width x share, height from the foreground's
// aspect; both rounded half to even and made even upwards.
OverlaySize overlaySize(int backWidth, int foreWidth, int foreHeight, double share);
// The share drawn between the two percentages: (a + r (b - a)) / 100.
double sizeShare(double fromPercent, double toPercent, double r);
// The share of a pair: drawn between the foreground size and the upper
// bound where that bound is in use (its box enabled, job mode 1); where it
// is not, the foreground size itself, so that the size set is the size made.
double pairSizeShare(double foreSizePercent, bool upperBoundInUse, double upperPercent, double r);

// ---------------------------------------------------------------------------
// Pre-passes and frame grabs
// ---------------------------------------------------------------------------
// Colour pre-pass of the foreground into "Color.mp4": the adjusted picture
// and every sound track of the foreground (`audioFormats`, one per track:
// copied where MP4 carries the format, else encoded to AAC).
QString colourPrePassCommand(const QString &forePath, const ColourPieces &p, const QString &workDir,
                             const QStringList &audioFormats);

// Start time of the random cover frame, three decimals: (duration - 2) r + 1
// for a clip longer than 2 s, else duration x r / 2, so that it always lies
// inside the clip.
double coverStartTime(double foreDuration, double r);
QString coverFrameCommand(double startTime, const QString &forePath, bool forBase, int foreWidth,
                          int foreHeight, int backWidth, int backHeight, const QString &workDir);

// Trim of a video background to the foreground's length; `blur` is the full
// blur filter or empty. `encoder` replaces "-vcodec libx264" on the
// hardware path (empty: software). `squarePixels` (squarePixelsFilter) is
// given for a background whose pixels are not square: its frames become
// square pixels of its shown size first, the size the pair is laid out on.
QString backgroundTrimCommand(const QString &backPath, const QString &durationText,
                              const QString &blur, const QString &workDir,
                              const QString &encoder = QString(), const QString &squarePixels = QString());
// Blur pass of a still background.
QString blurPassCommand(const QString &backPath, const QString &blur, int backWidth,
                        int backHeight, const QString &workDir);

// Key colour from the text of the key-colour combo; empty for "自动".
QString namedKeyColour(const QString &comboText);
// Key colour from a frame's pixel bytes (first = blue, second = green,
// third = red): "0x" RRGGBB.
QString keyColourFromBytes(int first, int second, int third);
QString keyFrameCommand(const QString &forePath, const QString &workDir);

// Similarity of the key from the number in CmbKoutu; 0 is written "0.01".
QString keySimilarityText(double koutu);
// Blend of the key from the number in TTouM.
QString keyBlendText(double touM);

// ---------------------------------------------------------------------------
// The overlay
// ---------------------------------------------------------------------------
struct OverlayInputs
{
    QString backPath, forePath, outPath;
    QString crfArg;            // CrfArg as it stands
    QString opacity;           // opacityPiece()
    int x = 0, y = 0;          // top-left of the overlay
    int width = 0, height = 0; // overlay size
    bool foreHasAudio = true;  // the foreground's sound goes to the output
    // A foreground whose pixels are not square: sized to the overlay, its
    // pixels are made square too, so that nothing after it stretches it.
    bool foreSquarePixels = true;
    // Chroma key
    bool chromaKey = false;
    QString keyColour;         // "green", "0x10FF00" ...
    QString similarity, blend; // keySimilarityText(), keyBlendText()
    // Slow movement (position 9)
    bool moving = false;
    int period = 11;           // 31 - CmbMove
    // A still background is read as a picture looped for the foreground's
    // duration (in every form: read once, a still gives a single frame or
    // none at all).
    bool stillLoop = false;
    QString foreDurationText;  // shortest form of the foreground duration
};
// Slow-movement period: 31 minus the number in CmbMove.
int movementPeriod(double moveValue);
// The overlay command of one of the four forms. Every form ends its graph
// with the encoder's picture format (yuv420p, even sides).
QString overlayCommand(const OverlayInputs &in);
// Put in front of the finished overlay command.
QString overlayEncodePrefix(const QString &threadsArg, const QString &foreDurationText);

// Cover attach: the output with the cover picture as an attached picture,
// written to `target`.
QString coverAttachCommand(const QString &threadsArg, const QString &outPath,
                           const QString &coverPicture, const QString &target);

// ---------------------------------------------------------------------------
// Fixed names of the work folder
// ---------------------------------------------------------------------------
QString workFile(const QString &workDir, const QString &name);
inline const QString kColorMp4 = QStringLiteral("Color.mp4");
inline const QString kCoverPng = QStringLiteral("Cover.png");
inline const QString kSizeBMp4 = QStringLiteral("SizeB.mp4");
inline const QString kBlurMp4 = QStringLiteral("Blur.mp4");
inline const QString kBlurJpg = QStringLiteral("Blur.jpg");
inline const QString kColorJpg = QStringLiteral("Color.jpg");
// The output with its cover attached, before it replaces the output.
inline const QString kCoverAttachMp4 = QStringLiteral("CoverAttach.mp4");
// A still background the tool is given as a copy (stillForTool).
inline const QString kBackCopyPng = QStringLiteral("BackCopy.png");

} // namespace batch
