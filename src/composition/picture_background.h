#pragma once
// The picture-background outputs of job modes 2, 4 and 5 from plain values:
// the canvas of a video between its caption bands, the box a foreground
// picture gets inside a background picture, the background row drawn for
// an output, how the foreground is mixed in, the size of the preview, the
// tool commands (the frame grab and the video over the canvas) and the
// effects a background picture can be given. The window side
// (FPub::PicBackMix) reads the controls and runs these.
#include <QColor>
#include <QSize>
#include <QString>

namespace picback {

// Fixed names of the work folder.
inline const QString kBackBmp = QStringLiteral("Back.bmp");
inline const QString kForPng = QStringLiteral("For.png");
inline const QString kForBmp = QStringLiteral("For.bmp");
inline const QString kCanvasBmp = QStringLiteral("Canvas.bmp");
inline const QString kPreJpg = QStringLiteral("Pre.jpg");
inline const QString kPre2Jpg = QStringLiteral("Pre2.jpg");

// The canvas of job mode 2: the foreground's width, and its height grown by
// the bands of the ticked captions ([fgH / 100 x (100 + top + bottom)] with
// both, with the top one alone only the top band, otherwise the bottom band,
// also when neither is ticked). An odd side grows by one pixel.
QSize videoCanvas(int fgW, int fgH, bool topOn, bool bottomOn, double topPercent,
                  double bottomPercent);

// The background row drawn for an output from a list of `gridRows` rows
// (the header row counted): [r x gridRows + 1], the last row when that lies
// beyond it. 0 for a list without rows.
int drawnBackRow(int gridRows, double r);
// The background row of job mode 5: the foreground's own row, the last row
// when the list is shorter. 0 for a list without rows.
int orderedBackRow(int foreRow, int gridRows);

// The box of a foreground picture of fgW x fgH inside a background of
// backW x backH: its own size, shrunk to the background's width and then to
// its height where it is larger, keeping its aspect.
QSize foregroundBox(int fgW, int fgH, int backW, int backH);

// How the foreground picture goes onto the background for choice `mixIndex`
// of the mix list ("不使用特效", "0-正常(叠加或透明度)", "1-差值" ...) and the
// opacity value `touM`: the first two items lay it over with the
// percentages (a, b) = (touM, 100 - touM); item k from 2 on blends it in
// blend mode k - 1 at opacity 100 - touM.
struct Mix
{
    bool overlay = true;
    int a = 0, b = 100;  // overlay percentages
    int blendMode = 0;   // blend
    int opacity = 100;   // blend
};
Mix mixChoice(int mixIndex, double touM);

// A W x H picture fitted into an area of areaW x areaH for the preview:
// narrowed to the area's width, then lowered to its height, keeping the
// aspect; a smaller one keeps its size.
QSize fitToArea(int W, int H, int areaW, int areaH);

// Whether a foreground file is read as a PNG (its last three characters,
// any letter case), which keeps its transparency.
bool isPngName(const QString &path);

// The frame of the foreground video at 1 s written as the work folder's
// "For.bmp". `squarePixels` (squarePixelsFilter) is given for a foreground
// whose pixels are not square: the frame is then written at its shown size.
QString frameGrabCommand(const QString &forePath, const QString &workDir,
                         const QString &squarePixels = QString());

// The video of job mode 2: the canvas looped for the foreground's duration
// with the foreground laid at (0, Tb). The overlay's output is labelled and
// mapped, the foreground's sound is mapped when it has any, the graph ends
// in the encoder's picture format. On the hardware path the decoder options
// stand before the foreground's input (the canvas is a still picture), and
// `reencode` asks for the MPEG-4 encoder.
struct VideoInputs
{
    QString canvasPath, forePath, outPath;
    QString durationText;   // the foreground's duration
    int Tb = 0;             // top band height
    QString crfArg;         // CrfArg as it stands
    QString decoderOptions; // hardware decoder options, empty in software
    bool reencode = false;
    // squarePixelsFilter of a foreground whose pixels are not square: it is
    // laid on the canvas at its shown size (the canvas's width).
    QString squarePixels;
};
QString videoCommand(const VideoInputs &in);

// The stage text of the video encode: "图视叠加中" n "/" the text of TNum
// "...".
QString stageText(int doneCount, const QString &tnumText);

// The disk-full question of the output copy of modes 4 and 5: the output's
// folder, then "盘空间不足，请释放空间之后再行重试保存！".
QString diskFullText(const QString &outPath);

// The random canvas colour of job mode 2 from three numbers in [0, 1)
// (each channel [r x 255]) and its complement for the captions.
struct RandomColours
{
    QColor canvas, captions;
};
RandomColours randomColours(double r1, double r2, double r3);

// Applies effect `index` of the effect list ("1灰度" ... "12边缘检检测") to the
// picture behind `handle` of the picture library; `blurStrength` is the
// strength of "5背景虚化". Index 0, 13 and anything else apply nothing
// (false).
bool applyEffect(int handle, int index, int blurStrength);

} // namespace picback
