#pragma once
// The previews of the pair modes from plain values: the sizes of the
// background and foreground stills in the preview area, the filter pieces
// and the tool commands of the still preview, the re-placing of the
// foreground shown when only its size or place changed, and the commands
// of the keyed clip. The window side (FPub::StillPreview,
// FPub::CmdKoutuPre_Click) reads the controls, runs these texts and loads
// the pictures they leave.
//
// Every command is an argument text in the tool's syntax with paths in
// double quotes; it is split by the command tokenizer, never by a shell.
#include <QSize>
#include <QString>
#include <optional>

#include "batch/pair_commands.h"

namespace preview {

// Fixed names of the work folder.
inline const QString kBackJpg = QStringLiteral("Back.jpg");
inline const QString kForJpg = QStringLiteral("For.jpg");
// The blend picture's still with its transparency (mode 8).
inline const QString kForPng = QStringLiteral("ForAlpha.png");
inline const QString kForMp4 = QStringLiteral("For.mp4");
inline const QString kForForMp4 = QStringLiteral("ForFor.mp4");
inline const QString kMyForMp4 = QStringLiteral("MyFor.mp4");
inline const QString kFor2Mp4 = QStringLiteral("For2.mp4");
inline const QString kTmpMp4 = QStringLiteral("Tmp.mp4");
inline const QString kPreToumBmp = QStringLiteral("PreToum.bmp");
inline const QString kPreToumPng = QStringLiteral("PreToum.png");
inline const QString kPngPng = QStringLiteral("Png.png");
// A still background the tool is given as a copy (stillForTool).
inline const QString kBackCopyPng = QStringLiteral("PreBack.png");

// How many names of the work folder the preview's sweep looks at.
constexpr int kSweepNames = 501;
// Whether the preview's sweep removes a work-folder file of this name:
// every name without ".exe" (any case) goes, so that no still of an
// earlier preview can pass for this one.
bool sweepRemovesName(const QString &fileName);

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------
struct StillSize
{
    int width = 0;
    int height = 0;
    double aspect = 0; // width / height of the picture sized
};

// The background still of a bgW x bgH row inside the preview area: first
// narrowed to the area's width, then lowered to its height, keeping the
// aspect (rounded halves to even). Nothing (0 x 0) for a row without a
// positive size.
StillSize backgroundStill(int cellW, int cellH, int areaW, int areaH);
// The same background sized from the foreground instead (the foreground
// is the reference): (2 - share) x the foreground's width, the fitted
// background's aspect, then the same two limits.
StillSize backgroundFromForeground(const StillSize &fitted, int foreCellW, double share, int areaW,
                                   int areaH);
// The foreground still of an fw x fh row over a bgW x bgH still: share x
// bgW wide with the row's aspect, lowered to bgH where it is taller. Its
// aspect is the row's.
StillSize foregroundStill(int bgW, int bgH, double share, int fw, int fh);

// The foreground re-sized without the tool: share x the background's width
// with the aspect of the foreground shown (shownW x shownH). Nothing when
// the foreground shown has no size (no aspect to keep).
std::optional<QSize> rescaledForeground(int backW, double share, int shownW, int shownH);

// ---------------------------------------------------------------------------
// Filter pieces
// ---------------------------------------------------------------------------
// The blur of a background: "boxblur=" b ":" (whole part of b / 2, plus 1).
QString blurPiece(const QString &blursText);
// The alpha piece in front of the overlay: for opacity choice n (0..10)
// "format=yuva444p,colorchannelmixer=aa=" alpha "[valpha];[0:v][valpha]",
// "[0:v]" for 0. The alpha factor comes from batch::opacityAlpha.
QString alphaPiece(int n, double alpha);
// The colour pieces of the preview: the batch's pieces, except that a
// random colour-balance piece carries 0.6 on every channel.
batch::ColourPieces stillColourPieces(const batch::ColourOptions &o, bool randomMode,
                                 double secondsSinceMidnight);

// ---------------------------------------------------------------------------
// Commands of the still preview
// ---------------------------------------------------------------------------
// 0.6 s of the foreground with the colour pieces into "Color.mp4".
QString colourClipCommand(const QString &forePath, const batch::ColourPieces &p, const QString &workDir);
// The background's frame at 1 s as "Back.jpg", bgW x bgH, blurred with
// `blurOn` by the blur combo's text.
QString backgroundStillCommand(const QString &backPath, bool blurOn, const QString &blursText, int bgW,
                               int bgH, const QString &workDir);
// The foreground's frame at 1 s as "For.jpg", w x h.
QString foregroundStillCommand(const QString &forePath, int w, int h, const QString &workDir);
// 0.5 s of the background at w x h (blurred with `blurOn`) into "For.mp4".
// A still background is looped for that half second: read once with a
// start time, a JPEG can give no frame at all.
QString backgroundClipCommand(const QString &backPath, bool blurOn, const QString &blursText, int w, int h,
                              const QString &workDir, bool stillBack = false);
// 0.5 s of the foreground without sound into "ForFor.mp4".
QString foregroundClipCommand(const QString &forePath, const QString &workDir);
// The composite's graph: the foreground (input 1) scaled to w x h,
// coloured, given its alpha and laid over the background clip (input 0) at
// (x, y). Empty pieces are left for the command finisher to drop.
QString compositeFilter(int w, int h, const batch::ColourPieces &p, const QString &alpha, int x, int y);
// The composite into "MyFor.mp4": the first second of "For.mp4" and the
// foreground clip through `filter`.
QString compositeCommand(const QString &forePath, const QString &filter, const QString &workDir);
// The second attempt, from the copy "For2.mp4".
QString secondCompositeCommand(const QString &forePath, const QString &filter, const QString &workDir);
// The foreground's place cut out of the composite as "For.jpg".
QString cropCommand(int w, int h, int x, int y, const QString &workDir);

// ---------------------------------------------------------------------------
// Commands of the keyed clip
// ---------------------------------------------------------------------------
// The first 4 s of the foreground, stream-copied into `clipPath`.
QString keyCutCommand(const QString &forePath, const QString &clipPath);
// The cut keyed out over the first seconds of the background into
// "Tmp.mp4"; it ends with the shorter input and carries the foreground's
// sound when there is one. A still background is looped for those
// seconds (read once it gives a single frame, and the clip would end
// there). `foreSquare` and `backSquare` (squarePixelsFilter) are given for
// a foreground or a background whose pixels are not square: each is then
// made square pixels of its shown size before the two are laid together.
QString keyCompositeCommand(const QString &backPath, const QString &clipPath, const QString &keyColour,
                            const QString &similarity, const QString &blend, const QString &workDir,
                            bool stillBack = false, const QString &foreSquare = QString(),
                            const QString &backSquare = QString());

} // namespace preview
