#include "imaging/blend_modes.h"

#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"
#include "platform/numbers.h"
#include "platform/random_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kTableSize = 256 * 256;

inline int N(double v)
{
    return int(num::roundEven(v));
}

// Nearest whole number of n / d (d > 0), an exact half to the even one.
inline qint64 divideHalfEven(qint64 n, qint64 d)
{
    qint64 q = n / d;
    qint64 r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return q;
}

int entry(int mode, int f, int b)
{
    switch (mode) {
    case 0:
        return f;
    case 1:
        return std::abs(f - b);
    case 2:
        return N(f * b / 255.0);
    case 3:
        return rng::uniform() > 0.5 ? f : b;
    case 4:
        return b < f ? b : f;
    case 5:
        return f == 0 ? 0 : Clamp255(N(b - (255.0 - f) * (255 - b) / f));
    case 6:
        return f + b - 255 > 0 ? f + b - 255 : 0;
    case 7:
        return f < b ? b : f;
    case 8:
        return N(f + b - f * b / 255.0);
    case 9:
        return f == 255 ? 255 : Clamp255(N(b + f * double(b) / (255 - f)));
    case 10:
        return f + b < 256 ? f + b : 255;
    case 11:
        return b <= 127 ? N(f * b / 128.0) : N(255 - (255.0 - f) * (255 - b) / 128.0);
    case 12:
        return f <= 127 ? N(b + (2.0 * f - 255) * (b - double(b) * b / 255.0) / 255.0)
                        : N(b + (2.0 * f - 255) * (16.0 * std::sqrt(double(b)) - b) / 255.0);
    case 13:
        return f <= 127 ? N(f * b / 128.0) : N(255 - (255.0 - f) * (255 - b) / 128.0);
    case 14:
        if (f == 0)
            return 0;
        if (f <= 127)
            return Clamp255(N(255 - (65025.0 - 255.0 * b) / (2.0 * f)));
        if (f <= 254)
            return Clamp255(N(255.0 * b / (510.0 - 2 * f)));
        return 255;
    case 15:
        return Clamp255(b + 2 * f - 255);
    case 16:
        if (f <= 127)
            return b >= 2 * f ? 2 * f : b;
        return 2 * (f - 128) > b ? 2 * (f - 128) : b;
    case 17:
        return f + b > 255 ? 255 : 0;
    case 18:
        return N(f + b - f * b / 128.0);
    case 19:
        return b >= f ? b - f : 0;
    case 20:
        return f == 0 ? 255 : Clamp255(N(255.0 * b / f));
    default:
        return 0;
    }
}

// The per-call table. Every mode but dissolve gives the same bytes for
// the same mode, opacity and crop flag, so a series of frames blended
// alike builds it once; dissolve draws fresh numbers on every call.
const std::vector<quint8> &foldedTable(int mode, int opacity, bool crop)
{
    struct Memo
    {
        int mode = 0, opacity = 0;
        bool crop = false, valid = false;
        std::vector<quint8> table = std::vector<quint8>(kTableSize);
    };
    static Memo memo;
    if (memo.valid && mode != 3 && memo.mode == mode && memo.opacity == opacity && memo.crop == crop)
        return memo.table;
    std::vector<quint8> plain(kTableSize, 0);
    BuildBlendLut(plain.data(), mode);
    FoldOpacity(memo.table.data(), plain.data(), opacity, crop);
    memo.mode = mode;
    memo.opacity = opacity;
    memo.crop = crop;
    memo.valid = mode != 3;
    return memo.table;
}

// One table for a run of bytes of all three channels.
inline void lookupRun(quint8 *__restrict o, const quint8 *__restrict f, const quint8 *__restrict b,
                      int n, const quint8 *__restrict t)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        o[i] = t[(f[i] << 8) | b[i]];
        o[i + 1] = t[(f[i + 1] << 8) | b[i + 1]];
        o[i + 2] = t[(f[i + 2] << 8) | b[i + 2]];
        o[i + 3] = t[(f[i + 3] << 8) | b[i + 3]];
        o[i + 4] = t[(f[i + 4] << 8) | b[i + 4]];
        o[i + 5] = t[(f[i + 5] << 8) | b[i + 5]];
        o[i + 6] = t[(f[i + 6] << 8) | b[i + 6]];
        o[i + 7] = t[(f[i + 7] << 8) | b[i + 7]];
    }
    for (; i < n; ++i)
        o[i] = t[(f[i] << 8) | b[i]];
}

// A weighted byte: the background b moved a / 255 of the way toward the
// blend t, rounded to the nearest value (x / 255 is never a half, 255
// being odd). With u = x + 128, (u + (u >> 8)) >> 8 is that rounding of
// x / 255 for every x up to 255 x 255, in 16 bits.
inline quint8 weighOne(unsigned t, unsigned b, unsigned a)
{
    const unsigned v = t * a + b * (255 - a) + 128;
    return quint8((v + (v >> 8)) >> 8);
}

typedef quint8 Bytes16 __attribute__((vector_size(16)));
typedef quint16 Words16 __attribute__((vector_size(32)));

// Every byte of a row: o[i] := weighOne(o[i], b[i], a[i]), sixteen bytes
// at a time in the machine's vector registers (the wider ones where the
// processor has them: the choice is made once, when the program loads).
__attribute__((target_clones("avx2", "default"))) void weighRun(quint8 *__restrict o, const quint8 *__restrict b,
                                                              const quint8 *__restrict a, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 t8, b8, a8;
        std::memcpy(&t8, o + i, 16);
        std::memcpy(&b8, b + i, 16);
        std::memcpy(&a8, a + i, 16);
        const Words16 t = __builtin_convertvector(t8, Words16);
        const Words16 bb = __builtin_convertvector(b8, Words16);
        const Words16 aa = __builtin_convertvector(a8, Words16);
        Words16 v = t * aa + bb * (quint16(255) - aa) + quint16(128);
        v = (v + (v >> 8)) >> 8;
        const Bytes16 r = __builtin_convertvector(v, Bytes16);
        std::memcpy(o + i, &r, 16);
    }
    for (; i < n; ++i)
        o[i] = weighOne(o[i], b[i], a[i]);
}

// How a row of weights reads as a whole.
enum class RowWeights { Opaque, Clear, Mixed };

RowWeights rowWeights(const quint8 *w, int n)
{
    quint64 all = ~quint64(0), any = 0;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        quint64 v;
        std::memcpy(&v, w + k, 8);
        all &= v;
        any |= v;
    }
    for (; k < n; ++k) {
        all &= w[k] | ~quint64(0xFF);
        any |= w[k];
    }
    return all == ~quint64(0) ? RowWeights::Opaque : (any == 0 ? RowWeights::Clear : RowWeights::Mixed);
}

// The last background, foreground and output of the series in 24 bits:
// a PNG laid on every frame is decoded once by the reader and converted
// once here.
struct Converted
{
    qint64 key = 0;
    QImage image;
};

QImage bgrOf(const QImage &img, Converted &memo)
{
    if (img.format() == QImage::Format_BGR888)
        return img;
    if (memo.key != img.cacheKey() || memo.image.isNull()) {
        // The last picture's copy goes before the new one is made: a
        // picture too large for the reader to keep is decoded anew for
        // every frame, and a worker (one per slot) would hold two copies.
        memo.image = QImage();
        memo.image = pictureio::toBgr888(img);
        memo.key = img.cacheKey();
    }
    return memo.image;
}

// The weights of the last foreground, as long as neither it nor the alpha
// counted as opaque changes.
struct Weighed
{
    qint64 key = 0;
    int opaqueAlpha = -1;
    std::vector<quint8> weights;
};

const std::vector<quint8> &weightsOf(const QImage &img, int opaqueAlpha, Weighed &memo)
{
    if (memo.key != img.cacheKey() || memo.opaqueAlpha != opaqueAlpha) {
        std::vector<quint8>().swap(memo.weights); // gone before the new ones, as above
        memo.weights = blendWeights(img, opaqueAlpha);
        memo.key = img.cacheKey();
        memo.opaqueAlpha = opaqueAlpha;
    }
    return memo.weights;
}

} // namespace

int Clamp255(int value)
{
    return value >= 256 ? 255 : (value < 0 ? 0 : value);
}

bool IntersectRects(BlendRect &result, const BlendRect &a, const BlendRect &b)
{
    BlendRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.left > r.right || r.top > r.bottom) {
        result = BlendRect{};
        return false;
    }
    result = r;
    return true;
}

void BuildBlendLut(quint8 *table, int mode)
{
    if (mode < 0 || mode > 20)
        return;
    for (int f = 0; f < 256; ++f) {
        // Colour burn leaves the row of foreground 0 alone (all 0).
        if (mode == 5 && f == 0)
            continue;
        for (int b = 0; b < 256; ++b)
            table[f * 256 + b] = quint8(entry(mode, f, b));
    }
}

void FoldOpacity(quint8 *folded, const quint8 *table, int opacity, bool crop)
{
    for (int f = 0; f < 256; ++f) {
        for (int b = 0; b < 256; ++b) {
            const int i = f * 256 + b;
            const qint64 t = table[i];
            const qint64 v = divideHalfEven((t - b) * opacity * 255 + 25500LL * b, 100);
            const qint64 o = (v + v / 256 + 1) / 256;
            folded[i] = (o >= 0 && o <= 255) ? quint8(o) : quint8(crop ? 0 : b);
        }
    }
}

bool BlendPixels(const quint8 *back, int backWidth, int backHeight, int backStride,
                 const quint8 *fore, int foreWidth, int foreHeight, int foreStride,
                 std::vector<quint8> &out, int &outWidth, int &outHeight, int &outStride,
                 int x, int y, int mode, bool crop, int opacity, bool red, bool green, bool blue,
                 const quint8 *foreWeights, int weightStride)
{
    BlendRect overlap;
    const BlendRect backRect{0, 0, backWidth - 1, backHeight - 1};
    const BlendRect foreRect{x, y, int(qint64(x) + foreWidth - 1), int(qint64(y) + foreHeight - 1)};
    if (!back || !fore || backWidth < 1 || backHeight < 1 || foreWidth < 1 || foreHeight < 1 ||
        !IntersectRects(overlap, backRect, foreRect))
        return false;

    int w, h, stride;
    if (crop) {
        w = overlap.right - overlap.left + 1;
        h = overlap.bottom - overlap.top + 1;
        stride = (3 * w + 3) & ~3;
    } else {
        w = backWidth;
        h = backHeight;
        stride = backStride;
    }
    const size_t size = size_t(h) * size_t(stride);
    out.resize(size);
    const int left = overlap.left, top = overlap.top;
    const int n = overlap.right - left + 1;
    if (crop) {
        std::fill(out.begin(), out.end(), quint8(0));
    } else {
        // The background where the blend does not write: whole rows above
        // and below the overlap, the two sides beside it.
        for (int r = 0; r < h; ++r) {
            const quint8 *from = back + size_t(r) * backStride;
            quint8 *to = out.data() + size_t(r) * stride;
            if (r < top || r > overlap.bottom) {
                std::memcpy(to, from, size_t(stride));
            } else {
                std::memcpy(to, from, 3 * size_t(left));
                const size_t rightStart = 3 * size_t(left + n);
                std::memcpy(to + rightStart, from + rightStart, size_t(stride) - rightStart);
            }
        }
    }
    outWidth = w;
    outHeight = h;
    outStride = stride;

    auto outRow = [&](int r) {
        return out.data() + (crop ? size_t(r - top) * stride : size_t(r) * stride + 3 * size_t(left));
    };
    auto backRow = [&](int r) { return back + size_t(r) * backStride + 3 * size_t(left); };
    auto foreRow = [&](int r) { return fore + size_t(r - y) * foreStride + 3 * size_t(left - x); };
    auto weightRow = [&](int r) { return foreWeights + size_t(r - y) * weightStride + 3 * size_t(left - x); };
    // After the blend of row r: each byte weighed against the background.
    auto weigh = [&](int r, quint8 *o, const quint8 *b, RowWeights kind) {
        if (kind == RowWeights::Mixed)
            weighRun(o, b, weightRow(r), 3 * n);
    };
    // A row without weight is the background; nothing to blend there.
    auto kindOf = [&](int r, quint8 *o, const quint8 *b) {
        if (!foreWeights)
            return RowWeights::Opaque;
        const RowWeights kind = rowWeights(weightRow(r), 3 * n);
        if (kind == RowWeights::Clear)
            std::memcpy(o, b, 3 * size_t(n));
        return kind;
    };

    if (mode == 21 || mode == 22) {
        const bool lighter = mode == 21;
        for (int r = top; r <= overlap.bottom; ++r) {
            const quint8 *b = backRow(r), *f = foreRow(r);
            quint8 *o = outRow(r);
            const RowWeights kind = kindOf(r, o, b);
            if (kind == RowWeights::Clear)
                continue;
            for (int k = 0; k < n; ++k) {
                const quint8 *bp = b + 3 * k, *fp = f + 3 * k;
                quint8 *op = o + 3 * k;
                const int sb = bp[0] + bp[1] + bp[2], sf = fp[0] + fp[1] + fp[2];
                const quint8 *take = (lighter ? sb > sf : sb < sf) ? bp : fp;
                op[0] = take[0];
                op[1] = take[1];
                op[2] = take[2];
            }
            weigh(r, o, b, kind);
        }
        return true;
    }

    const std::vector<quint8> &folded = foldedTable(mode, opacity, crop);
    std::vector<quint8> identity;
    if (!(red && green && blue)) {
        identity.resize(kTableSize);
        for (int i = 0; i < kTableSize; ++i)
            identity[size_t(i)] = quint8(i & 0xFF);
    }
    // Channel order in the buffer: blue, green, red.
    const quint8 *tb = blue ? folded.data() : identity.data();
    const quint8 *tg = green ? folded.data() : identity.data();
    const quint8 *tr = red ? folded.data() : identity.data();

    for (int r = top; r <= overlap.bottom; ++r) {
        const quint8 *b = backRow(r), *f = foreRow(r);
        quint8 *o = outRow(r);
        const RowWeights kind = kindOf(r, o, b);
        if (kind == RowWeights::Clear)
            continue;
        if (tb == tg && tg == tr) {
            lookupRun(o, f, b, 3 * n, tb);
        } else {
            for (int k = 0; k < n; ++k) {
                o[3 * k] = tb[(f[3 * k] << 8) | b[3 * k]];
                o[3 * k + 1] = tg[(f[3 * k + 1] << 8) | b[3 * k + 1]];
                o[3 * k + 2] = tr[(f[3 * k + 2] << 8) | b[3 * k + 2]];
            }
        }
        weigh(r, o, b, kind);
    }
    return true;
}

std::vector<quint8> blendWeights(const QImage &picture, int opaqueAlpha)
{
    if (picture.isNull() || !picture.hasAlphaChannel() || opaqueAlpha < 1)
        return {};
    const int full = std::min(opaqueAlpha, 255);
    quint8 weightOf[256];
    for (int a = 0; a < 256; ++a)
        weightOf[a] = a >= full ? 255 : quint8((a * 255 + full / 2) / full);
    // Straight alpha, whatever the decoder gave.
    const QImage argb = picture.format() == QImage::Format_ARGB32 ? picture
                                                                  : picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return {};
    const int w = argb.width(), h = argb.height();
    std::vector<quint8> weights(3 * size_t(w) * size_t(h));
    unsigned all = 0xFF;
    for (int r = 0; r < h; ++r) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(r));
        quint8 *to = weights.data() + 3 * size_t(r) * size_t(w);
        for (int k = 0; k < w; ++k, to += 3) {
            to[0] = to[1] = to[2] = weightOf[qAlpha(line[k])];
            all &= to[0];
        }
    }
    if (all == 0xFF)
        return {};
    return weights;
}

int BlendPictureFile(const QString &backFile, const QString &foreFile, int x, int y,
                     const QString &outFile, int mode, bool crop, int quality, int unused,
                     int opacity, bool red, bool green, bool blue, int opaqueAlpha)
{
    return DoBlendPictureFile(backFile, foreFile, x, y, outFile, mode, crop, quality, unused, opacity,
                              red, green, blue, opaqueAlpha);
}

namespace {

// The blend of two decoded pictures (null: unreadable); `inputs` are the
// files an older output must not be mistaken for.
int blendDecoded(const QImage &backRead, const QImage &foreRead, const QStringList &inputs, int x, int y,
                 const QString &outFile, int mode, bool crop, int quality, int opacity, bool red, bool green,
                 bool blue, int opaqueAlpha)
{
    static Converted backMemo, foreMemo;
    static Weighed foreWeights;
    static std::vector<quint8> buffer;

    if (backRead.isNull() || foreRead.isNull()) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 2;
    }
    const QImage back = bgrOf(backRead, backMemo);
    const QImage fore = bgrOf(foreRead, foreMemo);
    if (back.isNull() || fore.isNull()) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 2;
    }

    // The 24-bit conversion keeps the stored colours only; the alpha goes
    // into the weights.
    const std::vector<quint8> &weights = weightsOf(foreRead, opaqueAlpha, foreWeights);

    int w = 0, h = 0, stride = 0;
    // The opacity travels as a 16-bit number.
    const int opacity16 = std::clamp(opacity, -32768, 32767);
    if (!BlendPixels(back.constBits(), back.width(), back.height(), int(back.bytesPerLine()),
                     fore.constBits(), fore.width(), fore.height(), int(fore.bytesPerLine()), buffer, w,
                     h, stride, x, y, mode, crop, opacity16, red, green, blue,
                     weights.empty() ? nullptr : weights.data(), 3 * fore.width())) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 3;
    }
    const QImage result(buffer.data(), w, h, stride, QImage::Format_BGR888);
    if (result.isNull()) {
        pictureio::dropStaleOutput(outFile, inputs);
        return 2;
    }
    return 图像混合::SaveImageAs(result, outFile, pictureio::Bmp, quality, inputs) ? 0 : -1;
}

} // namespace

int DoBlendPictureFile(const QString &backFile, const QString &foreFile, int x, int y,
                       const QString &outFile, int mode, bool crop, int quality, int unused,
                       int opacity, bool red, bool green, bool blue, int opaqueAlpha)
{
    Q_UNUSED(unused);
    const QImage back = pictureio::readPicture(backFile);
    const QImage fore = back.isNull() ? QImage() : pictureio::readPicture(foreFile);
    return blendDecoded(back, fore, {backFile, foreFile}, x, y, outFile, mode, crop, quality, opacity, red, green,
                        blue, opaqueAlpha);
}

int BlendPictureFile(const QString &backFile, const QImage &fore, int x, int y, const QString &outFile,
                     int mode, bool crop, int quality, int unused, int opacity, bool red, bool green, bool blue,
                     int opaqueAlpha)
{
    Q_UNUSED(unused);
    return blendDecoded(pictureio::readPicture(backFile), fore, {backFile}, x, y, outFile, mode, crop, quality,
                        opacity, red, green, blue, opaqueAlpha);
}
