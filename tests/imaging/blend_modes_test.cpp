/*
 * Checks the blend routines at three levels. The first is the 65536-entry table BuildBlendLut
 * fills for a mode, indexed f * 256 + b, and the copy FoldOpacity makes of it with the opacity
 * worked in. The second is BlendPixels, which lays a padded 24-bit foreground on a 24-bit
 * background at an offset; its output is either background-sized or cropped to the overlap, with
 * per-channel switches and optional per-byte weights. The third is BlendPictureFile, which reads
 * two picture files and writes a BMP with result codes. blendWeights turns alpha into those
 * weights, and weighed is the rounding every weight check expects.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <iostream>

#include "imaging/blend_modes.h"
#include "imaging/picture_io.h"
#include "imaging/picture_opacity.h"
#include "platform/random_source.h"
#include "support/media_fixtures.h"
#include "support/memory_peaks.h"
#include "imaging/picture_helpers.h"

namespace {

// One channel value f over b (all three channels alike) through the
// pixel routine.
int blendOne(int mode, int f, int b, int opacity = 100, bool crop = false)
{
    // A 1 x 1 picture with stride 4: three channel bytes and one padding byte.
    const quint8 back[4] = {quint8(b), quint8(b), quint8(b), 0};
    const quint8 fore[4] = {quint8(f), quint8(f), quint8(f), 0};
    std::vector<quint8> out;
    int w = 0, h = 0, s = 0;
    // After the output sizes come the offset 0, 0, the mode, crop, opacity, and the red, green and
    // blue switches. -1000 lies outside any byte value, so a refused blend can match no expected
    // value.
    if (!BlendPixels(back, 1, 1, 4, fore, 1, 1, 4, out, w, h, s, 0, 0, mode, crop, opacity, true, true, true))
        return -1000;
    // With equal inputs in all channels and every switch on, the three outputs must agree.
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    return out[0];
}

// A 24-bit buffer filled with one pixel value, rows padded.
struct Buffer
{
    int w, h, stride;
    std::vector<quint8> bytes;
    // Rows are padded to a multiple of 4 bytes: width 10 gives 30 bytes and stride 32, width 5
    // gives 15 bytes and stride 16.
    Buffer(int w_, int h_, quint8 b, quint8 g, quint8 r) : w(w_), h(h_), stride((3 * w_ + 3) & ~3)
    {
        bytes.assign(size_t(stride) * h, 0xEE); // padding stays visible
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, b, g, r);
    }
    void set(int x, int y, quint8 b, quint8 g, quint8 r)
    {
        // Bytes are stored blue, green, red, as in a 24-bit BMP, so byte 0 is blue and byte 2 is
        // red.
        quint8 *p = &bytes[size_t(y) * stride + 3 * x];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
};

class RandomScript
{
public:
    // The given function supplies the random numbers for as long as this object lives; the
    // destructor sets an empty function.
    explicit RandomScript(std::function<double()> f) { rng::setSource(std::move(f)); }
    ~RandomScript() { rng::setSource({}); }
};

} // namespace

TEST(BlendModes, TableValuesFollowTheFormulas)
{
    struct Case
    {
        const char *name;
        int mode, f, b, opacity, want;
    };
    // Mode numbers as these cases use them: 0 normal, 1 difference, 2 multiply, 4 darken, 5 colour
    // burn, 6 linear burn, 7 lighten, 8 screen, 9 colour dodge, 10 linear dodge, 11 overlay, 12
    // soft light, 13 hard light, 14 vivid light, 15 linear light, 16 pin light, 17 hard mix, 18
    // exclusion, 19 subtract, 20 divide. Examples: difference 250 - 10 = 240; linear dodge 200 +
    // 100 clamps to 255; subtract is b - f; hard mix is 255 only when f + b exceeds 255.
    const Case cases[] = {
        {"multiply", 2, 200, 100, 100, 78},
        {"overlay upper half", 11, 128, 128, 100, 129},
        {"overlay lower half, 2.5 to even", 11, 64, 5, 100, 2},
        {"exclusion white", 18, 255, 255, 100, 2},
        {"exclusion 64.5 to even", 18, 64, 1, 100, 64},
        {"divide", 20, 20, 6, 100, 76},
        {"soft light 16 root b", 12, 255, 100, 100, 160},
        {"colour burn", 5, 100, 200, 100, 115},
        {"vivid light lower half", 14, 100, 200, 100, 185},
        {"multiply at half opacity", 2, 200, 100, 50, 89},
        {"no mode darkens by the opacity", -1, 123, 200, 70, 60},
        {"normal at half opacity", 0, 255, 0, 50, 127},
        {"colour burn of 0", 5, 0, 200, 100, 0},
        {"vivid light of 0", 14, 0, 200, 100, 0},
        {"divide by 0", 20, 0, 17, 100, 255},
        {"colour dodge of 255", 9, 255, 3, 100, 255},
        {"vivid light of 255", 14, 255, 3, 100, 255},
        {"hard mix at exactly 255", 17, 100, 155, 100, 0},
        {"hard mix above", 17, 100, 156, 100, 255},
        {"pin light upper half uses 2(f - 128)", 16, 200, 100, 100, 144},
        {"pin light lower half", 16, 20, 100, 100, 40},
        {"difference", 1, 10, 250, 100, 240},
        {"darken", 4, 10, 250, 100, 10},
        {"lighten", 7, 10, 250, 100, 250},
        {"screen", 8, 100, 100, 100, 161},
        {"linear burn", 6, 100, 100, 100, 0},
        {"linear dodge", 10, 200, 100, 100, 255},
        {"hard light upper half", 13, 200, 100, 100, 188},
        {"linear light", 15, 100, 100, 100, 45},
        {"subtract", 19, 50, 100, 100, 50},
        {"subtract below zero", 19, 100, 50, 100, 0},
        {"colour dodge", 9, 100, 100, 100, 165},
    };
    // The fold formula in FoldedTableGivesTheBytesOfThePerPixelFormula gives the partial-opacity
    // values. Multiply 200 over 100 is 78, then v = (78 - 100) * 50 * 255 / 100 + 25500 = 22695
    // and (22695 + 88 + 1) / 256 = 89. Normal 255 over 0 at 50 gives 32512.5, rounded to even as
    // 32512, then 127.
    for (const Case &c : cases)
        EXPECT_EQ(blendOne(c.mode, c.f, c.b, c.opacity), c.want) << c.name;
}

TEST(BlendModes, FullOpacityNormalIsTheForegroundAndZeroOpacityTheBackground)
{
    std::vector<quint8> table(65536, 0), folded(65536);
    // With the normal table folded at opacity 100 and no crop, entry i = f * 256 + b must give the
    // foreground, i >> 8.
    BuildBlendLut(table.data(), 0);
    FoldOpacity(folded.data(), table.data(), 100, false);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(folded[size_t(i)], i >> 8) << i;
    for (int mode = -1; mode <= 20; ++mode) {
        // The table is refilled with 0 each time because some modes leave entries as they were. At
        // opacity 0 every entry must come out as its background, i & 0xFF, whatever the table
        // holds: for b = 255, v = 65025 and (65025 + 254 + 1) / 256 = 255.
        std::fill(table.begin(), table.end(), 0);
        BuildBlendLut(table.data(), mode);
        FoldOpacity(folded.data(), table.data(), 0, true);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(folded[size_t(i)], i & 0xFF) << "mode " << mode << " entry " << i;
    }
}

TEST(BlendModes, ValuesPushedOutOfRangeKeepTheBackgroundOrZeroWhenCropped)
{
    // Opacity 200 pushes normal 255 over 0 to about 510 and normal 0 over 255 below zero. Without
    // crop an out-of-range result keeps the background; with crop it becomes 0.
    EXPECT_EQ(blendOne(0, 255, 0, 200, false), 0);
    EXPECT_EQ(blendOne(0, 0, 255, 200, false), 255);
    EXPECT_EQ(blendOne(0, 0, 255, 200, true), 0);
    // With negative opacity, (255 - 10) * -50 * 255 / 100 + 2550 falls below zero, so the cropped
    // result is 0.
    EXPECT_EQ(blendOne(0, 255, 10, -50, true), 0);
    // Within range an opacity above 100 still pushes further.
    EXPECT_EQ(blendOne(0, 110, 100, 200), 120);
}

TEST(BlendModes, ModesOutsideTheTableLeaveItUntouched)
{
    std::vector<quint8> table(65536, 7);
    // Mode -1 and modes 21 and above write nothing, so every entry keeps the 7 it was filled with.
    for (int mode : {-1, 21, 22, 23, 99})
        BuildBlendLut(table.data(), mode);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](quint8 v) { return v == 7; }));
    // Colour burn writes every row except f = 0. Entry 256 + 255 is f 1 over b 255.
    BuildBlendLut(table.data(), 5);
    EXPECT_EQ(table[0], 7) << "colour burn leaves the row of foreground 0 alone";
    EXPECT_EQ(table[256 + 255], 255);
}

TEST(BlendModes, IntersectionAndClamp)
{
    // Rectangles are inclusive left, top, right, bottom, and the result is their overlap. r starts
    // as all 9s to show that it gets overwritten.
    BlendRect r{9, 9, 9, 9};
    EXPECT_TRUE(IntersectRects(r, {0, 0, 99, 49}, {-10, 40, 5, 60}));
    EXPECT_EQ(r, (BlendRect{0, 40, 5, 49}));
    // Disjoint rectangles return false and zero the result.
    EXPECT_FALSE(IntersectRects(r, {0, 0, 99, 49}, {100, 0, 120, 10}));
    EXPECT_EQ(r, (BlendRect{0, 0, 0, 0}));
    // A bottom of 49 against a top of 50 shares no row, since the edges are inclusive.
    EXPECT_FALSE(IntersectRects(r, {0, 0, 99, 49}, {0, 50, 10, 60}));
    // A single shared corner is an overlap of one pixel.
    EXPECT_TRUE(IntersectRects(r, {0, 0, 99, 49}, {99, 49, 200, 200}));
    EXPECT_EQ(r, (BlendRect{99, 49, 99, 49}));
    EXPECT_EQ(Clamp255(256), 255);
    EXPECT_EQ(Clamp255(255), 255);
    EXPECT_EQ(Clamp255(-1), 0);
    EXPECT_EQ(Clamp255(17), 17);
}

TEST(BlendModes, GeometryBlendsOnlyTheOverlap)
{
    const Buffer back(10, 6, 10, 20, 30);
    const Buffer fore(5, 4, 200, 210, 220);
    struct Case
    {
        const char *name;
        int x, y;
        bool crop;
        int w, h, stride;
        BlendRect overlap; // in background pixels
    };
    // Overlaps in background pixels: a 5 x 4 foreground at (3, 1) covers columns 3..7 and rows
    // 1..4; at (-2, -3) it covers only 0..2 and row 0; at (8, 4) only 8..9 and rows 4..5. Cropped
    // output is the overlap alone: 5 wide with stride 16, or 2 x 3 with stride 8.
    const Case cases[] = {
        {"inside", 3, 1, false, 10, 6, back.stride, {3, 1, 7, 4}},
        {"left and top outside", -2, -3, false, 10, 6, back.stride, {0, 0, 2, 0}},
        {"right and bottom outside", 8, 4, false, 10, 6, back.stride, {8, 4, 9, 5}},
        {"cropped 5 wide", 5, 0, true, 5, 4, 16, {5, 0, 9, 3}},
        {"cropped corner", -3, 3, true, 2, 3, 8, {0, 3, 1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<quint8> out;
        int w = 0, h = 0, s = 0;
        // Mode 0 at opacity 100 with all switches on puts the foreground's bytes in the overlap.
        ASSERT_TRUE(BlendPixels(back.bytes.data(), back.w, back.h, back.stride, fore.bytes.data(), fore.w,
                                fore.h, fore.stride, out, w, h, s, c.x, c.y, 0, c.crop, 100, true, true, true));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.stride);
        ASSERT_EQ(out.size(), size_t(h) * s);
        for (int y = 0; y < back.h; ++y)
            for (int x = 0; x < back.w; ++x) {
                const bool in = x >= c.overlap.left && x <= c.overlap.right && y >= c.overlap.top &&
                                y <= c.overlap.bottom;
                if (c.crop) {
                    if (!in)
                        continue;
                    // Cropped output is addressed from the overlap's top-left corner.
                    const quint8 *p = &out[size_t(y - c.overlap.top) * s + 3 * (x - c.overlap.left)];
                    ASSERT_EQ(p[0], 200);
                    ASSERT_EQ(p[2], 220);
                } else {
                    const quint8 *p = &out[size_t(y) * s + 3 * x];
                    ASSERT_EQ(p[0], in ? 200 : 10) << x << "," << y;
                    ASSERT_EQ(p[2], in ? 220 : 30) << x << "," << y;
                }
            }
        if (c.crop) {
            // Row padding of a cropped output is zero.
            for (int y = 0; y < h; ++y)
                for (int k = 3 * w; k < s; ++k)
                    ASSERT_EQ(out[size_t(y) * s + k], 0);
        } else {
            // Width 10 leaves two padding bytes in each 32-byte row, so the last byte is the
            // background's 0xEE padding carried into the output.
            EXPECT_EQ(out.back(), back.bytes.back()) << "the last byte is the background's";
        }
    }
    // Column 10 lies past the background's last column, 9, so there is no overlap: the call
    // returns false and leaves the vector and sizes as they were.
    std::vector<quint8> out{1, 2, 3};
    int w = -1, h = -1, s = -1;
    EXPECT_FALSE(BlendPixels(back.bytes.data(), back.w, back.h, back.stride, fore.bytes.data(), fore.w, fore.h,
                             fore.stride, out, w, h, s, 10, 0, 0, false, 100, true, true, true));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(out.size(), 3u);
}

TEST(BlendModes, SwitchedOffChannelsKeepTheBackground)
{
    const Buffer back(2, 1, 10, 20, 30);
    const Buffer fore(2, 1, 200, 210, 220);
    struct Case
    {
        bool r, g, b;
        quint8 wantB, wantG, wantR;
    };
    // Each case switches on one channel or none, and the wanted bytes are blue, green, red.
    // Switched-off channels must keep the background in every mode, checked on the second pixel.
    // Only mode 0 at full opacity also gives the foreground in the switched-on channel, so only
    // that mode checks the first pixel whole.
    for (const Case &c : {Case{true, false, false, 10, 20, 220}, Case{false, true, false, 10, 210, 30},
                          Case{false, false, true, 200, 20, 30}, Case{false, false, false, 10, 20, 30}}) {
        for (int mode : {0, 2, 8, 20}) {
            std::vector<quint8> out;
            int w, h, s;
            ASSERT_TRUE(BlendPixels(back.bytes.data(), 2, 1, back.stride, fore.bytes.data(), 2, 1, fore.stride,
                                    out, w, h, s, 0, 0, mode, false, 100, c.r, c.g, c.b));
            if (!c.b)
                EXPECT_EQ(out[3], c.wantB) << mode;
            if (!c.g)
                EXPECT_EQ(out[4], c.wantG) << mode;
            if (!c.r)
                EXPECT_EQ(out[5], c.wantR) << mode;
            if (mode == 0) {
                EXPECT_EQ(out[0], c.wantB);
                EXPECT_EQ(out[1], c.wantG);
                EXPECT_EQ(out[2], c.wantR);
            }
        }
    }
}

TEST(BlendModes, LighterAndDarkerColourTakeWholePixels)
{
    Buffer back(3, 1, 0, 0, 0);
    Buffer fore(3, 1, 0, 0, 0);
    back.set(0, 0, 100, 100, 100); // 300
    fore.set(0, 0, 250, 50, 0);    // 300: a tie gives the foreground
    back.set(1, 0, 200, 200, 200); // 600
    fore.set(1, 0, 255, 255, 80);  // 590
    back.set(2, 0, 1, 2, 3);       // 6
    fore.set(2, 0, 90, 0, 0);      // 90
    struct Case
    {
        int mode;
        quint8 px[9];
    };
    // Mode 21 takes the whole pixel with the larger channel sum and mode 22 the one with the
    // smaller sum, the foreground on a tie. Pixel 1 sums 600 against 590; pixel 2 sums 6 against
    // 90.
    for (const Case &c : {Case{21, {250, 50, 0, 200, 200, 200, 90, 0, 0}},
                          Case{22, {250, 50, 0, 255, 255, 80, 1, 2, 3}}}) {
        std::vector<quint8> out;
        int w, h, s;
        // Opacity and switches play no part.
        ASSERT_TRUE(BlendPixels(back.bytes.data(), 3, 1, back.stride, fore.bytes.data(), 3, 1, fore.stride, out,
                                w, h, s, 0, 0, c.mode, false, 10, false, true, false));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out[size_t(i)], c.px[i]) << "mode " << c.mode << " byte " << i;
    }
}

TEST(BlendModes, DissolveDrawsOneNumberPerTableEntryInRowOrder)
{
    int calls = 0;
    {
        // The calls alternate 0.5 and 0.9, so the number drawn for entry i is 0.9 exactly when i
        // is odd.
        RandomScript script([&] { return (calls++ % 2) ? 0.9 : 0.5; });
        std::vector<quint8> table(65536, 0);
        // Mode 3 must draw 65536 numbers, one for each entry, in index order.
        BuildBlendLut(table.data(), 3);
        EXPECT_EQ(calls, 65536);
        // Entry i drew number i: odd entries take the foreground, even
        // ones (exactly 0.5 is not above it) the background.
        EXPECT_EQ(table[1], 0);                // f 0, b 1: odd -> f
        // 2 * 256 + 7 = 519 is odd, giving the foreground 2; 520 is even, giving the background 8;
        // 65534 is even, giving 254.
        EXPECT_EQ(table[2 * 256 + 7], 2);      // odd -> f
        EXPECT_EQ(table[2 * 256 + 8], 8);      // even -> b
        EXPECT_EQ(table[255 * 256 + 254], 254);
    }
    // Within one call equal pairs get equal results.
    RandomScript script([&] { return double(calls++ % 7) / 7.0; });
    Buffer back(64, 1, 90, 90, 90);
    Buffer fore(64, 1, 150, 150, 150);
    std::vector<quint8> out;
    int w, h, s;
    ASSERT_TRUE(BlendPixels(back.bytes.data(), 64, 1, back.stride, fore.bytes.data(), 64, 1, fore.stride, out, w,
                            h, s, 0, 0, 3, false, 100, true, true, true));
    for (int k = 0; k < 3 * 64; ++k)
        EXPECT_EQ(out[size_t(k)], out[0]);
}

class BlendFiles : public ::testing::Test
{
protected:
    // TearDown sets the injected write failures back to 0, so a test that injects one leaves none
    // for the next.
    void SetUp() override { dir = fixtures::freshDir(QStringLiteral("blendfiles")); }
    void TearDown() override { pictureio::failNextWritesForTesting(0); }
    // A frame as the tool extracts them, "000000001.bmp" of test pattern.
    QString toolFrame(const QString &size) const
    {
        // Extracts one frame of ffmpeg's testsrc2 pattern at the given size; -y overwrites any
        // earlier frame of the same name.
        const QString frame = dir + QStringLiteral("/000000001.bmp");
        EXPECT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc2=s=") + size, QStringLiteral("-frames:v"),
                                         QStringLiteral("1"), QStringLiteral("-y"), frame}));
        return frame;
    }
    QString dir;
};

TEST_F(BlendFiles, WritesABmpWithTheHeaderOfAnFfmpegFrame)
{
    // A width of 322 means 966 bytes of pixels padded to 968, so the header and size checks also
    // cover row padding.
    const QString frame = toolFrame(QStringLiteral("322x180"));
    const QString fore = dir + QStringLiteral("/For2.png");
    ASSERT_TRUE(pics::gradient(322, 180, true).save(fore));
    const QString out = dir + QStringLiteral("/blended.jpg"); // the name does not matter
    // Multiply (mode 2) at (0, 0) with opacity 40; result 0 means success.
    ASSERT_EQ(BlendPictureFile(frame, fore, 0, 0, out, 2, false, 90, 300, 40, true, true, true), 0);
    // The output is a BMP whatever its name, with the frame's 54 header bytes and the same file
    // size.
    EXPECT_EQ(pics::formatOf(out), "bmp");
    EXPECT_EQ(pics::fileBytes(out).left(54), pics::fileBytes(frame).left(54));
    EXPECT_EQ(QFileInfo(out).size(), QFileInfo(frame).size());
}

// The byte a weight gives: the background moved w / 255 of the way to
// the blend t, to the nearest value.
int weighed(int t, int b, int w)
{
    // (2x + 255) / 510 is x / 255 rounded half up in integers: t 100, b 200, w 128 gives x = 38152
    // and 150, against an exact value of 149.6.
    return (2 * (t * w + b * (255 - w)) + 255) / 510;
}

TEST_F(BlendFiles, TheForegroundsAlphaWeighsTheBlendInEveryPngLayout)
{
    // Clear (stored 0,0,0,0), half and opaque bands of (40, 90, 160), or
    // of grey 90 where the layout has no colour.
    const QString back = dir + QStringLiteral("/back.bmp");
    ASSERT_TRUE(pics::filled(9, 2, QColor(200, 200, 200), QImage::Format_RGB32).save(back));
    for (const char *kind : {"rgba", "rgba64", "palette", "greyalpha"}) {
        SCOPED_TRACE(kind);
        // The grey-alpha layout has no colour, so its bands use grey 90.
        const QColor colour = QByteArray(kind) == "greyalpha" ? QColor(90, 90, 90) : QColor(40, 90, 160);
        const QString fore = dir + QStringLiteral("/fore-%1.png").arg(QLatin1String(kind));
        ASSERT_TRUE(fixtures::makeSeeThroughPicture(fore, 9, 2, colour, QString::fromLatin1(kind)));
        const QString out = dir + QStringLiteral("/out.bmp");
        ASSERT_EQ(BlendPictureFile(back, fore, 0, 0, out, 2, false, 90, 300, 60, true, true, true), 0);
        const QImage got = pics::readBack(out);
        for (int c = 0; c < 3; ++c) {
            const int f = c == 0 ? colour.red() : (c == 1 ? colour.green() : colour.blue());
            const int full = blendOne(2, f, 200, 60);
            auto channel = [&](int x) {
                const QColor p = got.pixelColor(x, 1);
                return c == 0 ? p.red() : (c == 1 ? p.green() : p.blue());
            };
            // Column 1 must stay the frame, column 4 must be weight 128 of the full multiply at
            // opacity 60, and column 7 must be the full multiply.
            EXPECT_EQ(channel(1), 200) << "clear leaves the frame, channel " << c;
            EXPECT_EQ(channel(4), weighed(full, 200, 128)) << "half, channel " << c;
            EXPECT_EQ(channel(7), full) << "opaque blends as without alpha, channel " << c;
        }
    }
}

TEST_F(BlendFiles, ASemiTransparentPictureBlendsAtItsOpacityOnce)
{
    const QString frame = toolFrame(QStringLiteral("90x30"));
    const QString opaque = dir + QStringLiteral("/opaque.png");
    ASSERT_TRUE(pics::gradient(90, 30).save(opaque));
    const QString seeThrough = dir + QStringLiteral("/see.png");
    ASSERT_TRUE(fixtures::makeSeeThroughPicture(seeThrough, 90, 30, QColor(40, 90, 160)));
    const QString colour = dir + QStringLiteral("/colour.png");
    ASSERT_TRUE(fixtures::makePicture(colour, 90, 30, QColor(40, 90, 160)));
    const QString semi = dir + QStringLiteral("/For2.png");
    const QString plain = dir + QStringLiteral("/plain.bmp"), made = dir + QStringLiteral("/made.bmp");
    for (int opacity : {5, 33, 60, 100}) {
        SCOPED_TRACE(opacity);
        for (int mode : {0, 2, 12, 21}) {
            // A picture without alpha: byte for byte the blend of the
            // picture itself at that opacity.
            ASSERT_TRUE(WritePictureWithOpacity(opaque, semi, opacity, 0, 0, false, false));
            ASSERT_EQ(BlendPictureFile(frame, opaque, 0, 0, plain, mode, false, 90, 300, opacity, true, true, true), 0);
            ASSERT_EQ(BlendPictureFile(frame, semi, 0, 0, made, mode, false, 90, 300, opacity, true, true, true,
                                       opacityAlpha(opacity)),
                      0);
            EXPECT_EQ(pics::fileBytes(made), pics::fileBytes(plain)) << "mode " << mode;
        }
        // With clear and translucent parts: the frame where the picture is
        // clear, the full blend where it is opaque, half of it between.
        ASSERT_TRUE(WritePictureWithOpacity(seeThrough, semi, opacity, 0, 0, false, false));
        // The reference blends the solid colour without alpha, which is what the opaque band must
        // match.
        ASSERT_EQ(BlendPictureFile(frame, colour, 0, 0, plain, 2, false, 90, 300, opacity, true, true, true), 0);
        ASSERT_EQ(BlendPictureFile(frame, semi, 0, 0, made, 2, false, 90, 300, opacity, true, true, true,
                                   opacityAlpha(opacity)),
                  0);
        const QImage f = pics::readBack(frame), want = pics::readBack(plain), got = pics::readBack(made);
        for (int y : {0, 29})
            for (int x : {0, 29, 30, 59, 60, 89}) {
                const QRgb g = got.pixel(x, y), p = want.pixel(x, y), b = f.pixel(x, y);
                // The test treats columns below 30 as clear, from 60 on as opaque, and those
                // between as half.
                if (x < 30) {
                    EXPECT_EQ(g, b) << x;
                } else if (x >= 60) {
                    EXPECT_EQ(g, p) << x;
                } else {
                    // The half alpha comes back from a smaller number of
                    // levels at a low opacity.
                    const int tol = opacity < 10 ? 2 : 1;
                    EXPECT_NEAR(qRed(g), weighed(qRed(p), qRed(b), 128), tol) << x;
                    EXPECT_NEAR(qGreen(g), weighed(qGreen(p), qGreen(b), 128), tol) << x;
                    EXPECT_NEAR(qBlue(g), weighed(qBlue(p), qBlue(b), 128), tol) << x;
                }
            }
    }
}

TEST_F(BlendFiles, ResultCodesAndStaleOutputs)
{
    const QString back = dir + QStringLiteral("/back.bmp");
    ASSERT_TRUE(pics::filled(20, 10, QColor(100, 100, 100), QImage::Format_RGB32).save(back));
    const QString fore = dir + QStringLiteral("/fore.png");
    ASSERT_TRUE(pics::filled(5, 5, QColor(200, 200, 200)).save(fore));
    const QString out = dir + QStringLiteral("/out.bmp");
    // Puts an older file at the output before each failing call, to show that the failure removes
    // it.
    auto older = [&] { ASSERT_TRUE(pics::writeBytes(out, "an older output")); };

    older();
    // A 5 x 5 picture at x = 20 on a 20-wide background has no overlap, which gives code 3.
    EXPECT_EQ(BlendPictureFile(back, fore, 20, 0, out, 0, false, 90, 300, 100, true, true, true), 3);
    EXPECT_FALSE(QFileInfo::exists(out)) << "no overlap leaves nothing stale";
    older();
    // A foreground file that does not exist gives code 2.
    EXPECT_EQ(BlendPictureFile(back, dir + QStringLiteral("/none.png"), 0, 0, out, 0, false, 90, 300, 100,
                               true, true, true),
              2);
    EXPECT_FALSE(QFileInfo::exists(out));
    older();
    // The next write is made to fail, which gives code -1.
    pictureio::failNextWritesForTesting(1, false);
    EXPECT_EQ(BlendPictureFile(back, fore, 0, 0, out, 0, false, 90, 300, 100, true, true, true), -1);
    EXPECT_FALSE(QFileInfo::exists(out));

    // The output is the background (the preview): a failed save keeps it.
    const QByteArray original = pics::fileBytes(back);
    pictureio::failNextWritesForTesting(1, false);
    // When the output is the background file itself, a failed write leaves its bytes untouched.
    EXPECT_EQ(BlendPictureFile(back, fore, 0, 0, back, 0, false, 90, 300, 100, true, true, true), -1);
    EXPECT_EQ(pics::fileBytes(back), original);
    // And a successful one writes the blend over it.
    EXPECT_EQ(BlendPictureFile(back, fore, 2, 2, back, 0, false, 90, 300, 100, true, true, true), 0);
    const QImage blended = pics::readBack(back);
    EXPECT_EQ(blended.pixelColor(3, 3), QColor(200, 200, 200));
    EXPECT_EQ(blended.pixelColor(15, 3), QColor(100, 100, 100));
}

TEST_F(BlendFiles, ReusesTheForegroundUntilItsFileChanges)
{
    const QString back = dir + QStringLiteral("/back.bmp");
    ASSERT_TRUE(pics::filled(8, 8, QColor(0, 0, 0), QImage::Format_RGB32).save(back));
    const QString fore = dir + QStringLiteral("/For2.png");
    const QString out = dir + QStringLiteral("/o.bmp");
    // The colour repeats once and then changes twice; each output must follow the picture as the
    // file holds it at that moment.
    for (QColor c : {QColor(10, 20, 30), QColor(10, 20, 30), QColor(90, 80, 70), QColor(1, 2, 3)}) {
        ASSERT_TRUE(pics::filled(8, 8, c).save(fore));
        ASSERT_EQ(BlendPictureFile(back, fore, 0, 0, out, 0, false, 90, 300, 100, true, true, true), 0);
        EXPECT_EQ(pics::readBack(out).pixelColor(4, 4), c);
    }
}

TEST(BlendModes, FoldedTableGivesTheBytesOfThePerPixelFormula)
{
    std::vector<quint8> table(65536, 0), folded(65536);
    for (int mode : {2, 11, 20}) {
        std::fill(table.begin(), table.end(), 0);
        BuildBlendLut(table.data(), mode);
        // Opacities include 0, values above 100 and a negative one, each tried with and without
        // crop.
        for (int opacity : {0, 1, 33, 50, 99, 100, 150, -20}) {
            for (bool crop : {false, true}) {
                FoldOpacity(folded.data(), table.data(), opacity, crop);
                for (int f = 0; f < 256; ++f)
                    for (int b = 0; b < 256; ++b) {
                        // The formula as written, in floating point.
                        const int t = table[size_t(f * 256 + b)];
                        // v is (t - b) * opacity * 255 / 100 + 255 b, rounded to nearest with ties
                        // to even in the default mode. (v + v / 256 + 1) / 256 then divides by
                        // 255, e.g. v = 65025 gives 255. Results outside 0..255 become 0 when
                        // cropped and the background otherwise.
                        const double v = std::nearbyint(double((t - b) * opacity * 255) / 100.0 + 255.0 * b);
                        const long long vi = (long long)v;
                        const long long o = (vi + vi / 256 + 1) / 256;
                        const int want = (o >= 0 && o <= 255) ? int(o) : (crop ? 0 : b);
                        ASSERT_EQ(folded[size_t(f * 256 + b)], want)
                            << "mode " << mode << " opacity " << opacity << " f " << f << " b " << b;
                    }
            }
        }
    }
}

TEST(BlendModes, WeightsMoveTheBackgroundTowardTheBlend)
{
    // A 5x2 foreground at (2, 1) of a 9x4 background, one weight a pixel.
    Buffer back(9, 4, 0, 0, 0);
    Buffer fore(5, 2, 0, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            back.set(x, y, quint8(20 + 25 * x), quint8(230 - 20 * y), quint8(90 + 3 * x * y));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            fore.set(x, y, quint8(250 - 40 * x), quint8(60 + 70 * y), quint8(30 * x + 11));
    // Weight 0 keeps the background, 255 gives the plain blend, and values between check rounding.
    const int pixelWeights[2][5] = {{0, 1, 128, 254, 255}, {255, 200, 0, 77, 128}};
    // Weights follow the foreground's byte layout and stride, with the same value in all three
    // channels.
    std::vector<quint8> weights(size_t(fore.stride) * 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                weights[size_t(y) * fore.stride + 3 * x + c] = quint8(pixelWeights[y][x]);

    for (int mode : {-1, 0, 2, 8, 12, 17, 20, 21, 22}) {
        for (int opacity : {60, 100}) {
            for (bool crop : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " opacity " << opacity << " crop " << crop);
                std::vector<quint8> plain, got;
                int pw, ph, ps, w, h, s;
                ASSERT_TRUE(BlendPixels(back.bytes.data(), 9, 4, back.stride, fore.bytes.data(), 5, 2, fore.stride,
                                        plain, pw, ph, ps, 2, 1, mode, crop, opacity, true, true, true));
                ASSERT_TRUE(BlendPixels(back.bytes.data(), 9, 4, back.stride, fore.bytes.data(), 5, 2, fore.stride,
                                        got, w, h, s, 2, 1, mode, crop, opacity, true, true, true, weights.data(),
                                        fore.stride));
                ASSERT_EQ(w, pw);
                ASSERT_EQ(h, ph);
                ASSERT_EQ(s, ps);
                ASSERT_EQ(got.size(), plain.size());
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 9; ++x) {
                        const bool in = x >= 2 && x <= 6 && y >= 1 && y <= 2;
                        if (crop && !in)
                            continue;
                        const size_t at = crop ? size_t(y - 1) * s + 3 * (x - 2) : size_t(y) * s + 3 * x;
                        for (int c = 0; c < 3; ++c) {
                            const int b = back.bytes[size_t(y) * back.stride + 3 * x + c];
                            // Inside the overlap the weighted result must be weighed(plain,
                            // background, weight) for the matching foreground pixel; outside it,
                            // the background unchanged.
                            const int want = in ? weighed(plain[at + c], b, pixelWeights[y - 1][x - 2]) : b;
                            ASSERT_EQ(got[at + c], want) << x << "," << y << " channel " << c;
                        }
                    }
            }
        }
    }
}

TEST(BlendModes, WeighingRoundsToTheNearestValueEverywhere)
{
    // Every foreground value with every weight over a few backgrounds, in
    // one row long enough for the vector loop and with a tail after it.
    const int n = 65536 + 7;
    Buffer fore(n, 1, 0, 0, 0);
    std::vector<quint8> weights(size_t(fore.stride));
    for (int k = 0; k < n; ++k) {
        const quint8 f = quint8(k >> 8), wt = quint8(k);
        fore.set(k, 0, f, f, f);
        weights[3 * size_t(k)] = weights[3 * size_t(k) + 1] = weights[3 * size_t(k) + 2] = wt;
    }
    for (int b : {0, 1, 100, 127, 128, 254, 255}) {
        Buffer back(n, 1, quint8(b), quint8(b), quint8(b));
        std::vector<quint8> out;
        int w, h, s;
        // Mode 0 at opacity 100 makes the blend the foreground itself, so the output is the
        // foreground weighed against b.
        ASSERT_TRUE(BlendPixels(back.bytes.data(), n, 1, back.stride, fore.bytes.data(), n, 1, fore.stride, out, w,
                                h, s, 0, 0, 0, false, 100, true, true, true, weights.data(), fore.stride));
        for (int k = 0; k < n; ++k) {
            const double exact = ((k >> 8 & 255) * (k & 255) + b * (255 - (k & 255))) / 255.0;
            // floor(x + 0.5) rounds to nearest with halves up, the same rounding weighed uses.
            ASSERT_EQ(out[3 * size_t(k)], int(std::floor(exact + 0.5))) << "b " << b << " k " << k;
            ASSERT_EQ(out[3 * size_t(k) + 2], out[3 * size_t(k)]);
        }
    }
}

TEST(BlendModes, WeightsOfAPictureComeFromItsAlpha)
{
    const int alphas[4] = {0, 77, 153, 255};
    auto picture = [&](QImage::Format format) {
        QImage img(4, 1, format);
        if (format == QImage::Format_Indexed8)
            img.setColorTable({qRgba(10, 20, 30, alphas[0]), qRgba(10, 20, 30, alphas[1]),
                               qRgba(10, 20, 30, alphas[2]), qRgba(10, 20, 30, alphas[3])});
        for (int x = 0; x < 4; ++x) {
            if (format == QImage::Format_Indexed8)
                img.setPixel(x, 0, uint(x));
            else
                img.setPixelColor(x, 0, QColor(10, 20, 30, alphas[x]));
        }
        return img;
    };
    struct Case
    {
        QImage::Format format;
        int opaqueAlpha;
        std::vector<int> want; // per pixel; empty: no weights
    };
    // Weights are the alpha when opaque pixels hold 255. With opaque alpha 153 they scale by 255 /
    // 153 and cap at 255: 77 gives 128, while 153 and 255 both give 255. An opaque alpha of 0
    // gives no weights.
    const Case cases[] = {
        {QImage::Format_ARGB32, 255, {0, 77, 153, 255}},
        {QImage::Format_ARGB32_Premultiplied, 255, {0, 77, 153, 255}},
        {QImage::Format_RGBA64, 255, {0, 77, 153, 255}},
        {QImage::Format_Indexed8, 255, {0, 77, 153, 255}},
        // A picture the opacity step made at 60: its opaque pixels hold 153.
        {QImage::Format_ARGB32, 153, {0, 128, 255, 255}},
        {QImage::Format_ARGB32, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.opaqueAlpha);
        // Three bytes a pixel, the weight repeated for each channel.
        const std::vector<quint8> got = blendWeights(picture(c.format), c.opaqueAlpha);
        ASSERT_EQ(got.size(), 3 * c.want.size());
        for (size_t k = 0; k < c.want.size(); ++k)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(got[3 * k + ch], c.want[k]) << k;
    }
    // Pictures with nothing to see through bring no weights.
    EXPECT_TRUE(blendWeights(pics::filled(3, 3, QColor(1, 2, 3))).empty());
    // The same holds for a picture with no alpha channel, and for one whose every pixel holds the
    // given opaque alpha of 153.
    EXPECT_TRUE(blendWeights(pics::filled(3, 3, QColor(1, 2, 3), QImage::Format_RGB32)).empty());
    EXPECT_TRUE(blendWeights(pics::filled(3, 3, QColor(1, 2, 3, 153)), 153).empty());
    EXPECT_TRUE(blendWeights(QImage()).empty());
}

TEST_F(BlendFiles, AWorkerHoldsOneGenerationOfALargePicture)
{
    // A picture laid at its own size (neither kept in proportion nor made
    // to cover) can be a whole photo: too large for the reader to keep, it
    // is decoded again for every frame. Every slot's worker blends one; its
    // 24-bit copy and weights of the frame before must be gone before the
    // next frame's are made, or each slot holds the picture twice over.
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
    const int w = 5000, h = 4000;
    // Alpha changes across x in steps of 16, so the picture has translucent parts and brings
    // weights.
    QImage big(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(x & 0xFF, y & 0xFF, 90, (x / 16) & 0xFF);
    }
    const QString fore = dir + QStringLiteral("/For2.png");
    ASSERT_TRUE(big.save(fore, "PNG", 0));
    // The image is freed before measuring, so the peak counts only what the blends hold.
    big = QImage();
    const QString frame = toolFrame(QStringLiteral("64x48"));
    const QString out = dir + QStringLiteral("/blended.bmp");
    const memorypeaks::Peaks p = memorypeaks::of([&] {
        for (int k = 0; k < 3; ++k)
            if (BlendPictureFile(frame, fore, 0, 0, out, 2, false, 90, 300, 40, true, true, true, 200) != 0)
                return false;
        return true;
    });
    ASSERT_TRUE(p.result);
    // The decoded picture (4 bytes a pixel), its 24-bit copy and its
    // weights (3 each), once, with the file's bytes, and room for the
    // conversions' passing buffers: less than the 3 bytes a pixel (57 MB)
    // of a second copy held beside them.
    const long oneGenerationKb = long(w) * h * (4 + 3 + 3) / 1024 + long(QFileInfo(fore).size() / 1024);
    std::cout << "[ memory   ] three frames with a 5000 x 4000 picture: peak resident +" << p.residentKb / 1024
              << " MB (one generation and the file " << oneGenerationKb / 1024 << " MB)\n";
    // The allowance above one generation is 2 bytes a pixel, about 38 MB, below the 57 MB a second
    // 24-bit copy would take.
    EXPECT_LT(p.residentKb, oneGenerationKb + long(w) * h * 2 / 1024);
}
