// Job mode 6 through the window with the real tool: mosaics and joins of
// generated clips, checked on the output files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>

#include "composition/tiling_window.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"

namespace {

using fixtures::Clip;

Clip clip(const QString &name, int w, int h, double s, const QString &lavfi, QColor colour, int tone, int fps = 25)
{
    return fixtures::sharedClip(name, w, h, s, lavfi, colour, tone, fps);
}

const Clip &red() { static Clip c = clip("red", 640, 360, 2, "red", QColor(255, 0, 0), 500); return c; }
const Clip &green() { static Clip c = clip("green", 320, 240, 3, "0x00C000", QColor(0, 192, 0), 0); return c; }
const Clip &blue() { static Clip c = clip("blue", 640, 480, 4, "blue", QColor(0, 0, 255), 700); return c; }

bool near(const QColor &c, const QColor &want)
{
    return fixtures::nearColor(c, want, 50);
}

class TilingVideos : public TilingWindow
{
protected:
    void SetUp() override
    {
        TilingWindow::SetUp();
        mode(6);
        w->ChOrder->setChecked(true);
        sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    }
    void addClip(const Clip &c) { add(c.path, c.w, c.h, c.seconds); }
    void expectColour(const QString &o, double t, int x, int y, const QColor &want)
    {
        const QColor got = fixtures::framePixel(o, t, x, y);
        EXPECT_TRUE(near(got, want)) << "at " << x << "," << y << ": " << fixtures::colorText(got);
    }
};

} // namespace

TEST_F(TilingVideos, MosaicTakesTheShortestLengthAndTheFirstSound)
{
    tiles(1, 3);
    for (const Clip *c : {&red(), &green(), &blue()})
        addClip(*c);
    pick(w->CmbLen, 2);
    w->ChCenter->setChecked(false);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 1600);
    EXPECT_EQ(fixtures::probeHeight(o), 480);
    // Every input is cut to the shortest: not the longest source's 4 s.
    EXPECT_NEAR(fixtures::probeDuration(o), 2, 0.3);
    ASSERT_TRUE(fixtures::hasAudio(o));
    EXPECT_NEAR(fixtures::toneHz(o), 500, 40);
    expectColour(o, 1, 320, 180, red().colour);
    expectColour(o, 1, 800, 120, green().colour);
    expectColour(o, 1, 1280, 240, blue().colour);
    expectColour(o, 1, 800, 400, Qt::black);
    EXPECT_EQ(w->BatchOutputCount, 1);
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).contains(QStringLiteral("OK！")));
}

TEST_F(TilingVideos, CentredMosaicOfTheLongestLength)
{
    tiles(1, 3);
    for (const Clip *c : {&red(), &green(), &blue()})
        addClip(*c);
    pick(w->CmbLen, 3);
    w->ChCenter->setChecked(true);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o));
    EXPECT_EQ(fixtures::probeWidth(o), 1600);
    EXPECT_EQ(fixtures::probeHeight(o), 480);
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 4, 0.3);
    // The sound is the first source's own.
    EXPECT_NEAR(fixtures::probeAudioDuration(o), 2, 0.3);
    // Red 640 x 360 in the middle of the 480 high row: 60 to 420.
    expectColour(o, 1, 320, 240, red().colour);
    expectColour(o, 1, 320, 30, Qt::black);
    expectColour(o, 1, 320, 450, Qt::black);
    // Green 320 x 240: 120 to 360.
    expectColour(o, 1, 800, 240, green().colour);
    expectColour(o, 1, 800, 60, Qt::black);
    expectColour(o, 1, 1280, 240, blue().colour);
}

TEST_F(TilingVideos, SilentFirstSourceGivesASilentMosaicAndOnlyOneWithoutBatch)
{
    tiles(1, 3);
    for (const Clip *c : {&green(), &red(), &blue(), &red(), &green(), &blue()})
        addClip(*c);
    pick(w->CmbLen, 2);
    // In list order six files make two outputs; without "批量" only the first.
    w->ChBat->setChecked(false);
    w->CmdDo_Click();
    EXPECT_EQ(w->TCouple->text(), QStringLiteral("2"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("mix(00001).mp4")});
    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o));
    EXPECT_FALSE(fixtures::hasAudio(o));
    expectColour(o, 1, 160, 120, green().colour);
}

TEST_F(TilingVideos, OddSizesGiveAnEvenCanvasWithNothingCut)
{
    const QString odd = fixtures::clipFolder() + QStringLiteral("/odd.mp4");
    ASSERT_TRUE(fixtures::makeOddSizedClip(odd, 321, 241, 1, QStringLiteral("red"), 500));
    const Clip &g = green();
    tiles(1, 2);
    add(odd, 321, 241, 1);
    addClip(g);
    pick(w->CmbLen, 2);
    w->CmdDo_Click();
    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o));
    EXPECT_EQ(fixtures::probeWidth(o), 642);
    EXPECT_EQ(fixtures::probeHeight(o), 242);
    expectColour(o, 0.5, 310, 230, QColor(255, 0, 0));
    expectColour(o, 0.5, 630, 120, g.colour);
}

TEST_F(TilingVideos, TooFewFilesWithoutReuseAreRefusedEvenRightAfterAdding)
{
    // Files just added (NoUp) keep only the preview quiet: the batch is
    // refused before it starts instead of ending with nothing made.
    w->ChOrder->setChecked(false);
    w->ChSame->setChecked(false);
    w->NoUp = true;
    tiles(1, 4);
    for (const Clip *c : {&red(), &green(), &blue()})
        addClip(*c);
    w->TCouple->setText(QStringLiteral("2"));
    w->CmdDo_Click();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(w->BatchOutputCount, 0);
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_TRUE(sui.ui.messages[0].text.startsWith(QStringLiteral("文件列表过少，无法生成足够多的不可复用的样本！")));
    EXPECT_TRUE(w->ChSame->isChecked());
    EXPECT_FALSE(w->CmdStop->isVisible());
}

TEST_F(TilingVideos, JoinPadsEveryPieceAndKeepsSilenceInStep)
{
    const Clip a = clip("ja", 320, 240, 2, "red", QColor(255, 0, 0), 500);
    const Clip b = clip("jb", 320, 240, 1, "0x00C000", QColor(0, 192, 0), 0, 30);
    const Clip c = clip("jc", 800, 600, 2, "blue", QColor(0, 0, 255), 900);
    tiles(1, 3);
    for (const Clip *x : {&a, &b, &c})
        addClip(*x);
    w->ChConcat->setChecked(true);
    outputSize(QStringLiteral("320x240"));
    // Every piece cut to the shortest source: 1 s each.
    pick(w->CmbLen, 2);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 320);
    EXPECT_EQ(fixtures::probeHeight(o), 240);
    EXPECT_NEAR(fixtures::probeDuration(o), 3, 0.3);
    expectColour(o, 0.5, 160, 120, a.colour);
    expectColour(o, 1.5, 160, 120, b.colour);
    expectColour(o, 2.5, 160, 120, c.colour);
    EXPECT_NEAR(fixtures::toneHz(o, 0.2, 0.6), 500, 40);
    EXPECT_LT(fixtures::soundLevel(o, 1.2, 0.6), 50);
    // The last piece's sound plays with its own picture.
    EXPECT_NEAR(fixtures::toneHz(o, 2.2, 0.6), 900, 60);
    EXPECT_GT(fixtures::soundLevel(o, 2.2, 0.6), 1000);
}

TEST_F(TilingVideos, JoinKeepsEveryPiecesSoundWithItsPictures)
{
    // Sound that ends halfway through the pictures, sound as long as them,
    // and sound that goes on after them: a reader that takes the joined
    // samples one after another (a re-encode, a sound editor) must hear
    // each piece's tone with that piece's pictures.
    const QString shortSound = fixtures::clipFolder() + QStringLiteral("/short-sound.mp4");
    const QString longSound = fixtures::clipFolder() + QStringLiteral("/long-sound.mp4");
    ASSERT_TRUE(fixtures::makeClipWithSoundLength(shortSound, 320, 240, 3, QStringLiteral("red"), 500, 1.5));
    ASSERT_TRUE(fixtures::makeClipWithSoundLength(longSound, 320, 240, 2, QStringLiteral("blue"), 1200, 3));
    const Clip full = clip("full-sound", 320, 240, 3, "0x00C000", QColor(0, 192, 0), 800);
    tiles(1, 3);
    add(shortSound, 320, 240, 3);
    addClip(full);
    add(longSound, 320, 240, 3);
    w->ChConcat->setChecked(true);
    outputSize(QStringLiteral("320x240"));
    pick(w->CmbLen, 3); // the longest: nothing is cut by the length choice
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    const double pictures = fixtures::probeVideoDuration(o);
    EXPECT_NEAR(pictures, 8, 0.05);
    const QByteArray sound = fixtures::sequentialSound(o);
    EXPECT_NEAR(fixtures::sampleSeconds(sound), pictures, 0.04);
    struct Stretch
    {
        double from, seconds, tone; // tone 0: silence
    };
    const Stretch stretches[] = {
        {0.1, 1.3, 500},  {1.6, 1.3, 0}, // piece 1: its sound, then silence
        {3.03, 0.5, 800}, {5.4, 0.55, 800}, // piece 2 from its first picture
        {6.03, 0.5, 1200}, {7.4, 0.55, 1200}, // piece 3, cut with its pictures
    };
    for (const Stretch &st : stretches) {
        SCOPED_TRACE(st.from);
        if (st.tone == 0) {
            EXPECT_LT(fixtures::sampleLevel(sound, st.from, st.seconds), 50);
        } else {
            EXPECT_GT(fixtures::sampleLevel(sound, st.from, st.seconds), 1000);
            EXPECT_NEAR(fixtures::sampleToneHz(sound, st.from, st.seconds), st.tone, st.tone * 0.05);
        }
    }
    expectColour(o, 2.9, 160, 120, QColor(255, 0, 0));
    expectColour(o, 3.1, 160, 120, full.colour);
    expectColour(o, 6.1, 160, 120, QColor(0, 0, 255));
}

TEST_F(TilingVideos, StopLeavesNoRowInProgress)
{
    // Stopped while the monitor shows a piece's progress on that piece's
    // own row (or the mosaic's on row 1): the output fails and no row is
    // left reading as if its step were still running.
    struct Case
    {
        bool join;
        QString stage; // the step the stop comes in
    };
    const Case cases[] = {
        {true, QStringLiteral("视频串联预处理中3/4...")},
        {false, QStringLiteral("视频多路拼合中...")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.join ? "join" : "mosaic");
        w->MSFF->clearRows();
        tiles(1, 4);
        for (const Clip *x : {&red(), &green(), &blue(), &red()})
            addClip(*x);
        w->ChConcat->setChecked(c.join);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 3);
        sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel}; // stop: OK; finish: do not open
        const bool stopped = winsetup::actOnceDuring(
            [&] { w->CmdDo_Click(); },
            [&] { return w->JobStatusText == c.stage && procs::isRunning(QStringLiteral("RorIredi.exe")); },
            [&] {
                w->Timer1_Timer(); // the monitor's tick: the step's progress on its row
                w->CmdStop_Click();
            });
        ASSERT_TRUE(stopped);
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")));
        EXPECT_TRUE(w->MSFF->textMatrix(1, 6).endsWith(QStringLiteral("；用户终止")))
            << w->MSFF->textMatrix(1, 6).toStdString();
        for (int r = 1; r < w->MSFF->rows(); ++r)
            EXPECT_FALSE(w->MSFF->textMatrix(r, 6).contains(QStringLiteral("...")))
                << r << ": " << w->MSFF->textMatrix(r, 6).toStdString();
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

TEST_F(TilingVideos, UnreadableSourceFailsTheOutputAndLeavesNoFile)
{
    const QString junk = fixtures::clipFolder() + QStringLiteral("/junk.mp4");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();
    for (const bool join : {false, true}) {
        SCOPED_TRACE(join ? "join" : "mosaic");
        w->MSFF->clearRows();
        tiles(1, 2);
        addClip(red());
        add(junk, 320, 240, 2);
        w->ChConcat->setChecked(join);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 2);
        w->CmdDo_Click();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(w->BatchOutputCount, 0);
        EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")))
            << w->MSFF->textMatrix(1, 6).toStdString();
        // The source that could not be taken says so on its own row: the
        // join knows which piece it could not make, the mosaic asks the
        // probe which of its sources holds no picture.
        if (join)
            EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("失败；")))
                << w->MSFF->textMatrix(2, 6).toStdString();
        else
            EXPECT_EQ(w->MSFF->textMatrix(2, 6).toStdString(), "失败；无法读取视频");
    }
}

TEST_F(TilingVideos, OutputNameTooLongIsRefusedBeforeTheRun)
{
    tiles(1, 2);
    addClip(red());
    addClip(green());
    w->TCoupleName->setText(QString(300, u'n'));
    w->CmdDo_Click();
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_TRUE(sui.ui.messages[0].text.startsWith(QStringLiteral("文件名过长：")));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(w->CmdDo->isEnabled());
}

TEST_F(TilingVideos, JoinKeepsTheProportionsOfAnUprightPhoneClip)
{
    // A phone clip stored 640 x 360 and shown upright (360 x 640) with a
    // white 100 x 100 square, joined into a 320 x 240 video: the piece is
    // scaled down whole, the square stays square.
    const QString plain = fixtures::clipFolder() + QStringLiteral("/square-plain.mp4");
    const QString phone = fixtures::clipFolder() + QStringLiteral("/square-phone.mp4");
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("color=c=blue:s=640x360:r=25:d=1,"
                                                    "drawbox=x=270:y=130:w=100:h=100:color=white:t=fill"),
                                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                     QStringLiteral("yuv420p"), plain}));
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), phone}));
    tiles(1, 2);
    add(phone, 360, 640, 1);
    addClip(red());
    w->ChConcat->setChecked(true);
    outputSize(QStringLiteral("320x240"));
    pick(w->CmbLen, 1); // every piece as long as the first
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 320);
    EXPECT_EQ(fixtures::probeHeight(o), 240);
    const QImage frame = fixtures::frameImage(o, 0.5);
    ASSERT_FALSE(frame.isNull());
    const QRect square = fixtures::colourBox(frame, Qt::white, 60);
    ASSERT_FALSE(square.isEmpty());
    EXPECT_NEAR(square.width(), square.height(), 3) << square.width() << "x" << square.height();
    // The square in the middle of the frame, the clip upright between
    // black bars at its sides.
    EXPECT_NEAR(square.center().x(), 160, 3);
    EXPECT_NEAR(square.center().y(), 120, 3);
    expectColour(o, 0.5, 160, 20, QColor(0, 0, 255));
    expectColour(o, 0.5, 20, 120, Qt::black);
    expectColour(o, 1.5, 160, 120, red().colour);
}

TEST_F(TilingVideos, AFailedHardwareDecodeIsMadeAgainInSoftware)
{
    // A stored acceleration result, and a first source the hardware decoder
    // cannot read (MPEG-4 part 2, as older cameras write; or a machine
    // whose graphics card is gone): mosaic and join are made in software.
    const QString odd = fixtures::clipFolder() + QStringLiteral("/odd-mpeg4.mp4");
    ASSERT_TRUE(fixtures::makeOddSizedClip(odd, 321, 241, 1, QStringLiteral("red"), 500));
    for (const bool join : {false, true}) {
        SCOPED_TRACE(join ? "join" : "mosaic");
        QFile::remove(output(1, QStringLiteral("mp4")));
        w->MSFF->clearRows();
        w->HwAccelProbed = true;
        w->HwAccelIndex = 1;
        {
            const QSignalBlocker a(w->ChSpeed), b(w->CmbSpeed);
            w->ChSpeed->setChecked(true);
            w->CmbSpeed->setCurrentIndex(1);
        }
        tiles(1, 2);
        add(odd, 321, 241, 1);
        addClip(green());
        pick(w->CmbLen, 2);
        w->ChConcat->setChecked(join);
        outputSize(QStringLiteral("320x240"));
        QStringList panels;
        const auto conn = QObject::connect(w->Stb, &PanelStatusBar::panelTextSet, [&](int panel, const QString &text) {
            if (panel == 5)
                panels << text;
        });
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        QObject::disconnect(conn);

        const QString o = output(1, QStringLiteral("mp4"));
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_EQ(panels.count(QStringLiteral("硬件加速失败，已改用软件编码")), 1);
        EXPECT_EQ(fixtures::probeWidth(o), join ? 320 : 642);
        EXPECT_EQ(fixtures::probeHeight(o), join ? 240 : 242);
        expectColour(o, 0.5, 160, 120, QColor(255, 0, 0));
        EXPECT_EQ(w->BatchOutputCount, 1);
        EXPECT_FALSE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败")));
    }
}

namespace {

// A 320x240 clip of one colour whose sound is of one kind: `codec` in the
// container of `ext` (no codec: no sound at all).
struct SoundKind
{
    const char *name, *ext, *codec;
    const char *lavfiColour;
    QColor colour;
    int tone;
};

QString soundKindClip(const SoundKind &k, double seconds)
{
    const QString path = fixtures::clipFolder() + QStringLiteral("/kind-") + QString::fromLatin1(k.name) + u'.' +
                         QString::fromLatin1(k.ext);
    if (QFileInfo::exists(path))
        return path;
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=320x240:r=25:d=%2").arg(QString::fromLatin1(k.lavfiColour)).arg(seconds)};
    if (k.tone > 0)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(k.tone).arg(seconds);
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
      << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (k.tone > 0)
        a << QStringLiteral("-c:a") << QString::fromLatin1(k.codec) << QStringLiteral("-shortest");
    a << path;
    return fixtures::runFfmpeg(a) ? path : QString();
}

} // namespace

TEST_F(TilingVideos, JoinKeepsTheSoundOfEveryKindOfPiece)
{
    // The join reads every piece with the first piece's sound set-up: a
    // piece whose sound was made differently (another depth, rate or
    // layout) lost its sound, and a join the tool ended with an error was
    // still taken. Each kind of sound a user's clips carry comes first
    // once, followed by two other kinds.
    const SoundKind kinds[] = {
        {"aac", "mp4", "aac", "red", QColor(255, 0, 0), 400},
        {"pcm16", "mov", "pcm_s16le", "0x00C000", QColor(0, 192, 0), 600},
        {"pcm24", "mov", "pcm_s24le", "blue", QColor(0, 0, 255), 800},
        {"flac", "mkv", "flac", "yellow", QColor(255, 255, 0), 1000},
        {"mp3", "mkv", "libmp3lame", "magenta", QColor(255, 0, 255), 1200},
        {"float", "mov", "pcm_f32le", "cyan", QColor(0, 255, 255), 1500},
        {"silent", "mp4", "", "white", QColor(255, 255, 255), 0},
    };
    constexpr int kKinds = int(std::size(kinds));
    constexpr double kPiece = 1.2; // seconds: 30 frames of the join
    QStringList paths;
    for (const SoundKind &k : kinds) {
        paths << soundKindClip(k, kPiece);
        ASSERT_FALSE(paths.last().isEmpty()) << k.name;
    }
    for (int first = 0; first < kKinds; ++first) {
        const int order[] = {first, (first + 1) % kKinds, (first + 3) % kKinds};
        SCOPED_TRACE(std::string(kinds[order[0]].name) + ", " + kinds[order[1]].name + ", " + kinds[order[2]].name);
        QFile::remove(output(1, QStringLiteral("mp4")));
        w->MSFF->clearRows();
        tiles(1, 3);
        for (const int i : order)
            add(paths[i], 320, 240, kPiece);
        w->ChConcat->setChecked(true);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 3);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();

        const QString o = output(1, QStringLiteral("mp4"));
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_EQ(w->BatchOutputCount, 1);
        // Every piece's sound decodes.
        QString errors;
        EXPECT_TRUE(fixtures::runFfmpeg({QStringLiteral("-i"), o, QStringLiteral("-f"), QStringLiteral("null"),
                                         QStringLiteral("-")},
                                        &errors));
        EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
        const double pictures = fixtures::probeVideoDuration(o);
        EXPECT_NEAR(pictures, 3 * kPiece, 0.05);
        const QByteArray sound = fixtures::sequentialSound(o);
        EXPECT_NEAR(fixtures::sampleSeconds(sound), pictures, 0.04);
        // Each piece's tone plays from its first picture to its last.
        for (int p = 0; p < 3; ++p) {
            const SoundKind &k = kinds[order[p]];
            SCOPED_TRACE(k.name);
            const double start = p * kPiece;
            expectColour(o, start + 0.1, 160, 120, k.colour);
            for (const double from : {start + 0.04, start + kPiece - 0.44}) {
                if (k.tone == 0) {
                    EXPECT_LT(fixtures::sampleLevel(sound, from, 0.4), 50) << from;
                } else {
                    EXPECT_GT(fixtures::sampleLevel(sound, from, 0.4), 1000) << from;
                    EXPECT_NEAR(fixtures::sampleToneHz(sound, from, 0.4), k.tone, k.tone * 0.05) << from;
                }
            }
        }
    }
}

TEST_F(TilingVideos, AToolRunEndingInAnErrorFailsTheMosaicAndTheJoin)
{
    // A clip whose sound the tool can mostly not decode (two lossless
    // tracks of different depths run together): the tool still writes a
    // playable file, but ends with an error, having lost that sound.
    const QString dir = fixtures::freshDir(QStringLiteral("damaged-sound"));
    const QString head = dir + QStringLiteral("/head.mov"), tail = dir + QStringLiteral("/tail.mov");
    const QString damaged = dir + QStringLiteral("/damaged.mov"), list = dir + QStringLiteral("/list.txt");
    const auto part = [](const QString &path, double seconds, const QString &sampleFormat) {
        return fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=red:s=320x240:r=1:d=%1").arg(seconds),
                                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=frequency=500:duration=%1").arg(seconds),
                                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("alac"),
                                    QStringLiteral("-sample_fmt"), sampleFormat, path});
    };
    ASSERT_TRUE(part(head, 0.2, QStringLiteral("s16p")));
    ASSERT_TRUE(part(tail, 4, QStringLiteral("s32p")));
    QFile l(list);
    ASSERT_TRUE(l.open(QIODevice::WriteOnly));
    l.write("file 'head.mov'\nfile 'tail.mov'\n");
    l.close();
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-i"), list,
                                     QStringLiteral("-c"), QStringLiteral("copy"), damaged}));
    // Few pictures, so that the lost sound is most of what the tool decodes.
    const QString still = dir + QStringLiteral("/still.mp4");
    ASSERT_TRUE(fixtures::makeClip(still, 320, 240, 4, QStringLiteral("green"), 0, 1));

    for (const bool join : {false, true}) {
        SCOPED_TRACE(join ? "join" : "mosaic");
        w->MSFF->clearRows();
        tiles(1, 2);
        add(damaged, 320, 240, 4);
        add(still, 320, 240, 4);
        w->ChConcat->setChecked(join);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 3);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(w->BatchOutputCount, 0);
        EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败"))) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_FALSE(w->MSFF->textMatrix(1, 6).contains(QStringLiteral("OK"))) << w->MSFF->textMatrix(1, 6).toStdString();
    }
}

// A tool that dies of a signal (the out-of-memory killer, a crash) prints
// no error line: the output's row still says why, from how its run ended,
// for a mosaic and for a join whose piece died.
TEST_F(TilingVideos, AToolKilledFailsTheMosaicAndTheJoinWithItsReason)
{
    for (const bool join : {false, true}) {
        SCOPED_TRACE(join ? "join" : "mosaic");
        w->MSFF->clearRows();
        tiles(1, 2);
        addClip(red());
        addClip(green());
        w->ChConcat->setChecked(join);
        outputSize(QStringLiteral("320x240"));
        QTimer killer;
        QObject::connect(&killer, &QTimer::timeout, w.get(), [] {
            for (QProcess *p : procs::running(QStringLiteral("RorIredi.exe")) +
                                   procs::running(QStringLiteral("RorIredi64.exe")))
                ::kill(pid_t(p->processId()), SIGKILL);
        });
        killer.start(2);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        killer.stop();
        const QString cell = w->MSFF->textMatrix(1, 6);
        EXPECT_TRUE(cell.startsWith(QStringLiteral("失败")) && cell.endsWith(QStringLiteral("；进程被意外终止")))
            << cell.toStdString();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(TilingVideos, NonSquarePixelsKeepTheirShownShape)
{
    // A 480 x 360 clip with 4:3 pixels, shown 640 x 360, with a box of
    // 90 x 120 stored pixels that shows as a 120 x 120 square; listed at
    // its stored size (an older probe) or at its shown size. In a mosaic
    // its cell is as wide as it is shown; first in a join it no longer
    // gives the whole join its pixel shape. Every output has square pixels
    // and the square stays square.
    const QString wide = fixtures::clipFolder() + QStringLiteral("/sar43.mp4");
    ASSERT_TRUE(fixtures::makeNonSquareClip(wide, 480, 360, QStringLiteral("4/3"), 1, QStringLiteral("blue"),
                                            QRect(195, 120, 90, 120), QStringLiteral("white"), 500));
    ASSERT_EQ(fixtures::probeSampleAspect(wide).toStdString(), "4:3");
    struct Case
    {
        bool join;
        bool wideFirst;
        QSize listed;
    };
    const Case cases[] = {
        {false, true, QSize(480, 360)}, {false, false, QSize(480, 360)}, {false, true, QSize(640, 360)},
        {true, true, QSize(480, 360)},  {true, true, QSize(640, 360)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.join ? "join" : "mosaic") + (c.wideFirst ? ", first" : ", second") +
                     ", listed " + std::to_string(c.listed.width()));
        QFile::remove(output(1, QStringLiteral("mp4")));
        w->MSFF->clearRows();
        tiles(1, 2);
        if (c.wideFirst)
            add(wide, c.listed.width(), c.listed.height(), 1);
        addClip(green());
        if (!c.wideFirst)
            add(wide, c.listed.width(), c.listed.height(), 1);
        w->ChConcat->setChecked(c.join);
        w->ChCenter->setChecked(false);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 1);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();

        const QString o = output(1, QStringLiteral("mp4"));
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
        const QString sar = fixtures::probeSampleAspect(o);
        EXPECT_TRUE(sar == QStringLiteral("1:1") || sar == QStringLiteral("0:1") || sar.isEmpty())
            << sar.toStdString();
        // Mosaic: a 640 wide cell beside the 320 x 240 one. Join: the
        // 640 x 360 picture fitted whole into 320 x 240 (320 x 180 between
        // bars), the square 60 x 60 in its middle.
        const QImage frame = fixtures::frameImage(o, 0.5);
        ASSERT_FALSE(frame.isNull());
        const QRect square = fixtures::colourBox(frame, Qt::white, 60);
        ASSERT_FALSE(square.isEmpty());
        EXPECT_NEAR(square.width(), square.height(), 3) << square.width() << "x" << square.height();
        if (c.join) {
            EXPECT_EQ(fixtures::probeWidth(o), 320);
            EXPECT_EQ(fixtures::probeHeight(o), 240);
            EXPECT_NEAR(square.width(), 60, 3);
            EXPECT_NEAR(square.center().x(), 160, 3);
            EXPECT_NEAR(square.center().y(), 120, 3);
            expectColour(o, 0.5, 160, 20, Qt::black);
            expectColour(o, 0.5, 20, 120, QColor(0, 0, 255));
            expectColour(o, 1.5, 160, 120, green().colour);
        } else {
            EXPECT_EQ(fixtures::probeWidth(o), 960);
            EXPECT_EQ(fixtures::probeHeight(o), 360);
            EXPECT_NEAR(square.width(), 120, 3);
            const int left = c.wideFirst ? 0 : 320;
            EXPECT_NEAR(square.center().x(), left + 320, 3);
            EXPECT_NEAR(square.center().y(), 180, 3);
            expectColour(o, 0.5, left + 630, 180, QColor(0, 0, 255));
            expectColour(o, 0.5, (c.wideFirst ? 640 : 0) + 160, 120, green().colour);
        }
    }
}

TEST_F(TilingVideos, JoinOfAnOddSizedClipHasSquarePixels)
{
    // 321 x 241 is padded to 322 x 242, not quite 4:3: scaled to 320 x 240
    // its pixels came out 483:484, and the first piece's shape is the
    // whole join's.
    const QString odd = fixtures::clipFolder() + QStringLiteral("/odd-join.mp4");
    ASSERT_TRUE(fixtures::makeOddSizedClip(odd, 321, 241, 1, QStringLiteral("red"), 500));
    tiles(1, 2);
    add(odd, 321, 241, 1);
    addClip(green());
    w->ChConcat->setChecked(true);
    outputSize(QStringLiteral("320x240"));
    pick(w->CmbLen, 1);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_EQ(fixtures::probeSampleAspect(o).toStdString(), "1:1");
    EXPECT_EQ(fixtures::probeWidth(o), 320);
    EXPECT_EQ(fixtures::probeHeight(o), 240);
    expectColour(o, 0.5, 160, 120, QColor(255, 0, 0));
    expectColour(o, 1.5, 160, 120, green().colour);
}
