// Pair batches on media made the way cameras, phones and other programs
// make it: stills in JPEG (also CMYK) and PNG, odd sizes, rotated phone
// clips, PCM and several sound tracks, short clips, clashing names, a
// stored hardware result on a machine without that hardware. Every file is
// added through the lists as a user adds it, and every output is checked
// with ffprobe and pixel reads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalBlocker>
#include <memory>

#include "app/fpub.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "support/hostile_pictures.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/window_setup.h"

namespace {

// The static local makes freshDir run once, so every test in the program shares this folder and
// any clips already made in it.
QString mediaDir()
{
    static const QString d = fixtures::freshDir(QStringLiteral("real-inputs"));
    return d;
}

// A clip made once for the whole program.
QString clip(const QString &name, int w, int h, double seconds, const QString &colour, int tone)
{
    // A clip already in the folder is reused, so red.mp4 and blue.mp4 are encoded only once. After
    // that, later calls just rebuild the path and their size, colour and tone arguments no longer
    // matter for that name.
    const QString p = mediaDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::makeClip(p, w, h, seconds, colour, tone);
    return p;
}

// 0xFD0000 is 253, 0, 0, the same colour as kRed below. A 320x240 foreground over a 640x360
// background at the default share of 50 gives an overlay of exactly 320x240.
QString redFore() { return clip(QStringLiteral("red.mp4"), 320, 240, 2, QStringLiteral("0xFD0000"), 500); }
// The base name blue makes outputs named <foreground>_blue.mp4.
QString blueBack() { return clip(QStringLiteral("blue.mp4"), 640, 360, 2, QStringLiteral("blue"), 200); }

QStringList filesIn(const QString &dir)
{
    // Returns names only, sorted by name, so a test can compare the whole output folder with a
    // fixed list.
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

bool isOk(const QString &cell)
{
    // A result cell counts as success when it starts with the success mark and carries the size
    // text; failure cells start with 失败 instead.
    return cell.startsWith(QStringLiteral("Ok！")) && cell.contains(QStringLiteral("Mb；"));
}

QString videoStreamEntry(const QString &path, const QString &entry)
{
    // Asks ffprobe for one field of the first video stream; csv=p=0 leaves just the value, e.g.
    // yuv420p for pix_fmt.
    return fixtures::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                 QStringLiteral("-show_entries"), QStringLiteral("stream=") + entry,
                                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
}

// The foreground's red as it sits in an output frame.
const QColor kRed(253, 0, 0);

// Each test drives the main window through PairBatchTest. It adds files through the list buttons,
// answers dialogs through sui.ui, starts the batch, then reads the result cells, the status bar
// and the files in out.
class RealInputs : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        // The job mode's own rules (which boxes are in use) as a user gets
        // them.
        setJobMode(0);
        w->ChBackPic->setChecked(true); // stills among the backgrounds
    }
    void setJobMode(int mode)
    {
        // The click handler is called after the index is set, so the mode's rules on which boxes
        // are in use take effect, as after a user's choice.
        w->CmbMatch->setCurrentIndex(mode);
        w->CmbMatch_Click();
        // An overlay share of 50 percent: over a 640-wide background the overlay is 320 wide.
        w->TFSize->setText(QStringLiteral("50"));
        winsetup::fillIfEmpty(w->CmbPos, {}, 0);
    }
    // Picks the overlay position by index; the tests use 6 for the centre and 9 for the moving
    // form.
    void position(int index) { winsetup::fillIfEmpty(w->CmbPos, {}, index); }

    // Adds files through the add dialog of a list, as a user does.
    void add(bool fore, const QStringList &paths)
    {
        // The answer is queued before the click so the add dialog takes these paths; clearing
        // afterwards keeps unused answers from feeding a later dialog.
        sui.ui.fileAnswers.push_back(paths);
        fore ? w->CmdAddFor_Click() : w->CmdAddBack_Click();
        sui.ui.clear();
    }
    void run()
    {
        // Earlier answers are dropped first, so the only queued reply is the one for the finish
        // prompt.
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
        w->CmdDo_Click();
    }
    QString output(const QString &fore, const QString &back) const
    {
        // Output names join the two complete base names with an underscore, e.g. red.mp4 over
        // blue.mp4 gives out/red_blue.mp4.
        return out + u'/' + QFileInfo(fore).completeBaseName() + u'_' + QFileInfo(back).completeBaseName() +
               QStringLiteral(".mp4");
    }
    // Column 6 of the foreground list holds each pair's result; row 0 is the header, so pairs
    // start at row 1.
    QString cell(int row) const { return w->MSFF->textMatrix(row, 6); }
    // Panel 5 of the status bar carries the finish text with the processed count.
    QString finishPanel() const { return w->Stb->panelText(5); }
};

} // namespace

// Mode 0 applies the one share to every pair; mode 1 draws a share per pair between the two
// bounds.
TEST_F(RealInputs, TheSizeSetIsTheSizeMadeAndJobMode1DrawsBetweenItsBounds)
{
    // Job mode 0: the upper bound is not in use, every overlay is half the
    // background.
    const QStringList fores = {redFore(), mediaDir() + QStringLiteral("/red2.mp4"),
                               mediaDir() + QStringLiteral("/red3.mp4")};
    // Copies under new names give three distinct pairs from one clip, each with its own output
    // file.
    for (const QString &f : fores.mid(1))
        QFile::copy(redFore(), f);
    // In mode 0 the upper-bound box is off; in mode 1 it must come on before 80 can be typed into
    // it.
    EXPECT_FALSE(ownEnabled(w->TSize2));
    add(true, fores);
    add(false, {blueBack()});
    run();
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(isOk(cell(r))) << cell(r).toStdString();
        // The box of near-red pixels in the frame at 1 s is the overlay: 50 percent of 640 is 320,
        // and 240 keeps the 4:3 clip's shape.
        const QRect box = fixtures::colourBox(fixtures::frameImage(output(fores[r - 1], blueBack()), 1), kRed, 40);
        EXPECT_EQ(box.width(), 320);
        EXPECT_EQ(box.height(), 240);
    }

    // Job mode 1 with 50 and 80: every share lies between them, drawn anew.
    w->MSFF->clearRows();
    w->MSFB->clearRows();
    setJobMode(1);
    ASSERT_TRUE(ownEnabled(w->TSize2));
    w->TSize2->setText(QStringLiteral("80"));
    QStringList backs;
    // Five copies of one background give five pairs, so five shares are drawn.
    for (int i = 1; i <= 5; ++i) {
        backs << mediaDir() + QStringLiteral("/back%1.mp4").arg(i);
        QFile::copy(blueBack(), backs.last());
    }
    add(true, {redFore()});
    add(false, backs);
    run();
    QSet<int> widths;
    for (const QString &b : backs) {
        SCOPED_TRACE(b.toStdString());
        const QRect box = fixtures::colourBox(fixtures::frameImage(output(redFore(), b), 1), kRed, 40);
        // 50 and 80 percent of 640 are 320 and 512, the bounds every drawn width must lie within.
        EXPECT_GE(box.width(), 320);
        EXPECT_LE(box.width(), 512);
        widths.insert(box.width());
    }
    // More than one width among five pairs shows the share is drawn anew per pair, not once for
    // the batch.
    EXPECT_GT(widths.size(), 1);
}

// Each kind of still lies under the red clip and must come out at the still's width, the clip's
// length and in yuv420p, with the still's colour kept.
TEST_F(RealInputs, JpegStillsOfEveryKindGiveTheForegroundOverTheStill)
{
    struct Case { QString name; std::function<bool(const QString &)> make; QColor still; };
    // The CMYK JPEG must come out as RGB green, 0, 255, 0; the other stills as their plain green,
    // 0, 160, 0.
    const Case cases[] = {
        {QStringLiteral("plain.jpg"),
         [](const QString &p) { return fixtures::makePicture(p, 640, 360, QColor(0, 160, 0)); }, QColor(0, 160, 0)},
        {QStringLiteral("cmyk.jpg"),
         [](const QString &p) { return fixtures::makeCmykJpeg(p, 640, 360, 255, 0, 255, 0); }, QColor(0, 255, 0)},
        {QStringLiteral("alpha.png"),
         [](const QString &p) {
             QImage img(640, 360, QImage::Format_ARGB32);
             // A partly transparent fill; the output must still read within 40 of the opaque
             // green.
             img.fill(QColor(0, 160, 0, 200));
             return img.save(p);
         },
         QColor(0, 160, 0)},
        // The tool cannot loop a GIF itself.
        {QStringLiteral("plain.gif"),
         [](const QString &p) {
             QImage img(640, 360, QImage::Format_RGB32);
             img.fill(QColor(0, 160, 0));
             // The case counts as made only when the program's own picture writer reports Ok.
             return pictureio::savePicture(img, p, pictureio::Gif, 0) == pictureio::WriteResult::Ok;
         },
         QColor(0, 160, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString still = mediaDir() + u'/' + c.name;
        ASSERT_TRUE(c.make(still));
        // Both lists are emptied each round, so row 1 is always this still's pair.
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        add(true, {redFore()});
        add(false, {still});
        ASSERT_EQ(w->MSFB->rows(), 2);
        EXPECT_EQ(w->MSFB->textMatrix(1, 5), QStringLiteral("0"));
        run();
        const QString o = output(redFore(), still);
        EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
        EXPECT_EQ(fixtures::probeWidth(o), 640);
        // The output follows the foreground's 2 seconds, since a still has no length of its own.
        EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
        EXPECT_EQ(videoStreamEntry(o, QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
        // Two times, early and late, so the still must stay under the whole clip; (100, 100) lies
        // in the overlay and (500, 300) outside it.
        for (double t : {0.2, 1.5}) {
            const QColor fg = fixtures::framePixel(o, t, 100, 100);
            const QColor bg = fixtures::framePixel(o, t, 500, 300);
            EXPECT_TRUE(fixtures::nearColor(fg, kRed, 30)) << fixtures::colorText(fg);
            EXPECT_TRUE(fixtures::nearColor(bg, c.still, 40)) << fixtures::colorText(bg);
        }
    }
}

TEST_F(RealInputs, AStillBackgroundThePictureReaderRefusesSaysWhy)
{
    // Stills whose headers claim 20000 x 20000 in a few hundred bytes, or
    // 12000 x 12000 in 69, as they are listed: the reader refuses them
    // before the tool could take the memory they claim, and the row names
    // the picture and why; a good still after them is laid as ever.
    struct Case { QString name; QByteArray bytes; QString reason; };
    // Each reason is the text the failure cell must end with before the file name: 图片尺寸超出上限 says
    // the picture size passes the limit, 图片文件已损坏 that the file is damaged.
    const Case cases[] = {
        {QStringLiteral("claims 20000.jpg"), hostile::jpegClaiming(20000, 20000), QStringLiteral("图片尺寸超出上限")},
        {QStringLiteral("claims 12000.png"), hostile::pngClaiming(12000, 12000), QStringLiteral("图片文件已损坏")},
    };
    const QString good = mediaDir() + QStringLiteral("/good still.png");
    ASSERT_TRUE(fixtures::makePicture(good, 640, 360, QColor(0, 160, 0)));
    add(true, {redFore()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString still = mediaDir() + u'/' + c.name;
        {
            // The block closes the file before the run reads it.
            QFile f(still);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        }
        w->MSFB->clearRows();
        // The row is put in directly with a listed size of 640x360, so the refused still reaches
        // the run itself.
        winsetup::addMediaRow(w->MSFB, still, 640, 360, QStringLiteral("0"));
        w->MSFB->setRowIdentity(1, failreason::identityOf(still));
        run();
        // The failure cell must start with 失败 and end with ；, the reason, ： and the file name,
        // e.g. ；图片尺寸超出上限：claims 20000.jpg.
        EXPECT_TRUE(cell(1).startsWith(QStringLiteral("失败")) &&
                    cell(1).endsWith(QStringLiteral("；") + c.reason + QStringLiteral("：") + c.name))
            << cell(1).toStdString();
        // A refused still leaves no output file and no tool process still running.
        EXPECT_TRUE(filesIn(out).isEmpty());
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
    w->MSFB->clearRows();
    // A good still after the refused ones is added through the dialog and laid as usual, with
    // green showing outside the overlay.
    add(false, {good});
    run();
    EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(output(redFore(), good), 1, 500, 300), QColor(0, 160, 0), 40));
}

TEST_F(RealInputs, AnOutputWithSoundOnlyIsAFailure)
{
    const QString still = mediaDir() + QStringLiteral("/still-so.png");
    ASSERT_TRUE(fixtures::makePicture(still, 640, 360, Qt::blue));
    add(true, {redFore()});
    add(false, {still});
    // A tool that writes two seconds of sound and no picture.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("soundonly")), QStringLiteral("soundonly"));
    // Both tool names in the work folder become links to the fake script, so whichever one the run
    // starts records its start and writes sound only.
    for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
        QFile::remove(work + u'/' + img);
        ASSERT_TRUE(QFile::link(fake.scriptPath(), work + u'/' + img));
    }
    run();
    // The fake was started, so the failure comes from judging its output, not from the tool never
    // running.
    EXPECT_FALSE(fake.starts().isEmpty());
    EXPECT_TRUE(cell(1).startsWith(QStringLiteral("失败；"))) << cell(1).toStdString();
    EXPECT_TRUE(filesIn(out).isEmpty());
    // The finish text counts 0 processed pairs.
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：0个；"))) << finishPanel().toStdString();
}

TEST_F(RealInputs, OddSizedBackgroundsGiveTheNextEvenSize)
{
    const QString video = mediaDir() + QStringLiteral("/odd.mp4");
    // 853x479 has both sides odd; the next even sizes are 854 and 480.
    ASSERT_TRUE(fixtures::makeOddSizedClip(video, 853, 479, 2, QStringLiteral("blue"), 200));
    const QString png = mediaDir() + QStringLiteral("/odd.png");
    ASSERT_TRUE(fixtures::makePicture(png, 853, 479, Qt::blue));
    add(true, {redFore()});
    add(false, {video, png});
    // The list shows the stored width, 853; the evening happens only in the output.
    EXPECT_EQ(w->MSFB->textMatrix(1, 3), QStringLiteral("853"));
    run();
    // Row 1's background cell reports the preprocessing done for the odd-sized video.
    EXPECT_EQ(w->MSFB->textMatrix(1, 6), QStringLiteral("背景预处理OK！"));
    for (const QString &b : {video, png}) {
        SCOPED_TRACE(b.toStdString());
        const QString o = output(redFore(), b);
        // 853 + 1 = 854 and 479 + 1 = 480, for the clip and the PNG alike.
        EXPECT_EQ(fixtures::probeWidth(o), 854);
        EXPECT_EQ(fixtures::probeHeight(o), 480);
        // Square pixels: the pixel that makes the sides even does not
        // turn into pixels a hair off square.
        EXPECT_EQ(fixtures::probeSampleAspect(o), QStringLiteral("1:1"));
        EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
        EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(o, 1, 100, 100), kRed, 30));
    }
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：2个；"))) << finishPanel().toStdString();
}

TEST_F(RealInputs, ARotatedPhoneClipIsListedAndLaidAsItIsShown)
{
    // Stored 640x360, shown 360x640.
    const QString fore = mediaDir() + QStringLiteral("/phone red.mp4");
    // Stored 640x360 with 90 degrees of rotation, so it is shown 360 wide and 640 high, which the
    // list's columns 3 and 4 must carry.
    ASSERT_TRUE(fixtures::makeRotatedClip(fore, 640, 360, 2, QStringLiteral("0xFD0000"), 500, 90));
    const QString back = mediaDir() + QStringLiteral("/phone blue.mp4");
    ASSERT_TRUE(fixtures::makeRotatedClip(back, 640, 360, 2, QStringLiteral("blue"), 200, 270));
    add(true, {fore});
    EXPECT_EQ(w->MSFF->textMatrix(1, 3), QStringLiteral("360"));
    EXPECT_EQ(w->MSFF->textMatrix(1, 4), QStringLiteral("640"));

    // As a foreground, a quarter of the width, in the centre.
    w->TFSize->setText(QStringLiteral("25"));
    // Position 6 centres the overlay.
    position(6);
    add(false, {blueBack()});
    run();
    QString o = output(fore, blueBack());
    ASSERT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    QRect box = fixtures::colourBox(fixtures::frameImage(o, 1), kRed, 40);
    ASSERT_TRUE(box.isValid());
    // The overlay keeps the shown shape: 360 / 640 = 0.5625 width over height, within 2 percent.
    EXPECT_NEAR(double(box.width()) / box.height(), 360.0 / 640.0, 0.02 * 360.0 / 640.0);
    // Centred on the 640x360 background means a centre at (320, 180).
    EXPECT_NEAR(box.center().x(), 320, 2);
    EXPECT_NEAR(box.center().y(), 180, 2);

    // As a background it gives an upright output with the overlay centred.
    w->MSFF->clearRows();
    w->MSFB->clearRows();
    w->TFSize->setText(QStringLiteral("50"));
    add(true, {redFore()});
    add(false, {back});
    // The 270-degree background is also listed by its shown width, 360.
    EXPECT_EQ(w->MSFB->textMatrix(1, 3), QStringLiteral("360"));
    run();
    o = output(redFore(), back);
    ASSERT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    // The output takes the shown size, 360x640; half of 360 gives an overlay 180 wide, centred at
    // (180, 320).
    EXPECT_EQ(fixtures::probeWidth(o), 360);
    EXPECT_EQ(fixtures::probeHeight(o), 640);
    box = fixtures::colourBox(fixtures::frameImage(o, 1), kRed, 40);
    EXPECT_EQ(box.width(), 180);
    EXPECT_NEAR(box.center().x(), 180, 2);
    EXPECT_NEAR(box.center().y(), 320, 2);
}

TEST_F(RealInputs, EverySoundTrackReachesTheOutputWithOrWithoutColourAdjustment)
{
    const QString pcm = mediaDir() + QStringLiteral("/camera.mov");
    // A .mov with H.264 picture and 16-bit PCM sound at 600 Hz.
    ASSERT_TRUE(fixtures::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=0xFD0000:s=320x240:r=25:d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("sine=frequency=600:duration=2"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le"), QStringLiteral("-shortest"), pcm}));
    const QString two = mediaDir() + QStringLiteral("/two tracks.mp4");
    // Three inputs mapped into one file: the picture and two AAC tracks at 400 and 900 Hz.
    ASSERT_TRUE(fixtures::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=0xFD0000:s=320x240:r=25:d=2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("sine=frequency=400:duration=2"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=900:duration=2"),
         QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
         QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
         QStringLiteral("-shortest"), two}));
    add(true, {pcm, two});
    add(false, {blueBack()});
    // Same checks with the colour adjustment and saturation boxes both on, then both off.
    for (bool adjust : {true, false}) {
        SCOPED_TRACE(adjust);
        w->ChAdjust->setChecked(adjust);
        w->ChSaturation->setChecked(adjust);
        run();
        EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
        EXPECT_TRUE(isOk(cell(2))) << cell(2).toStdString();
        // One track from the PCM clip, still at its 600 Hz, and both tracks of the two-track clip.
        EXPECT_EQ(fixtures::audioTrackCount(output(pcm, blueBack())), 1);
        EXPECT_NEAR(fixtures::toneHz(output(pcm, blueBack())), 600, 40);
        EXPECT_EQ(fixtures::audioTrackCount(output(two, blueBack())), 2);
    }
}

TEST_F(RealInputs, AForegroundWhoseSoundEndsEarlyKeepsAllItsPicturesInEveryForm)
{
    // 3 s of pictures, 1 s of sound: the output lasts the pictures, with
    // silence after the sound, in the plain, keyed and moving forms.
    const QString fore = mediaDir() + QStringLiteral("/short sound.mp4");
    ASSERT_TRUE(fixtures::makeClipWithSoundLength(fore, 320, 240, 3, QStringLiteral("0xFD0000"), 500, 1));
    const QString back = clip(QStringLiteral("blue3.mp4"), 640, 360, 3, QStringLiteral("blue"), 200);
    add(true, {fore});
    add(false, {back});
    struct Form { const char *name; bool key; int position; };
    // Position 0 for the plain form, 6 centred with keying, 9 for the moving form with keying.
    for (const Form &f : {Form{"plain", false, 0}, Form{"keyed", true, 6}, Form{"moving keyed", true, 9}}) {
        SCOPED_TRACE(f.name);
        w->ChKouTu->setChecked(f.key);
        position(f.position);
        run();
        const QString o = output(fore, back);
        EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
        // Every form keeps all 3 seconds of picture.
        EXPECT_NEAR(fixtures::probeDuration(o), 3.0, 0.15);
        // The sound track lasts 3 s in the keyed forms and stays at its own 1 s in the plain one.
        EXPECT_NEAR(fixtures::probeAudioDuration(o), f.key ? 3.0 : 1.0, 0.06);
        // Early in the clip the foreground's 500 Hz tone is heard in every form.
        EXPECT_NEAR(fixtures::toneHz(o, 0.2, 0.6), 500, 40);
        // Removed so the next form is judged on its own file.
        QFile::remove(o);
    }
}

TEST_F(RealInputs, ForegroundsOfOneBaseNameGiveOneOutputEach)
{
    const QString dir = fixtures::freshDir(QStringLiteral("same"));
    const QString mp4 = dir + QStringLiteral("/same.mp4");
    ASSERT_TRUE(fixtures::makeClip(mp4, 320, 240, 2, QStringLiteral("0xFD0000"), 500));
    const QString avi = dir + QStringLiteral("/same.avi");
    // Same base name, but another container and codecs, a yellow picture and a 900 Hz tone, so the
    // two outputs can be told apart by sight and sound.
    ASSERT_TRUE(fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("color=c=yellow:s=320x240:r=25:d=2"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=frequency=900:duration=2"), QStringLiteral("-c:v"),
                                     QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("mp3"),
                                     QStringLiteral("-shortest"), avi}));
    add(true, {mp4, avi});
    add(false, {blueBack()});
    const QString first = out + QStringLiteral("/same_blue.mp4");
    // The second output with a clashing name gets (2) before the extension.
    const QString second = out + QStringLiteral("/same_blue(2).mp4");
    // Twice: the second batch replaces the first batch's two files.
    for (int batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE(batch);
        run();
        // Name order puts same_blue(2).mp4 first, since ( sorts before the dot; exactly two files
        // after each batch shows the second batch replaced them rather than adding more numbered
        // names.
        EXPECT_EQ(filesIn(out), (QStringList{QStringLiteral("same_blue(2).mp4"), QStringLiteral("same_blue.mp4")}));
        EXPECT_TRUE(isOk(cell(1)));
        EXPECT_TRUE(isOk(cell(2)));
        // The first output carries the MP4's 500 Hz tone; the second carries the AVI's 900 Hz tone
        // and its yellow.
        EXPECT_NEAR(fixtures::toneHz(first), 500, 40);
        EXPECT_NEAR(fixtures::toneHz(second), 900, 40);
        EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(second, 1, 10, 10), QColor(255, 255, 0), 40));
        EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：2个；")));
    }
}

TEST_F(RealInputs, ColoursStayOverABlurredJpeg)
{
    const QString still = mediaDir() + QStringLiteral("/blurred.jpg");
    ASSERT_TRUE(fixtures::makePicture(still, 640, 360, QColor(30, 30, 200)));
    // Blur is on, over a JPEG still.
    w->ChBlur->setChecked(true);
    add(true, {redFore()});
    add(false, {still});
    run();
    const QString o = output(redFore(), still);
    ASSERT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    EXPECT_EQ(videoStreamEntry(o, QStringLiteral("pix_fmt")), QStringLiteral("yuv420p"));
    EXPECT_NE(videoStreamEntry(o, QStringLiteral("color_range")), QStringLiteral("pc"));
    // The 253 red must stay above 245, with green and blue near zero, in a limited-range yuv420p
    // output.
    const QColor red = fixtures::framePixel(o, 1, 100, 100);
    EXPECT_GT(red.red(), 245) << fixtures::colorText(red);
    EXPECT_LT(red.green(), 10) << fixtures::colorText(red);
    EXPECT_LT(red.blue(), 10) << fixtures::colorText(red);
}

TEST_F(RealInputs, RandomCoversOfClipsShorterThanASecond)
{
    QStringList shorts;
    // Five distinct clips of 0.2 s; every one must still get a cover picture.
    for (int i = 1; i <= 5; ++i)
        shorts << clip(QStringLiteral("short%1.mp4").arg(i), 320, 240, 0.2, QStringLiteral("red"), 500);
    w->ChRndCover->setChecked(true);
    add(true, shorts);
    add(false, {blueBack()});
    run();
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(isOk(cell(r))) << cell(r).toStdString();
        // The cover is checked as a picture attached to the output file.
        EXPECT_TRUE(fixtures::hasAttachedPicture(output(shorts[r - 1], blueBack())));
    }
}

TEST_F(RealInputs, AStoredHardwareResultWithoutItsHardwareMakesOutputsInSoftware)
{
    const QString second = mediaDir() + QStringLiteral("/red hw.mp4");
    // A second foreground, so one fall-back message per batch can be told from one per pair.
    QFile::copy(redFore(), second);
    add(true, {redFore(), second});
    add(false, {blueBack()});
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // What start-up restores from a probe made on another machine.
        w->HwAccelProbed = true;
        w->HwAccelIndex = kind;
        {
            // Signals are blocked so the boxes change without their handlers running, leaving the
            // stored probe result as start-up left it.
            const QSignalBlocker a(w->ChSpeed), b(w->CmbSpeed);
            w->ChSpeed->setChecked(true);
            w->CmbSpeed->setCurrentIndex(kind);
        }
        QStringList panels;
        // Collects every text set on panel 5 during the run, since the final text alone would hide
        // a message shown earlier.
        const auto conn = QObject::connect(w->Stb, &PanelStatusBar::panelTextSet,
                                           [&](int panel, const QString &text) {
                                               if (panel == 5)
                                                   panels << text;
                                           });
        run();
        QObject::disconnect(conn);
        // The software fall-back message appears exactly once, though the batch holds two pairs.
        EXPECT_EQ(panels.count(QStringLiteral("硬件加速失败，已改用软件编码")), 1);
        for (const QString &f : {redFore(), second}) {
            const QString o = output(f, blueBack());
            // Both outputs are made at the background's width with the red overlay, so the
            // software path produced real files.
            EXPECT_EQ(fixtures::probeWidth(o), 640);
            EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(o, 1, 100, 100), kRed, 30));
        }
        EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
        EXPECT_TRUE(isOk(cell(2))) << cell(2).toStdString();
        EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：2个；")));
    }
}

TEST_F(RealInputs, ANameTooLongOrAnOutputFolderThatCannotBeMadeIsRefusedBeforeAnyPair)
{
    // A name of 250 bytes: the file fits, its output name does not.
    const QString longName = mediaDir() + u'/' + QString(250, u'n') + QStringLiteral(".mp4");
    // 250 n plus .mp4 is 254 bytes, within a 255-byte name; the output, 250 n plus _blue.mp4, is
    // 259 bytes.
    ASSERT_TRUE(QFile::copy(redFore(), longName));
    add(true, {longName});
    add(false, {blueBack()});
    ASSERT_EQ(w->MSFF->rows(), 2);
    const QString blocker = mediaDir() + QStringLiteral("/a file");
    // Opening for writing creates an empty file, so no folder can be made under it; the temporary
    // closes it at once.
    QFile(blocker).open(QIODevice::WriteOnly);

    struct Case { QString outDir; QString message; };
    const Case cases[] = {
        {out, QStringLiteral("文件名过长：") + QString(250, u'n') + QStringLiteral("_blue.mp4")},
        {blocker + QStringLiteral("/输出"), QStringLiteral("输出目录无法创建：") + blocker + QStringLiteral("/输出")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        w->LOutDir->setText(c.outDir);
        sui.ui.clear();
        // A run value set beforehand and still x afterwards shows the run's set-up never started.
        runvalues::set(QStringLiteral("Abrt"), QStringLiteral("x"));
        // Clicked directly rather than through run(), so no answer is queued and the critical
        // message is the only dialog expected.
        w->CmdDo_Click();
        expectOneCriticalMessage(sui.ui, c.message);
        // Nothing ran and nothing was set up.
        EXPECT_EQ(cell(1), QString());
        EXPECT_TRUE(filesIn(out).isEmpty());
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("x"));
        // Start stays enabled and Stop hidden, as before any batch.
        EXPECT_TRUE(ownEnabled(w->CmdDo));
        EXPECT_FALSE(ownVisible(w->CmdStop));
    }
}

TEST_F(RealInputs, PhonePhotoBackgroundsOfEveryOrientationAreLaidUpright)
{
    // Phone photos shown 320x240 (the sideways ones stored 240x320), one
    // for each EXIF orientation; 0 carries no EXIF at all.
    QStringList photos;
    // Orientations 0 to 8 make nine photos; with the header row the list has 10 rows.
    for (int o = 0; o <= 8; ++o)
        photos << fixtures::phonePhoto(mediaDir(), QStringLiteral("photo"), o, 320, 240);
    // The foreground a quarter wide in the centre, clear of every
    // quarter's middle.
    w->TFSize->setText(QStringLiteral("25"));
    position(6);
    add(true, {redFore()});
    add(false, photos);
    ASSERT_EQ(w->MSFB->rows(), 10);
    for (int r = 1; r <= 9; ++r) {
        // Every photo is listed by its shown size, 320x240, whatever its stored shape.
        EXPECT_EQ(w->MSFB->textMatrix(r, 3), QStringLiteral("320")) << r;
        EXPECT_EQ(w->MSFB->textMatrix(r, 4), QStringLiteral("240")) << r;
        EXPECT_EQ(w->MSFB->textMatrix(r, 5), QStringLiteral("0")) << r;
    }
    run();
    for (int o = 0; o <= 8; ++o) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        const QString made = output(redFore(), photos[o]);
        ASSERT_EQ(fixtures::probeWidth(made), 320);
        EXPECT_EQ(fixtures::probeHeight(made), 240);
        for (double t : {0.2, 1.5}) {
            const QImage frame = fixtures::frameImage(made, t);
            // An empty text means every quarter held its own colour in place; a turned or mirrored
            // photo would move them.
            EXPECT_EQ(fixtures::quartersMismatch(frame, QRect(0, 0, 320, 240)), "");
            // The centre, (160, 120), holds the red overlay.
            EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(160, 120), kRed, 40));
        }
    }
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：9个；"))) << finishPanel().toStdString();
    // The upright copies went with their pairs.
    EXPECT_EQ(filesIn(work).filter(QStringLiteral("BackCopy")), QStringList());
}

TEST_F(RealInputs, PhotosStoredAsShownGoToTheToolThemselves)
{
    // Only a photo that needs turning is read from an upright copy; any
    // other still (no EXIF, orientation 1, a PNG) is handed over as it is.
    QStringList stills;
    for (int o : {0, 1, 6})
        stills << fixtures::phonePhoto(mediaDir(), QStringLiteral("as-is"), o, 320, 240);
    stills << mediaDir() + QStringLiteral("/as-is.png");
    // A PNG with the same quarters, carrying no EXIF orientation.
    ASSERT_TRUE(fixtures::quartersPicture(320, 240).save(stills.last()));
    add(true, {redFore()});
    add(false, stills);
    // The fake tool stands in under both tool names, so each start's arguments can be read back.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("as-is-tool")));
    for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
        QFile::remove(work + u'/' + img);
        ASSERT_TRUE(QFile::link(fake.scriptPath(), work + u'/' + img));
    }
    run();
    QStringList inputs;
    for (const fakes::ToolStart &s : fake.starts()) {
        // "-loop 1 -t <duration> -i <still>"
        const qsizetype loop = s.args.indexOf(QStringLiteral("-loop"));
        if (loop >= 0 && loop + 5 < s.args.size() && s.args[loop + 4] == QStringLiteral("-i"))
            inputs << s.args[loop + 5];
    }
    // One still may be read by several starts; repeats are dropped, keeping the first order.
    inputs.removeDuplicates();
    // The orientation 0 and 1 JPEGs and the PNG go as they are; only the orientation-6 photo is
    // read from work/BackCopy.png.
    EXPECT_EQ(inputs.join(u'\n').toStdString(),
              QStringList({stills[0], stills[1], work + QStringLiteral("/BackCopy.png"), stills[3]})
                  .join(u'\n')
                  .toStdString());
}
