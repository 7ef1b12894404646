#pragma once
// The tiling job modes 6 and 7 take rows x columns sources of the
// foreground list for every output and tile them (a mosaic of videos, a
// picture array), join them one after another, or turn pictures into a
// video. What can be worked out without the window is here: which rows an
// output takes, its target size and length, the mosaic's layout and
// filter graph, the join's commands, output names and the preview's
// display size. Commands are texts in the tool's syntax with quoted paths,
// split into arguments by the command tokenizer, never given to a shell.
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace tiling {

// One source of an output: its list row and what the row says of it.
struct Source
{
    int row = 0;
    QString path;
    int width = 0;
    int height = 0;
    double duration = 0;
    // For a clip whose pixels are not square: the filters that turn its
    // pictures into square pixels of its shown size, which width and
    // height then are; every composer puts them before it places, tiles or
    // joins the clip. Empty for square pixels.
    QString squareFilter;
};

// One output being made: what the common frame worked out for the
// composer that makes it.
struct Output
{
    qint64 k = 0;
    bool preview = false;
    QString prefix;          // the window caption when the output began
    int rows = 0, cols = 0;
    QList<Source> sources;   // in choice order (cells in reading order)
    QSize target;            // after the size choice
    QString D;               // the length options of the video modes
    double lengthLimit = -1; // the seconds D allows, -1 for no limit
    QString outPath;
    // Where the steps write the output: its hidden name beside outPath in
    // a batch (renamed to outPath after the verdict), outPath itself for a
    // preview.
    QString writePath;
    QDateTime start;         // when the output began
};

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------
// "<base>(00001).mp4", or ".jpg" for a picture array.
QString outputName(const QString &baseName, qint64 k, bool picture);
// How many outputs a batch makes: the number in TCouple (at most 99999,
// none below 1), or, taking the rows in list order, as many whole groups
// of `perOutput` as the list holds.
qint64 outputCount(double coupleValue, bool inOrder, int listLength, int perOutput);

// ---------------------------------------------------------------------------
// Source choice
// ---------------------------------------------------------------------------
// The rows of output k in list order: (k - 1) n + 1 ... k n; empty when
// one of them lies past the end of the list (no output then).
QList<int> rowsInOrder(qint64 k, int n, int listLength);
// One random draw: r x listLength to the nearest row (halves to even), 0
// counting as row 1.
int drawnRow(double r, int listLength);
// n rows drawn at random. Without `reuse` no row is taken twice: a row
// already taken is drawn again (a generator that keeps giving it ends up
// with the next free row instead of drawing for ever), and a list with
// fewer rows than n gives none at all. `afterDraw` runs after every draw
// (the window's events); it returns false to give up (empty result).
QList<int> rowsAtRandom(int n, int listLength, bool reuse, const std::function<double()> &rnd,
                        const std::function<bool()> &afterDraw = {});

// ---------------------------------------------------------------------------
// Target size and length
// ---------------------------------------------------------------------------
// The size the join and the picture modes work to, after the size choice
// (CmbSize): 0 the fixed output size, 1 the first source's size (the
// picture modes keep the fixed size), 2 the smallest source (replaced as a
// whole whenever a source is narrower or lower), 3 the largest (replaced
// whenever a source is wider or higher).
class TargetSize
{
public:
    TargetSize(int policy, QSize fixed, bool pictureMode);
    void add(int width, int height);
    QSize size() const;

private:
    int m_policy;
    QSize m_fixed;
    bool m_pictures;
    QSize m_first, m_smallest{9999, 9999}, m_largest{0, 0};
};

// First, shortest and longest duration of the chosen sources.
struct Durations
{
    double first = 0;
    double shortest = 999999;
    double longest = 0;
    void add(double seconds);
};

// The length options put in front of every input of the video modes
// (CmbLen): "-ss 0 -t <seconds> " with TLeng's number (0), the first (1),
// the shortest (2) or the longest (3) duration; "-ss 0 -t 1 " in the
// preview; "" for no choice.
QString lengthText(int policy, double tLeng, const Durations &d, bool preview);
// The seconds those options allow; -1 for no choice (no limit).
double lengthSeconds(int policy, double tLeng, const Durations &d, bool preview);

// ---------------------------------------------------------------------------
// Mosaic
// ---------------------------------------------------------------------------
// Sources keep their sizes; entry e lies in row e / cols. A row is as wide
// as its sources together and as high as its highest; the canvas is as
// wide as the widest row and as high as all rows, each side made even.
// Without centring the sources of a row follow each other from its left
// edge, at its top; centred, each lies in the middle of its row's height
// and the row's free width is shared out in equal gaps before, between and
// after its sources.
struct MosaicLayout
{
    QSize canvas;
    QList<QPoint> positions; // per entry
};
MosaicLayout mosaicLayout(const QList<QSize> &sizes, int cols, bool centred);
// "[0:v]pad=W:H[0];[0][1:v]overlay=x:y[1];[1][2:v]overlay=x:y ...": the
// first source padded to the canvas (placed by the pad's x:y when it does
// not lie at 0:0), the others laid over it; the last overlay is the
// graph's output. An entry of `squareFilters` that is not empty turns a
// source with non-square pixels into square pixels of its shown size
// first ("[1:v]scale=640:360,setsar=1[s1];" in front, "[s1]" in place of
// "[1:v]"); the others stay as they are.
QString mosaicGraph(const MosaicLayout &layout, const QStringList &squareFilters = {});
// The mosaic command: every input preceded by the length options `D`, the
// graph ending in the encoder's picture format as the labelled output
// "[v]", which is mapped together with the first source's sound if it has
// any.
QString mosaicCommand(const QStringList &paths, const QString &D, const QString &graph,
                      const QString &crfArg, const QString &outPath);

// ---------------------------------------------------------------------------
// Join
// ---------------------------------------------------------------------------
// The pad of a w x h source in a W x H target: centred in the target when
// it fits, else centred in the smallest canvas of the target's shape that
// holds it (even sides; the source's own size when the shapes match),
// which the piece's "-s" then scales to the target without distorting it.
QString joinPad(int w, int h, int W, int H);
// The picture filters of a piece in front of its picture format: the
// source's `squareFilter` (a clip with non-square pixels turned to square
// pixels of its shown size w x h), its pad, and, when the pad's shape is
// not quite the target's (odd sides made even), the scale to W x H with
// square pixels: the piece's size option would otherwise leave its pixels
// a little off square (483:484), and the first piece's shape is the whole
// join's.
QString joinPictureFilters(const QString &squareFilter, int w, int h, int W, int H);
// How long a piece of the join lasts: its source's pictures, cut to the
// length limit (negative: none), in whole frames of the join's 25 a
// second (at least one); 0 when the pictures' length is not known.
double joinPieceSeconds(double videoSeconds, double limit);
// One piece of the join: the source (after `D`) padded and scaled to
// W x H at 25 frames a second with stereo sound at 44100 Hz in 24 bits,
// whatever the source's sound: the join decodes every piece with the
// first piece's set-up, so a piece of another depth, rate or layout would
// lose its sound. The sound is made exactly `seconds` long, as long as
// the pictures: cut, or padded with silence at either end (a source
// without sound is all silence), so that every later piece's sound
// starts with its pictures. It is kept
// lossless (ALAC) in the piece: an AAC piece brings its encoder's delay
// and its last frame's padding into the join, tens of milliseconds per
// piece that a player reading samples one after another adds up. With
// `seconds` 0 (length unknown) the piece ends with its shorter stream.
// `pad` is the filter chain in front of the picture format
// (joinPictureFilters).
QString joinPieceCommand(const QString &D, const QString &path, bool hasAudio, const QString &pad,
                         int W, int H, double seconds, const QString &crfArg, const QString &piecePath);
// The join of the pieces listed in `listFile`: the pictures copied, the
// pieces' sound encoded once, in one run, to AAC.
QString joinCommand(const QString &listFile, bool safe0, const QString &outPath);

// ---------------------------------------------------------------------------
// Pictures that cannot be read (job mode 7)
// ---------------------------------------------------------------------------
// The status text of a listed picture the picture reader cannot take,
// saying why: the file is gone, it is empty, it is no regular file (a
// named pipe, a folder), its header claims more pixels than the reader
// takes or more than its bytes could hold, or it holds no picture the
// reader knows.
QString unreadablePictureText(const QString &path);
// The same for a listed video of job mode 6 that no picture can be read
// from (a mosaic that failed for it).
QString unreadableVideoText(const QString &path);
// The closing message of a batch in which `pictures` listed pictures could
// not be read and `outputs` picture videos (picture arrays without
// `videos`) were not made for want of a readable picture; the plain closing
// message when both are 0.
QString finishMessage(int pictures, int outputs, bool videos = true);
// The message of a picture-video preview none of whose pictures is
// readable, and of such a picture array's preview.
inline const QString kNoReadablePicture = QStringLiteral("所选图片均无法读取，无法生成视频！");
inline const QString kNoReadablePictureForArray = QStringLiteral("所选图片均无法读取，无法生成图片阵列！");

// Why a preview made nothing: the list holds fewer files than one output
// takes (`listLength` of `perOutput`), or, otherwise, the output failed.
QString tooFewFilesText(int listLength, int perOutput);
// The same for the choice in list order, with what the user can change:
// more files, fewer cells, or, where the mode offers reuse (the join does
// not), the choice at random with reuse.
QString tooFewInOrderText(int listLength, int perOutput, bool reuseOffered = true);
inline const QString kPreviewFailed = QStringLiteral("预览生成失败，请检查所选文件能否正常打开！");

// ---------------------------------------------------------------------------
// Preview and subtitles
// ---------------------------------------------------------------------------
// The first frame of the preview video as a picture of w x h.
QString previewFrameCommand(const QString &video, int w, int h, const QString &picture);
// The lines of the subtitle text, split at line breaks; only an empty last
// piece (the text ends with a line break) is left out.
QStringList subtitleLines(const QString &text);
// The line at `cursor`, which then moves on and goes back to 0 past
// `lastIndex`; "" when there is no such line.
QString nextSubtitle(const QStringList &lines, int &cursor, int lastIndex);

} // namespace tiling
