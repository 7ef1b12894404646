// The composer's commands run through the real tool on small generated
// clips: what the output looks and sounds like.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <cmath>

#include "batch/pair_commands.h"
#include "platform/tokenizer.h"
#include "toolrun/media_probe.h"
#include "support/media_fixtures.h"

using namespace batch;

namespace {

// Paths of the media the tests share, all placed in one fresh "render" directory.
struct Clips
{
    QString dir, bg, fg, fgSilent, fgKey, still;
};

const Clips &clips()
{
    // A function-local static is built only on its first call, so the clips are generated once per
    // test run. Later tests reuse them and write their outputs beside them under distinct names.
    static Clips c = [] {
        Clips k;
        k.dir = fixtures::freshDir(QStringLiteral("render"));
        k.bg = k.dir + QStringLiteral("/bg.mp4");
        k.fg = k.dir + QStringLiteral("/fg.mp4");
        k.fgSilent = k.dir + QStringLiteral("/fgs.mp4");
        k.fgKey = k.dir + QStringLiteral("/fgk.mp4");
        k.still = k.dir + QStringLiteral("/still.png");
        // The last argument is the tone each clip carries. The foreground's 880 is what the tests
        // expect toneHz to find; the background's 220 is not.
        fixtures::makeClip(k.bg, 640, 360, 2, QStringLiteral("blue"), 220);
        fixtures::makeClip(k.fg, 320, 240, 2, QStringLiteral("red"), 880);
        // The same as fg but with tone 0; it is used where the composer is told that the
        // foreground has no sound.
        fixtures::makeClip(k.fgSilent, 320, 240, 2, QStringLiteral("red"), 0);
        // Green with a red box in the middle, with sound.
        fixtures::makeKeyedClip(k.fgKey, 880);
        fixtures::makePicture(k.still, 640, 360, QColor(0, 0, 255));
        return k;
    }();
    return c;
}

// Runs a command text as the program does: split into arguments, no shell.
bool runText(const QString &text)
{
    // Merged channels make readAll return ffmpeg's log together with its error output, so a
    // failure can show the last 1500 characters.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // No shell runs here. Quotes in the text are handled only by splitCommandText, as in the
    // program itself.
    p.start(QStringLiteral("ffmpeg"), splitCommandText(text));
    if (!p.waitForStarted(10000))
        return false;
    // The wait's own result is not checked; success is judged only by the exit status and code
    // below.
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    if (p.exitCode() != 0)
        ADD_FAILURE() << out.right(1500).toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The default tolerance is 40 because encoded video shifts colours a little.
bool near(const QColor &c, int r, int g, int b, int tol = 40)
{
    return fixtures::nearColor(c, QColor(r, g, b), tol);
}

OverlayInputs plainInputs(const QString &out, const QString &fg)
{
    OverlayInputs in;
    in.backPath = clips().bg;
    in.forePath = fg;
    in.outPath = out;
    // Bottom-right corner of a half-width overlay: 320x240 at (320, 120).
    const OverlaySize s = overlaySize(640, 320, 240, 0.5);
    in.width = s.width;
    in.height = s.height;
    in.x = 640 - s.width;
    in.y = 360 - s.height;
    // The duration text "2" matches the two-second foreground clip, which is why the tests expect
    // outputs of about 2.0 s.
    in.foreDurationText = QStringLiteral("2");
    // The tests build opacity with opacityPiece. The blend test later uses level 5, which the test
    // expects to give an even mix.
    in.opacity = opacityPiece(0, false, 1);
    return in;
}

// An empty first argument goes to the prefix. The ultrafast preset only keeps the test encodes
// short.
QString encode(const OverlayInputs &in)
{
    return overlayEncodePrefix(QString(), in.foreDurationText) + overlayCommand(in) +
           QStringLiteral(" -preset ultrafast");
}

} // namespace

TEST(PairRender, PlainOverlayShowsForegroundAndItsSound)
{
    const QString out = clips().dir + QStringLiteral("/plain.mp4");
    const OverlayInputs in = plainInputs(out, clips().fg);
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_EQ(fixtures::probeWidth(out), 640);
    EXPECT_EQ(fixtures::probeHeight(out), 360);
    EXPECT_NEAR(fixtures::probeDuration(out), 2.0, 0.25);
    // The centre of the overlay is (320 + 160, 120 + 120) = (480, 240). The point (100, 100) lies
    // left of x = 320, so it shows only background.
    const QColor inside = fixtures::framePixel(out, 1.0, in.x + 160, in.y + 120);
    const QColor outside = fixtures::framePixel(out, 1.0, 100, 100);
    EXPECT_TRUE(near(inside, 255, 0, 0)) << fixtures::colorText(inside);
    EXPECT_TRUE(near(outside, 0, 0, 255)) << fixtures::colorText(outside);
    // The overlay is the size the options give: its left edge is at x.
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.0, in.x + 4, in.y + 4), 255, 0, 0));
    // This point is at (316, 124). Together with the check above, it places the overlay's left
    // edge within 8 px of x.
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.0, in.x - 4, in.y + 4), 0, 0, 255));
    ASSERT_TRUE(fixtures::hasAudio(out));
    // 880 Hz comes from the foreground; the background's 220 Hz tone must not be the one heard.
    EXPECT_NEAR(fixtures::toneHz(out), 880, 40);
}

TEST(PairRender, OpacityBlendsForegroundOverBackground)
{
    const QString out = clips().dir + QStringLiteral("/opacity.mp4");
    OverlayInputs in = plainInputs(out, clips().fg);
    // At half opacity, red over blue gives about 0.5 × 255 ≈ 128 in both the red and blue channels
    // and 0 in green.
    in.opacity = opacityPiece(5, false, opacityAlpha(5, false, 0));
    ASSERT_TRUE(runText(encode(in)));
    const QColor mixed = fixtures::framePixel(out, 1.0, in.x + 160, in.y + 120);
    EXPECT_TRUE(near(mixed, 128, 0, 128, 45)) << fixtures::colorText(mixed);
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.0, 100, 100), 0, 0, 255));
}

TEST(PairRender, SilentForegroundGivesSilentOutput)
{
    const QString out = clips().dir + QStringLiteral("/silent.mp4");
    OverlayInputs in = plainInputs(out, clips().fgSilent);
    // With this flag off, the command must not ask for the foreground's sound, and the output has
    // no audio stream.
    in.foreHasAudio = false;
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_NEAR(fixtures::probeDuration(out), 2.0, 0.25);
    EXPECT_FALSE(fixtures::hasAudio(out));

    // The chroma-key form too.
    const QString out2 = clips().dir + QStringLiteral("/silent-key.mp4");
    in.outPath = out2;
    // The same inputs are reused with keying on, and the duration check is looser here.
    in.chromaKey = true;
    in.keyColour = QStringLiteral("green");
    in.similarity = keySimilarityText(20);
    in.blend = keyBlendText(0);
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_GT(fixtures::probeDuration(out2), 1.5);
    EXPECT_FALSE(fixtures::hasAudio(out2));
}

TEST(PairRender, ChromaKeyKeepsRedAndReplacesGreen)
{
    // The same green is given two ways: by name and by bytes. keyColourFromBytes takes blue,
    // green, red (see the key-frame test), and 0, 255, 0 is green in either order.
    for (const QString &key : {namedKeyColour(QStringLiteral("绿色")), keyColourFromBytes(0, 255, 0)}) {
        // The key text goes into the file name, so each pass writes its own output.
        const QString out = clips().dir + QStringLiteral("/key-%1.mp4").arg(key);
        OverlayInputs in = plainInputs(out, clips().fgKey);
        in.chromaKey = true;
        in.keyColour = key;
        in.similarity = keySimilarityText(20);
        in.blend = keyBlendText(0);
        ASSERT_TRUE(runText(encode(in)));
        // The red box sits at (100..220, 80..160) of the foreground.
        const QColor box = fixtures::framePixel(out, 1.0, in.x + 160, in.y + 120);
        // Foreground point (30, 30) lies outside the red box, in the green area. Once keyed out,
        // the blue background must show through there.
        const QColor keyed = fixtures::framePixel(out, 1.0, in.x + 30, in.y + 30);
        EXPECT_TRUE(near(box, 255, 0, 0)) << key.toStdString() << fixtures::colorText(box);
        EXPECT_TRUE(near(keyed, 0, 0, 255)) << key.toStdString() << fixtures::colorText(keyed);
        // The keyed form keeps the foreground's sound too.
        EXPECT_NEAR(fixtures::toneHz(out), 880, 40);
    }
}

TEST(PairRender, KeyFrameGivesAutomaticKeyColour)
{
    const QString work = fixtures::freshDir(QStringLiteral("keyframe"));
    // The command writes one frame of the keyed clip to the work directory under kColorJpg.
    ASSERT_TRUE(runText(keyFrameCommand(clips().fgKey, work)));
    QImage frame(workFile(work, kColorJpg));
    ASSERT_FALSE(frame.isNull());
    // Pixel (1, 1) is near the corner, in the clip's green area.
    const QColor c = frame.pixelColor(1, 1);
    // QColor gives the channels, which are passed in blue, green, red order as keyColourFromBytes
    // expects.
    const QString key = keyColourFromBytes(c.blue(), c.green(), c.red());
    EXPECT_TRUE(key.startsWith(QStringLiteral("0x")));
    EXPECT_TRUE(near(c, 0, 255, 0)) << fixtures::colorText(c);
}

TEST(PairRender, StillBackgroundIsLooped)
{
    const QString out = clips().dir + QStringLiteral("/still.mp4");
    OverlayInputs in = plainInputs(out, clips().fg);
    in.backPath = clips().still;
    // A still picture has no length of its own; with the loop on, the output still runs the
    // foreground's 2 s.
    in.stillLoop = true;
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_NEAR(fixtures::probeDuration(out), 2.0, 0.25);
    // Checking at 1.5 s shows that the background is still drawn late in the clip.
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.5, 100, 100), 0, 0, 255));
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.5, in.x + 160, in.y + 120), 255, 0, 0));
}

TEST(PairRender, MovingOverlayRuns)
{
    const QString out = clips().dir + QStringLiteral("/moving.mp4");
    OverlayInputs in = plainInputs(out, clips().fg);
    in.moving = true;
    in.period = movementPeriod(20);
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_NEAR(fixtures::probeDuration(out), 2.0, 0.25);
    // At the first frame the overlay is at the top-left corner.
    EXPECT_TRUE(near(fixtures::framePixel(out, 0, 20, 20), 255, 0, 0));
}

TEST(PairRender, BackgroundTrimAndCoverAttach)
{
    const QString work = fixtures::freshDir(QStringLiteral("trim"));
    // The background is cut to 1.5 s with a blur applied, and the result is written as kSizeBMp4
    // in the work directory.
    ASSERT_TRUE(runText(backgroundTrimCommand(clips().bg, QStringLiteral("1.5"),
                                              blurFilter(QStringLiteral("20"), false, 0, 0), work) +
                        QStringLiteral(" -preset ultrafast")));
    EXPECT_NEAR(fixtures::probeDuration(workFile(work, kSizeBMp4)), 1.5, 0.2);

    const QString out = clips().dir + QStringLiteral("/cover.mp4");
    ASSERT_TRUE(runText(encode(plainInputs(out, clips().fg))));
    // A frame of the foreground, taken at the time coverStartTime gives, is written as kCoverPng.
    // The test only checks that the file is not empty.
    ASSERT_TRUE(runText(coverFrameCommand(coverStartTime(2, 0.5), clips().fg, false, 320, 240, 640, 360, work)));
    ASSERT_GT(QFileInfo(workFile(work, kCoverPng)).size(), 0);
    const QString target = workFile(work, kCoverAttachMp4);
    // The picture is attached to the finished overlay; the duration must stay about 2 s.
    ASSERT_TRUE(runText(coverAttachCommand(QString(), out, workFile(work, kCoverPng), target)));
    EXPECT_TRUE(fixtures::hasAttachedPicture(target));
    EXPECT_NEAR(fixtures::probeDuration(target), 2.0, 0.25);
}

TEST(PairRender, StillBackgroundWithoutLoopLastsTheForeground)
{
    // A still background that is not blurred comes without the loop; the
    // overlay still lasts as long as the foreground.
    const QString out = clips().dir + QStringLiteral("/still-noloop.mp4");
    OverlayInputs in = plainInputs(out, clips().fg);
    in.backPath = clips().still;
    // stillLoop keeps its default here, unlike in StillBackgroundIsLooped.
    ASSERT_TRUE(runText(encode(in)));
    EXPECT_NEAR(fixtures::probeDuration(out), 2.0, 0.25);
    EXPECT_TRUE(near(fixtures::framePixel(out, 1.5, 100, 100), 0, 0, 255));
}

TEST(PairRender, ColourPrePassWritesAPlayableForeground)
{
    const QString work = fixtures::freshDir(QStringLiteral("colour"));
    ColourOptions o;
    // The chained assignment turns on every colour option at once.
    o.adjust = o.contrast = o.saturation = o.sharpen = o.balance = o.dark = o.mean = o.bright = true;
    o.contrastText = QStringLiteral("1.5");
    o.saturationText = QStringLiteral("2");
    o.darkValue = 6;
    o.meanValue = 5;
    o.brightValue = 6;
    // The foreground's audio formats are passed in, and the test expects kColorMp4 to keep its
    // sound.
    ASSERT_TRUE(runText(colourPrePassCommand(clips().fg, colourPieces(o, false, 0), work,
                                             probeMedia(clips().fg).audioFormats)));
    const QString colour = workFile(work, kColorMp4);
    EXPECT_NEAR(fixtures::probeDuration(colour), 2.0, 0.25);
    EXPECT_TRUE(fixtures::hasAudio(colour));
}
