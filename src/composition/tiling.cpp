/*
 * Supplies the pure pieces of the tiling job. These are output names and counts, the choice of
 * list rows per output, target size and length, the mosaic layout with its graph and command, and
 * the padding and timing of join pieces. The job's messages and subtitle lines come from here too.
 * TargetSize and Durations accumulate sources through add and are read afterwards by size() and
 * lengthSeconds; the other functions keep no state. mosaicLayout's positions feed mosaicGraph,
 * which mosaicCommand wraps, and joinPieceCommand's pieces are listed and joined by joinCommand.
 */
#include "composition/tiling.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "batch/pair_loop.h"
#include "imaging/picture_io.h"
#include "platform/numbers.h"
#include "toolrun/failure_reason.h"
#include "toolrun/concat_list.h"
#include "toolrun/video_format.h"

namespace tiling {

namespace {

int half(double v)
{
    // Halves, then rounds halves to even: 5 gives 2.5, rounded to 2, and 7 gives 3.5, rounded to
    // 4.
    return int(num::roundEven(v / 2));
}

// The frame rate of the join's pieces.
constexpr double kJoinRate = 25;

} // namespace

QString outputName(const QString &baseName, qint64 k, bool picture)
{
    // Example: base "Clip", k 12 and a video give "Clip(00012).mp4". A k above 99999 widens the
    // number.
    return baseName + u'(' + QStringLiteral("%1").arg(k, 5, 10, QLatin1Char('0')) +
           (picture ? QStringLiteral(").jpg") : QStringLiteral(").mp4"));
}

qint64 outputCount(double coupleValue, bool inOrder, int listLength, int perOutput)
{
    // In order, the outputs are whole groups of the list. 23 files at 4 per output give 5 outputs,
    // leaving the last 3 files unused.
    if (inOrder)
        return perOutput > 0 ? qMax(0, listLength) / perOutput : 0;
    // At random, the requested count is cut to a whole and capped at 99999. Below 1, or NaN, gives
    // 0.
    if (!(coupleValue >= 1))
        return 0;
    return qint64(std::min(coupleValue, 99999.0));
}

QList<int> rowsInOrder(qint64 k, int n, int listLength)
{
    QList<int> rows;
    if (k < 1 || n < 1)
        return rows;
    // Output k takes the 1-based rows (k-1)·n+1 to k·n, so k 3 with n 4 gives rows 9 to 12. A
    // group running past the list returns empty.
    const qint64 first = (k - 1) * n + 1;
    if (first + n - 1 > listLength)
        return {};
    for (int i = 0; i < n; ++i)
        rows << int(first + i);
    return rows;
}

int drawnRow(double r, int listLength)
{
    // Rows are 1-based. r·length is rounded and clamped, so r 0.04 with 10 rows gives 0, clamped
    // to 1.
    const int row = int(num::roundEven(r * listLength));
    return std::clamp(row, 1, qMax(1, listLength));
}

QList<int> rowsAtRandom(int n, int listLength, bool reuse, const std::function<double()> &rnd,
                        const std::function<bool()> &afterDraw)
{
    QList<int> rows;
    // Without reuse, a list shorter than n can never be filled, so nothing is drawn.
    if (n < 1 || listLength < 1 || (!reuse && listLength < n))
        return rows;
    QSet<int> taken;
    // A fair generator finds a free row long before this many draws.
    const int patience = 64 * listLength;
    while (rows.size() < n) {
        int row = drawnRow(rnd(), listLength);
        if (!reuse && taken.contains(row)) {
            int misses = 1;
            // A taken row is redrawn up to patience times, with afterDraw called after each miss.
            // A false from afterDraw abandons the whole draw with an empty list.
            while (taken.contains(row) && misses < patience) {
                if (afterDraw && !afterDraw())
                    return {};
                row = drawnRow(rnd(), listLength);
                ++misses;
            }
            // Once patience runs out, the search steps forward from the drawn row, wrapping from
            // length to 1. A free row exists, because fewer than n ≤ length rows are taken.
            while (taken.contains(row))
                row = row % listLength + 1;
        }
        taken.insert(row);
        rows << row;
        if (afterDraw && !afterDraw())
            return {};
    }
    return rows;
}

TargetSize::TargetSize(int policy, QSize fixed, bool pictureMode)
    : m_policy(policy), m_fixed(fixed), m_pictures(pictureMode)
{
}

void TargetSize::add(int width, int height)
{
    // The first size is set by every add until one has a positive width.
    if (m_first.width() <= 0)
        m_first = QSize(width, height);
    // A size replaces the smallest when either side is smaller, so the whole pair is kept rather
    // than each side's minimum. Adding 800x600 and then 1000x500 keeps 1000x500.
    if (width < m_smallest.width() || height < m_smallest.height())
        m_smallest = QSize(width, height);
    // Likewise, the largest is replaced whole when either side is larger.
    if (width > m_largest.width() || height > m_largest.height())
        m_largest = QSize(width, height);
}

QSize TargetSize::size() const
{
    // Policies 1 to 3 choose the first, smallest or largest size seen; any other value gives the
    // fixed size.
    switch (m_policy) {
    case 1:
        // For pictures, policy 1 uses the fixed size instead of the first source's.
        return m_pictures ? m_fixed : m_first;
    case 2:
        // A smallest still equal to 9999x9999 falls back to the fixed size.
        return m_smallest.width() == 9999 && m_smallest.height() == 9999 ? m_fixed : m_smallest;
    case 3:
        // An empty largest, with a side not positive, falls back to the fixed size.
        return m_largest.isEmpty() ? m_fixed : m_largest;
    default:
        return m_fixed;
    }
}

void Durations::add(double seconds)
{
    // Each add overwrites first for as long as first is still 0.
    if (first == 0)
        first = seconds;
    shortest = std::min(shortest, seconds);
    longest = std::max(longest, seconds);
}

double lengthSeconds(int policy, double tLeng, const Durations &d, bool preview)
{
    // A preview lasts one second, whatever the policy.
    if (preview)
        return 1;
    switch (policy) {
    case 0:
        return tLeng;
    case 1:
        return d.first;
    case 2:
        return d.shortest;
    case 3:
        return d.longest;
    default:
        // An unknown policy gives -1, which lengthText turns into no -ss or -t option at all.
        return -1;
    }
}

QString lengthText(int policy, double tLeng, const Durations &d, bool preview)
{
    const double seconds = lengthSeconds(policy, tLeng, d, preview);
    if (seconds < 0)
        return {};
    // The text ends with a space, so it can sit directly in front of an input.
    return QStringLiteral("-ss 0 -t ") + num::shortest(seconds) + u' ';
}

MosaicLayout mosaicLayout(const QList<QSize> &sizes, int cols, bool centred)
{
    MosaicLayout l;
    if (sizes.isEmpty() || cols < 1)
        return l;
    // Cells fill rows of cols, and the last row may be shorter: 7 cells in 3 columns make 3 rows.
    const int rowCount = int((sizes.size() + cols - 1) / cols);
    QList<int> rowWidth(rowCount, 0), rowHeight(rowCount, 0);
    for (int e = 0; e < sizes.size(); ++e) {
        rowWidth[e / cols] += sizes[e].width();
        rowHeight[e / cols] = std::max(rowHeight[e / cols], sizes[e].height());
    }
    int W = 0, H = 0;
    for (int r = 0; r < rowCount; ++r) {
        W = std::max(W, rowWidth[r]);
        H += rowHeight[r];
    }
    // The canvas is the widest row by the sum of the row heights, with each side made even.
    l.canvas = QSize(vformat::evenSide(W), vformat::evenSide(H));

    int top = 0;
    for (int r = 0; r < rowCount; ++r) {
        const int first = r * cols;
        const int last = std::min<int>(first + cols, sizes.size());
        // A centred row shares its leftover width in equal gaps before, between and after the
        // cells. Two cells of 400 each on a 1000 canvas get a gap of 200/3, so x is 67 and 533.
        const double gap = centred ? double(l.canvas.width() - rowWidth[r]) / (last - first + 1) : 0;
        int before = 0;
        for (int e = first; e < last; ++e) {
            const QSize s = sizes[e];
            const int x = centred ? int(num::roundEven(gap * (e - first + 1) + before)) : before;
            // Centred cells sit at mid-height in their row; otherwise every cell is top-aligned.
            const int y = centred ? top + half(rowHeight[r] - s.height()) : top;
            l.positions << QPoint(x, y);
            before += s.width();
        }
        top += rowHeight[r];
    }
    return l;
}

QString mosaicGraph(const MosaicLayout &layout, const QStringList &squareFilters)
{
    const int n = int(layout.positions.size());
    if (n == 0)
        return {};
    // A cell counts as squared only when squareFilters has a non-empty entry at its index, so a
    // shorter list leaves later cells as they are.
    const auto squared = [&](int e) { return e < squareFilters.size() && !squareFilters[e].isEmpty(); };
    // A cell with non-square pixels is laid at its shown size.
    QString g;
    // Each cell after the first is squared in its own chain labelled [sN]; cell 0 is squared
    // inline ahead of pad.
    for (int e = 1; e < n; ++e)
        if (squared(e))
            g += u'[' + QString::number(e) + QStringLiteral(":v]") + squareFilters[e] + QStringLiteral("[s") +
                 QString::number(e) + QStringLiteral("];");
    const QPoint p0 = layout.positions[0];
    g += QStringLiteral("[0:v]") + (squared(0) ? squareFilters[0] + u',' : QString()) +
         QStringLiteral("pad=") + QString::number(layout.canvas.width()) + u':' +
         QString::number(layout.canvas.height());
    // pad's x:y are written only when cell 0 is not at (0, 0).
    if (!p0.isNull())
        g += u':' + QString::number(p0.x()) + u':' + QString::number(p0.y());
    if (n == 1)
        return g;
    // The chain threads the result through each overlay: for 3 cells,
    // "[0][1:v]overlay=x1:y1[1];[1][2:v]overlay=x2:y2". The last overlay is left unlabelled, for
    // mosaicCommand to extend.
    g += QStringLiteral("[0];[0]");
    for (int e = 1; e < n; ++e) {
        g += (squared(e) ? QStringLiteral("[s") + QString::number(e) + u']'
                         : u'[' + QString::number(e) + QStringLiteral(":v]")) +
             QStringLiteral("overlay=") +
             QString::number(layout.positions[e].x()) + u':' + QString::number(layout.positions[e].y());
        if (e < n - 1)
            g += u'[' + QString::number(e) + QStringLiteral("];[") + QString::number(e) + u']';
    }
    return g;
}

QString mosaicCommand(const QStringList &paths, const QString &D, const QString &graph,
                      const QString &crfArg, const QString &outPath)
{
    QString cmd;
    // D goes before every -i, so it applies to each input.
    for (const QString &p : paths)
        cmd += D + QStringLiteral("-i \"") + p + QStringLiteral("\" ");
    // Sound is mapped only from the first input, and optionally, so a silent first cell still
    // gives a video.
    cmd += QStringLiteral("-filter_complex \"") + graph + u',' + vformat::encodeFilter() +
           QStringLiteral("[v]\" -y -map [v] -map 0:a? -q:v 0 -q:a 0 ") + crfArg + QStringLiteral(" \"") +
           outPath + u'"';
    return cmd;
}

namespace {

QSize joinPadSize(int w, int h, int W, int H)
{
    // By default, each side of the pad is the larger of the source's and the target's.
    int padW = std::max(w, W), padH = std::max(h, H);
    if ((w > W || h > H) && W > 0 && H > 0) {
        // The piece's size option scales the pad to the target: a source
        // larger than the target is padded to the target's shape first, so
        // that it is scaled down whole instead of squeezed (an upright
        // phone clip in a landscape join, a 4:3 clip in a 16:9 one).
        const qint64 wH = qint64(w) * H, hW = qint64(h) * W;
        // The aspects are compared by cross-multiplying in 64 bits. Example: 1920x1440 into
        // 1280x720 gives wH 1382400 < hW 1843200. So the height stays 1440 and the width becomes
        // ceil(1843200 / 720) = 2560.
        if (wH >= hW) {
            padW = w;
            padH = int(std::max<qint64>(h, (wH + W - 1) / W));
        } else {
            padH = h;
            padW = int(std::max<qint64>(w, (hW + H - 1) / H));
        }
    }
    return QSize(vformat::evenSide(padW), vformat::evenSide(padH));
}

} // namespace

QString joinPad(int w, int h, int W, int H)
{
    const QSize pad = joinPadSize(w, h, W, H);
    // The source is centred in the pad, at half the extra space on each side, with halves rounded
    // to even.
    return QStringLiteral("pad=") + QString::number(pad.width()) + u':' + QString::number(pad.height()) + u':' +
           QString::number(half(pad.width() - w)) + u':' + QString::number(half(pad.height() - h));
}

QString joinPictureFilters(const QString &squareFilter, int w, int h, int W, int H)
{
    QString f = squareFilter.isEmpty() ? QString() : squareFilter + u',';
    f += joinPad(w, h, W, H);
    const QSize pad = joinPadSize(w, h, W, H);
    // A scale to W:H with setsar=1 is added only when the pad's shape differs from the target's.
    // With W or H at 0, both products are 0 and no scale is added.
    if (qint64(pad.width()) * H != qint64(pad.height()) * W)
        f += QStringLiteral(",scale=") + QString::number(W) + u':' + QString::number(H) +
             QStringLiteral(",setsar=1");
    return f;
}

double joinPieceSeconds(double videoSeconds, double limit)
{
    // A zero, negative or NaN duration gives 0, which joinPieceCommand treats as untimed.
    if (!(videoSeconds > 0))
        return 0;
    const double seconds = limit >= 0 ? std::min(videoSeconds, limit) : videoSeconds;
    // The length is rounded to whole frames at 25 per second, with at least one frame. 10.03 s
    // gives 250.75, so 251 frames or 10.04 s, and 0.01 s gives 1 frame or 0.04 s. A negative limit
    // means no limit.
    return double(std::max<qint64>(1, num::roundEven(seconds * kJoinRate))) / kJoinRate;
}

QString joinPieceCommand(const QString &D, const QString &path, bool hasAudio, const QString &pad,
                         int W, int H, double seconds, const QString &crfArg, const QString &piecePath)
{
    const bool timed = seconds > 0;
    QString cmd = D + QStringLiteral("-i \"") + path + u'"';
    // A source without sound gets generated stereo silence as input 1, mapped with its picture, so
    // every piece carries a sound stream for the join.
    if (!hasAudio)
        cmd += QStringLiteral(" -f lavfi -i anullsrc=channel_layout=stereo:sample_rate=44100");
    // The last picture is held where the source's pictures end a little
    // before the piece's length (a frame lost to the change of rate).
    cmd += QStringLiteral(" -vf ") + pad + u',' + vformat::encodeFilter() +
           (timed ? QStringLiteral(",tpad=stop=-1:stop_mode=clone") : QString()) + QStringLiteral(" -s ") +
           QString::number(W) + u':' + QString::number(H);
    if (!hasAudio)
        cmd += QStringLiteral(" -map 0:v -map 1:a");
    // Silence where the sound starts late or ends early; the length cuts
    // both streams at the same instant.
    cmd += QStringLiteral(" -af aresample=async=1:first_pts=0,apad");
    // A timed piece is cut to exactly its length. An untimed one ends with its shorter stream,
    // which apad makes the picture.
    cmd += timed ? QStringLiteral(" -t ") + num::shortest(seconds) : QStringLiteral(" -shortest");
    // Every piece gets the same frame rate, sample rate, channels and codecs, so joinCommand
    // copies the picture and encodes only the sound.
    cmd += QStringLiteral(" -y -q:v 0 -q:a 0 -r 25 -b:v 2000k -b:a 192k -ar 44100 -ac 2 -sample_fmt s32p "
                          "-vcodec libx264 -acodec alac ") +
           crfArg + QStringLiteral(" \"") + piecePath + u'"';
    return cmd;
}

QString joinCommand(const QString &listFile, bool safe0, const QString &outPath)
{
    return concatlist::input(listFile, safe0) + QStringLiteral(" -c:v copy -c:a aac -b:a 192k -y \"") + outPath +
           u'"';
}

namespace {

QString unreadableText(const QString &path, const QString &otherwise)
{
    const QFileInfo f(path);
    // The checks run in order: missing file, empty regular file, not a regular file. Otherwise the
    // caller's text is used.
    if (!f.exists())
        return QStringLiteral("失败；文件不存在");
    if (f.isFile() && f.size() == 0)
        return QStringLiteral("失败；空文件");
    if (!f.isFile())
        return QStringLiteral("失败；不是普通文件");
    return otherwise;
}

} // namespace

QString unreadablePictureText(const QString &path)
{
    // Only a file that is there is read again, and only to say why.
    const QFileInfo f(path);
    // A too-large or damaged picture gets its own refusal words; every other case falls through to
    // unreadableText.
    if (f.isFile() && f.size() > 0) {
        pictureio::Refusal why = pictureio::Refusal::None;
        pictureio::readPicture(path, &why);
        if (why == pictureio::Refusal::TooManyPixels || why == pictureio::Refusal::Damaged)
            return QStringLiteral("失败；") + failreason::pictureRefusalWords(why);
    }
    return unreadableText(path, QStringLiteral("失败；无法读取图片"));
}

QString unreadableVideoText(const QString &path)
{
    return unreadableText(path, QStringLiteral("失败；无法读取视频"));
}

QString finishMessage(int pictures, int outputs, bool videos)
{
    // When nothing was skipped, the batch's standard message is used.
    if (pictures <= 0 && outputs <= 0)
        return batch::finishMessage();
    QString text = QStringLiteral("处理完毕！\r\n有") + QString::number(pictures) +
                   QStringLiteral("张图片无法读取，已跳过");
    // The count of outputs not made is added only when positive, worded for videos or for picture
    // arrays.
    if (outputs > 0)
        text += QStringLiteral("；") + QString::number(outputs) +
                (videos ? QStringLiteral("个视频") : QStringLiteral("个图片阵列")) +
                QStringLiteral("因没有可读取的图片未生成");
    return text + QStringLiteral("。\r\n要打开输出目录吗？");
}

QString tooFewFilesText(int listLength, int perOutput)
{
    // An empty list gets its own prompt instead of a count.
    if (listLength < 1)
        return QStringLiteral("请先添加前景文件入列表！");
    return QStringLiteral("列表中只有") + QString::number(listLength) + QStringLiteral("个文件，不足一个拼版所需的") +
           QString::number(perOutput) + QStringLiteral("个！");
}

QString tooFewInOrderText(int listLength, int perOutput, bool reuseOffered)
{
    QString text = tooFewFilesText(listLength, perOutput);
    if (listLength < 1)
        return text;
    text += QStringLiteral("\r\n建议增加列表文件数，或者减少行数、列数");
    // The reuse hint is appended only when reuseOffered.
    if (reuseOffered)
        text += QStringLiteral("，或者取消勾选【按顺序依次提取】并勾选【可复用】");
    return text + u'！';
}

QString previewFrameCommand(const QString &video, int w, int h, const QString &picture)
{
    // Reads the first millisecond and writes one frame of w x h.
    return QStringLiteral("-ss 0 -t 0.001 -i \"") + video + QStringLiteral("\" -vframes 1 -f image2  -s ") +
           QString::number(w) + u':' + QString::number(h) + QStringLiteral(" -q:v 0 -y \"") + picture + u'"';
}

QStringList subtitleLines(const QString &text)
{
    // Splits on LF and chops a trailing CR, so CRLF and LF text give the same lines. The empty
    // last line left by a final newline is removed.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString nextSubtitle(const QStringList &lines, int &cursor, int lastIndex)
{
    // An out-of-range cursor restarts at 0, so an empty list returns an empty string.
    if (cursor < 0 || cursor >= lines.size())
        cursor = 0;
    const QString line = cursor < lines.size() ? lines[cursor] : QString();
    ++cursor;
    if (cursor > lastIndex)
        cursor = 0;
    return line;
}

} // namespace tiling
