// Whole batches of job modes 2, 4 and 5 through the window with the real
// tool: a foreground video between caption bands on a colour or picture
// canvas, foreground pictures laid into background pictures, their names,
// rows and summary, stop, resume, the disk-full question and the preview.
// Every listed input must come out of a batch byte for byte as it went in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QSignalBlocker>
#include <QTimer>
#include <functional>

#include "app/back_color.h"
#include "app/fpub.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/random_source.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/partial_checks.h"
#include "support/process_checks.h"
#include "support/small_disk.h"
#include "support/window_setup.h"
#include "toolrun/partial_output.h"

namespace {

// Both caption colours are set to this magenta by setJobMode, so counting near-magenta pixels in
// an area finds caption text.
const QColor kMagenta(255, 0, 255);

QString mediaDir()
{
    // A function-local static, so the folder is made fresh once per program run and every test
    // shares the media cached in it.
    static const QString d = fixtures::freshDir(QStringLiteral("picture-backgrounds"));
    return d;
}

// A clip made once for the whole program (tone 0: silent).
QString clip(const QString &name, int w, int h, double seconds, const QString &colour, int tone)
{
    // Files are cached by name alone. A later call with the same name but other sizes, colour or
    // tone gets the first file back.
    const QString p = mediaDir() + u'/' + name;
    if (!QFileInfo::exists(p)) {
        // An odd width or height goes to the odd-size maker, as for "fo.mp4" at 321x241.
        if (w % 2 || h % 2)
            fixtures::makeOddSizedClip(p, w, h, seconds, colour, tone);
        else
            fixtures::makeClip(p, w, h, seconds, colour, tone);
    }
    return p;
}

QString picture(const QString &name, int w, int h, const QColor &colour)
{
    const QString p = mediaDir() + u'/' + name;
    if (!QFileInfo::exists(p)) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        // Saved as PNG when the suffix is "png" in any case ("fp.PNG" included), otherwise as JPEG
        // at quality 95. The cache rule is the same as clip().
        img.save(p, QFileInfo(p).suffix().toLower() == QStringLiteral("png") ? "PNG" : "JPEG", 95);
    }
    return p;
}

// The red 320x240 foreground with a 500 Hz tone. Its name "fa" becomes the stem of its outputs.
QString redFore() { return clip(QStringLiteral("fa.mp4"), 320, 240, 2, QStringLiteral("red"), 500); }
// A green, silent, odd-sized foreground, used to check how outputs round odd sizes.
QString greenSilentFore() { return clip(QStringLiteral("fo.mp4"), 321, 241, 2, QStringLiteral("0x00C000"), 0); }

// Returns empty bytes when the file cannot be opened, so a deleted input fails the comparison
// against its snapshot.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists the files directly in the folder and one level of subfolders down, as relative paths
// ("fa/fa(0001).mp4"). Deeper files are not listed. The final sort compares code units, so
// "fa(2).mp4" comes before "fa.mp4" because '(' sorts below '.'.
QStringList filesBelow(const QString &dir)
{
    QStringList l;
    const QString root = QDir(dir).absolutePath() + u'/';
    for (const QString &sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &f : QDir(root + sub).entryList(QDir::Files, QDir::Name))
            l << sub + u'/' + f;
    for (const QString &f : QDir(dir).entryList(QDir::Files, QDir::Name))
        l << f;
    l.sort();
    return l;
}

bool near(const QColor &c, const QColor &want, int tol = 45)
{
    return fixtures::nearColor(c, want, tol);
}

// Pixels of `img` within `tol` of `want` inside `area`.
int countNear(const QImage &img, const QColor &want, const QRect &area, int tol = 70)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (fixtures::nearColor(img.pixelColor(x, y), want, tol))
                ++n;
    return n;
}

class PictureBackgrounds : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        winsetup::fillCaptionFonts(*w);
    }
    void TearDown() override
    {
        // Clears the injected write failures and the fixed random source, so a test that stops
        // early cannot leave them to the next one.
        pictureio::failNextWritesForTesting(0);
        rng::setSource({});
        PairBatchTest::TearDown();
    }

    // The job mode as a user chooses it (its rules run), then the captions
    // of these tests: bold magenta text, a line each.
    void setJobMode(int mode)
    {
        // The mode is chosen and then its click handler is called directly, so the mode's own
        // settings are applied before the captions below are set.
        w->CmbMatch->setCurrentIndex(mode);
        w->CmbMatch_Click();
        // Each caption text ends in "\r\n".
        w->TTopTxt->setPlainText(QStringLiteral("TOP 顶部\r\n"));
        w->TBtmTxt->setPlainText(QStringLiteral("BOTTOM 底部\r\n"));
        setBackColor(w->CmdColorTop, kMagenta);
        setBackColor(w->CmdColorBtm, kMagenta);
        w->ChBoldTop->setChecked(true);
        w->ChBoldBtm->setChecked(true);
    }
    void captions(bool top, bool bottom)
    {
        w->ChTopTxt->setChecked(top);
        w->ChBtmTxt->setChecked(bottom);
    }
    void add(FlexGrid *g, const QString &path, int width, int height, const QString &duration)
    {
        winsetup::addMediaRow(g, path, width, height, duration);
        // Every path added this way is snapshotted by run() and checked by
        // expectInputsUntouched().
        listed << path;
    }
    void run()
    {
        // The snapshot is taken right before the batch, so files written by earlier runs in the
        // same test become the new baseline.
        snapshot.clear();
        for (const QString &p : listed)
            snapshot.insert(p, bytesOf(p));
        sui.ui.clear();
        // Mode 2 asks one question before starting, answered Yes. Every mode asks at the finish,
        // answered Cancel. For other modes the first answer is dropped, so Cancel answers the
        // finish.
        sui.ui.answers = {MsgResult::Yes, MsgResult::Cancel}; // mode 2's question; the finish
        if (w->CmbMatch->currentIndex() != 2)
            sui.ui.answers.pop_front();
        w->CmdDo_Click();
    }
    // Every listed input as it was before the batch.
    void expectInputsUntouched() const
    {
        // Compares only what run() (or a test itself) put into the snapshot; an empty snapshot
        // checks nothing.
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
            EXPECT_EQ(bytesOf(it.key()), it.value()) << it.key().toStdString();
    }
    QString cell(int row) const { return w->MSFF->textMatrix(row, 6); }
    QString finishPanel() const { return w->Stb->panelText(5); }
    // Picture rows and video rows report success in different forms; both checks also require the
    // "Mb；" size part.
    static bool isOk(const QString &cell) { return cell.startsWith(QStringLiteral("Ok！")) && cell.contains(QStringLiteral("Mb；")); }
    static bool isVideoOk(const QString &cell)
    {
        return cell.startsWith(QStringLiteral("图视叠加")) && cell.contains(QStringLiteral("OK！")) &&
               cell.contains(QStringLiteral("Mb；"));
    }
    static bool isFailed(const QString &cell) { return cell.startsWith(QStringLiteral("失败；")); }

    QStringList listed;
    QHash<QString, QByteArray> snapshot;
};

} // namespace

TEST_F(PictureBackgrounds, JobMode2PutsEachVideoBetweenCaptionBandsOnAColourCanvas)
{
    setJobMode(2);
    w->ChRnd->setChecked(false);
    setBackColor(w->PBackColor, Qt::blue);
    captions(true, true);
    // Defaults left by the mode rules. The wanted sizes below fit bands of 60 and 20 hundredths of
    // the video height: 240 gives 144 above and 48 below, 432 in all.
    ASSERT_EQ(w->TTopSize->text(), QStringLiteral("60"));
    ASSERT_EQ(w->TBtmSize->text(), QStringLiteral("20"));
    // With more than one output per foreground, the outputs go into a subfolder named after it and
    // are numbered "(0001)", "(0002)". With one, other tests find a single file named after the
    // foreground.
    w->TNum->setText(QStringLiteral("2"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFF, greenSilentFore(), 321, 241, QStringLiteral("2"));
    run();

    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("fa/fa(0001).mp4"), QStringLiteral("fa/fa(0002).mp4"),
                                            QStringLiteral("fo/fo(0001).mp4"), QStringLiteral("fo/fo(0002).mp4")}));
    struct Want
    {
        QString name;
        int w, h, Tb, videoH;
        QColor colour;
        int tone;
    };
    // For the 241-high "fo": 144.6 rounds to 145 and 48.2 to 48, so the height is 241+145+48 =
    // 434. The odd width 321 comes out as 322.
    const Want wants[] = {{QStringLiteral("fa"), 320, 432, 144, 240, QColor(255, 0, 0), 500},
                          {QStringLiteral("fo"), 322, 434, 145, 241, QColor(0, 192, 0), 0}};
    for (const Want &want : wants) {
        for (int n = 1; n <= 2; ++n) {
            const QString o = out + u'/' + want.name + u'/' + want.name + QStringLiteral("(000%1).mp4").arg(n);
            SCOPED_TRACE(o.toStdString());
            EXPECT_EQ(fixtures::probeWidth(o), want.w);
            EXPECT_EQ(fixtures::probeHeight(o), want.h);
            EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3);
            EXPECT_EQ(fixtures::hasAudio(o), want.tone > 0);
            if (want.tone > 0)
                EXPECT_NEAR(fixtures::toneHz(o), want.tone, 40);
            const QImage frame = fixtures::frameImage(o, 1.0);
            ASSERT_FALSE(frame.isNull());
            // The centre of the video: 120 down its 240 rows, below the top band, so (160, 264)
            // for "fa".
            EXPECT_TRUE(near(frame.pixelColor(160, 120 + want.Tb), want.colour))
                << fixtures::colorText(frame.pixelColor(160, 120 + want.Tb));
            // The bands are the canvas off the text, with magenta text in
            // both; the video holds none.
            EXPECT_TRUE(near(frame.pixelColor(3, 3), QColor(0, 0, 255)));
            EXPECT_TRUE(near(frame.pixelColor(3, want.h - 3), QColor(0, 0, 255)));
            const QRect topBand(0, 0, want.w, want.Tb);
            const QRect video(0, want.Tb, want.w, want.videoH);
            const QRect bottomBand(0, want.Tb + want.videoH, want.w, want.h - want.Tb - want.videoH);
            EXPECT_GT(countNear(frame, kMagenta, topBand), 20);
            EXPECT_GT(countNear(frame, kMagenta, bottomBand), 10);
            // Shrunk by 2 pixels on each side, so the band and video edges are not counted.
            EXPECT_EQ(countNear(frame, kMagenta, video.adjusted(2, 2, -2, -2)), 0);
        }
    }
    EXPECT_TRUE(isVideoOk(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(isVideoOk(cell(2))) << cell(2).toStdString();
    // Four outputs: two foregrounds times two each.
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：4个；共耗时：00:")))
        << finishPanel().toStdString();
    EXPECT_TRUE(procs::runningNames().isEmpty());
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, JobMode2LaysAVideoWithNonSquarePixelsAtItsShownShape)
{
    // Stored 480x360 with 4:3 pixels, shown 640x360; the box drawn 90x120
    // in stored pixels shows as a 120x120 square. Listed by the probe.
    const QString wide = mediaDir() + QStringLiteral("/wide.mp4");
    // Made only once per run; later runs reuse the stored file.
    if (!QFileInfo::exists(wide))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wide, 480, 360, QStringLiteral("4/3"), 2, QStringLiteral("white"),
                                                QRect(195, 120, 90, 120), QStringLiteral("red"), 500));
    setJobMode(2);
    w->ChRnd->setChecked(false);
    setBackColor(w->PBackColor, Qt::blue);
    captions(true, false);
    w->TNum->setText(QStringLiteral("1"));
    // The row's sizes come from probing the file rather than from the test.
    winsetup::addProbedRow(w->MSFF, wide, QStringLiteral("2"));
    listed << wide;
    // Column 3 holds the shown width: 480 stored pixels x 4/3 = 640.
    ASSERT_EQ(w->MSFF->textMatrix(1, 3), QStringLiteral("640"));
    run();
    const QString o = out + QStringLiteral("/wide.mp4");
    ASSERT_TRUE(QFileInfo::exists(o)) << cell(1).toStdString();
    EXPECT_TRUE(isVideoOk(cell(1))) << cell(1).toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 640);
    // The canvas states no pixel shape of its own; the output states square.
    EXPECT_EQ(fixtures::probeSampleAspect(o), QStringLiteral("1:1"));
    const QImage frame = fixtures::frameImage(o, 1.0);
    ASSERT_FALSE(frame.isNull());
    // The video fills the canvas's width: white to its right edge, below
    // the top band.
    const QRect white = fixtures::colourBox(frame, Qt::white, 40);
    EXPECT_EQ(white.left(), 0);
    // The white spans columns 0 to 639, so the video is laid at its shown 640 width, not its
    // stored 480.
    EXPECT_EQ(white.right(), 639);
    const QRect red = fixtures::colourBox(frame, QColor(255, 0, 0), 90);
    // The 90-pixel-wide box shows 90 x 4/3 = 120 wide; 3 pixels of slack allow for scaling at its
    // edges.
    EXPECT_NEAR(red.width(), 120, 3) << red.width() << "x" << red.height();
    EXPECT_NEAR(red.height(), 120, 3) << red.width() << "x" << red.height();
    EXPECT_NEAR(fixtures::toneHz(o), 500, 40);
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, JobMode2OnPictureBackgrounds)
{
    setJobMode(2);
    w->ChRnd->setChecked(false);
    // With picture backgrounds, the background rows become the canvases, and three outputs are
    // drawn from two pictures.
    w->ChPicBack->setChecked(true);
    captions(true, true);
    w->TNum->setText(QStringLiteral("3"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFB, picture(QStringLiteral("yellow.jpg"), 640, 360, Qt::yellow), 640, 360, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("white.png"), 500, 500, Qt::white), 500, 500, QStringLiteral("0"));
    run();
    for (int n = 1; n <= 3; ++n) {
        const QString o = out + QStringLiteral("/fa/fa(000%1).mp4").arg(n);
        SCOPED_TRACE(o.toStdString());
        const QImage frame = fixtures::frameImage(o, 1.0);
        ASSERT_FALSE(frame.isNull());
        // The canvas is stretched to the video plus its bands, whatever the background picture's
        // own size (640x360 or 500x500).
        EXPECT_EQ(frame.size(), QSize(320, 432));
        const QColor top = frame.pixelColor(3, 3), bottom = frame.pixelColor(3, 429);
        // Both band corners must come from one and the same picture.
        const bool yellow = near(top, Qt::yellow) && near(bottom, Qt::yellow);
        const bool white = near(top, Qt::white) && near(bottom, Qt::white);
        EXPECT_TRUE(yellow || white) << fixtures::colorText(top) << fixtures::colorText(bottom);
        EXPECT_TRUE(near(frame.pixelColor(160, 264), Qt::red));
    }
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：3个；"))) << finishPanel().toStdString();
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, JobMode2KeepsEveryPictureOfAForegroundWhoseSoundEndsEarly)
{
    setJobMode(2);
    w->ChRnd->setChecked(false);
    setBackColor(w->PBackColor, Qt::blue);
    w->TNum->setText(QStringLiteral("1"));
    const QString fore = mediaDir() + QStringLiteral("/short sound.mp4");
    // The clip runs 4 s, but its sound only 1 s.
    ASSERT_TRUE(fixtures::makeClipWithSoundLength(fore, 320, 240, 4, QStringLiteral("red"), 500, 1));
    add(w->MSFF, fore, 320, 240, QStringLiteral("4"));
    run();
    const QString o = out + QStringLiteral("/short sound.mp4");
    EXPECT_TRUE(isVideoOk(cell(1))) << cell(1).toStdString();
    // The output keeps all 4 s of picture, and its sound track runs as long, instead of ending
    // with the source's sound.
    EXPECT_NEAR(fixtures::probeDuration(o), 4.0, 0.06);
    EXPECT_NEAR(fixtures::probeAudioDuration(o), 4.0, 0.06);
    EXPECT_NEAR(fixtures::toneHz(o, 0.2, 0.6), 500, 40);
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, JobMode4LaysPicturesIntoBackgroundsWithTheTopCaption)
{
    setJobMode(4);
    captions(true, false);
    // Index 6 is the centre position after mode 4's rules run.
    ASSERT_EQ(w->CmbPos->currentIndex(), 6); // centre
    w->TNum->setText(QStringLiteral("3"));
    add(w->MSFF, picture(QStringLiteral("fp.PNG"), 800, 600, Qt::red), 800, 600, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("fj.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("white.jpg"), 640, 360, Qt::white), 640, 360, QStringLiteral("0"));
    run();
    QStringList want;
    // Foreground "fp.PNG" gives folder "fp" and ".jpg" outputs. Sorted, "fj" comes before "fp".
    for (const QString &f : {QStringLiteral("fj"), QStringLiteral("fp")})
        for (int n = 1; n <= 3; ++n)
            want << f + u'/' + f + QStringLiteral("(000%1).jpg").arg(n);
    EXPECT_EQ(filesBelow(out), want);
    for (const QString &name : want) {
        SCOPED_TRACE(name.toStdString());
        const QImage img = pictureio::readPicture(out + u'/' + name);
        // Each output has its background's size.
        ASSERT_EQ(img.size(), QSize(640, 360));
        if (name.startsWith(QStringLiteral("fp"))) {
            // 800x600 shrunk to 480x360 at (80, 0).
            EXPECT_TRUE(near(img.pixelColor(320, 250), Qt::red));
            // Inside the shrunk picture's left edge at x=80. The pixel at x=75 is outside it and
            // shows the background. With a 360-pixel height, 800x600 scales to 480 wide, and
            // (640-480)/2 = 80.
            EXPECT_TRUE(near(img.pixelColor(85, 250), Qt::red));
            const QColor back = img.pixelColor(75, 250);
            EXPECT_TRUE(near(back, Qt::blue) || near(back, Qt::white)) << fixtures::colorText(back);
        } else {
            // The 200x100 picture is only checked at the centre, which it covers at any size it
            // may be laid at.
            EXPECT_TRUE(near(img.pixelColor(320, 180), QColor(0, 200, 0)));
        }
        const QColor back = img.pixelColor(20, 180);
        EXPECT_TRUE(near(back, Qt::blue) || near(back, Qt::white)) << fixtures::colorText(back);
        // The top caption starts 5 pixels down.
        EXPECT_EQ(countNear(img, kMagenta, QRect(0, 0, 640, 5)), 0);
        EXPECT_GT(countNear(img, kMagenta, QRect(0, 5, 640, 40)), 20);
        // The bottom caption is off, so the lower rows hold no magenta.
        EXPECT_EQ(countNear(img, kMagenta, QRect(0, 200, 640, 160)), 0);
    }
    EXPECT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(isOk(cell(2))) << cell(2).toStdString();
    // Six outputs: two foregrounds times three each.
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：6个；"))) << finishPanel().toStdString();
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, SeeThroughForegroundsShowTheBackgroundWhateverTheirName)
{
    // A picture with a clear half, in each format that carries
    // transparency: laid into a blue background at its own size, its clear
    // half shows the blue, its other half keeps its colour.
    const QString blue = picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue);
    const QColor colour(240, 160, 0);
    for (int mode : {4, 5}) {
        for (const QString &kind : {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("tiff"),
                                    QStringLiteral("webp"), QStringLiteral("png as jpg")}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << kind.toStdString());
            // Output, grids and list are cleared each round, so each round must make exactly one
            // file.
            QDir(out).removeRecursively();
            w->MSFF->clearRows();
            w->MSFB->clearRows();
            listed.clear();
            setJobMode(mode);
            captions(false, false);
            w->TNum->setText(QStringLiteral("1"));
            const QString fore = fixtures::halfClearPicture(mediaDir(), kind, colour);
            add(w->MSFF, fore, 160, 120, QStringLiteral("0"));
            add(w->MSFB, blue, 640, 360, QStringLiteral("0"));
            run();
            ASSERT_TRUE(isOk(cell(1))) << cell(1).toStdString();
            const QStringList made = filesBelow(out);
            ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
            const QImage img = pictureio::readPicture(out + u'/' + made.first());
            ASSERT_EQ(img.size(), QSize(640, 360));
            // The 160 x 120 picture in the centre: (240, 120) to (400, 240).
            EXPECT_TRUE(near(img.pixelColor(280, 180), Qt::blue)) << fixtures::colorText(img.pixelColor(280, 180));
            // (360, 180) is in the picture's right half, which keeps its colour.
            EXPECT_TRUE(near(img.pixelColor(360, 180), colour)) << fixtures::colorText(img.pixelColor(360, 180));
            expectInputsUntouched();
        }
    }
}

TEST_F(PictureBackgrounds, TheSummaryTimesTheWholeBatch)
{
    // The first output is held for over a second (as a slow first output
    // would be): the finish summary's time covers it, not only the time of
    // the last output.
    setJobMode(4);
    w->TNum->setText(QStringLiteral("1"));
    add(w->MSFF, picture(QStringLiteral("fj.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("fk.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    bool held = false;
    // Reacts only to the first row's status cell, once it reads as Ok, and only once.
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int c) {
        if (held || r != 0 || c != 6 || !isOk(cell(1)))
            return;
        held = true;
        // A nested event loop holds the batch inside this slot for about 1.1 s while the clock of
        // the batch runs on.
        QEventLoop hold;
        QTimer::singleShot(1100, &hold, &QEventLoop::quit);
        hold.exec();
    });
    run();
    ASSERT_TRUE(held);
    EXPECT_TRUE(isOk(cell(2))) << cell(2).toStdString();
    const QString panel = finishPanel();
    ASSERT_TRUE(panel.startsWith(QStringLiteral("状态：处理完毕！共处理：2个；共耗时：00:00:"))) << panel.toStdString();
    // The last two characters are the summary's seconds, which must include the held second.
    EXPECT_GE(panel.right(2).toInt(), 1) << panel.toStdString();
}

TEST_F(PictureBackgrounds, JobMode5TakesTheBackgroundsInOrderAndReplacesOutputs)
{
    setJobMode(5);
    add(w->MSFF, picture(QStringLiteral("f1.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("f2.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("f3.jpg"), 200, 100, Qt::yellow), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("white.jpg"), 640, 360, Qt::white), 640, 360, QStringLiteral("0"));
    // Mode 5 leaves one output per foreground by default, so the outputs sit at the top level
    // under the foreground's name.
    ASSERT_EQ(w->TNum->text(), QStringLiteral("1"));
    run();
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f1.jpg"), QStringLiteral("f2.jpg"), QStringLiteral("f3.jpg")}));
    // Backgrounds are taken in list order. The third foreground, with no third background, takes
    // the last one, white.
    const QColor backs[] = {Qt::blue, Qt::white, Qt::white};
    const QColor fores[] = {Qt::red, QColor(0, 200, 0), Qt::yellow};
    for (int i = 0; i < 3; ++i) {
        const QImage img = pictureio::readPicture(out + QStringLiteral("/f%1.jpg").arg(i + 1));
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(img.pixelColor(20, 180), backs[i]));
        EXPECT_TRUE(near(img.pixelColor(320, 180), fores[i]));
        EXPECT_EQ(countNear(img, kMagenta, img.rect()), 0); // no captions in mode 5
        EXPECT_TRUE(isOk(cell(i + 1))) << cell(i + 1).toStdString();
    }

    // "2-正片叠底": the outputs are replaced; red over blue multiplies to
    // black.
    w->CmbMix->setCurrentIndex(3);
    // The second batch writes over its own earlier outputs: the same three names and no "(2)"
    // copies.
    run();
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f1.jpg"), QStringLiteral("f2.jpg"), QStringLiteral("f3.jpg")}));
    const QImage first = pictureio::readPicture(out + QStringLiteral("/f1.jpg"));
    // Multiply per channel: red (255,0,0) times blue (0,0,255) is 0 in every channel.
    EXPECT_TRUE(near(first.pixelColor(320, 180), Qt::black)) << fixtures::colorText(first.pixelColor(320, 180));
    EXPECT_TRUE(near(first.pixelColor(20, 180), Qt::blue));
    // Green over white multiplies to itself, since white scales by one.
    EXPECT_TRUE(near(pictureio::readPicture(out + QStringLiteral("/f2.jpg")).pixelColor(320, 180), QColor(0, 200, 0)));
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, JobMode5BlendsAPngsClearPartsAsClear)
{
    // Clear, half and opaque bands of red, multiplied into white.
    setJobMode(5);
    const QString see = mediaDir() + QStringLiteral("/see.png");
    ASSERT_TRUE(fixtures::makeSeeThroughPicture(see, 300, 100, Qt::red));
    add(w->MSFF, see, 300, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("white.jpg"), 640, 360, Qt::white), 640, 360, QStringLiteral("0"));
    w->CmbMix->setCurrentIndex(3); // "2-正片叠底"
    run();
    ASSERT_TRUE(isOk(cell(1))) << cell(1).toStdString();
    const QStringList made = filesBelow(out);
    ASSERT_EQ(made.size(), 1);
    const QImage img = pictureio::readPicture(out + u'/' + made.first());
    ASSERT_FALSE(img.isNull());
    // No dark box where the picture is clear: only white, red and the
    // half-way pink.
    EXPECT_EQ(countNear(img, Qt::black, img.rect(), 60), 0);
    EXPECT_GT(countNear(img, Qt::red, img.rect(), 30), 1000);
    // Half-clear red over white multiplies to about (255, 127, 127): 255 x 0.5 rounds down to 127
    // in green and blue.
    EXPECT_GT(countNear(img, QColor(255, 127, 127), img.rect(), 30), 1000);
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, OutputFolderHoldingTheInputsNeverTakesAnInputsName)
{
    const QString mine = fixtures::freshDir(QStringLiteral("pb-same"));
    const QString video = mine + QStringLiteral("/fa.mp4");
    const QString still = mine + QStringLiteral("/fj.jpg");
    const QString png = mine + QStringLiteral("/fp.PNG");
    const QString back = mine + QStringLiteral("/blue.jpg");
    QFile::copy(redFore(), video);
    QFile::copy(picture(QStringLiteral("fj.jpg"), 200, 100, QColor(0, 200, 0)), still);
    QFile::copy(picture(QStringLiteral("fp.PNG"), 800, 600, Qt::red), png);
    QFile::copy(picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), back);
    // The output folder is the folder holding every input.
    w->LOutDir->setText(mine);

    setJobMode(2);
    w->TNum->setText(QStringLiteral("1"));
    add(w->MSFF, video, 320, 240, QStringLiteral("2"));
    run();
    // With one output, the mode 2 output would be "fa.mp4", the input's own name, so the row
    // fails.
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    expectInputsUntouched();

    setJobMode(4);
    add(w->MSFF, still, 200, 100, QStringLiteral("0"));
    add(w->MSFF, png, 800, 600, QStringLiteral("0"));
    add(w->MSFB, back, 640, 360, QStringLiteral("0"));
    run();
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(isOk(cell(2))) << cell(2).toStdString();
    // "fp.PNG" becomes "fp.jpg", which no input carries, so it is made at the background's size.
    EXPECT_EQ(pictureio::readPicture(mine + QStringLiteral("/fp.jpg")).size(), QSize(640, 360));
    // Only one output counts as processed, though the batch went on after the failure.
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：1个；"))) << finishPanel().toStdString();
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, AnUnreadableBackgroundFailsItsOutputOnly)
{
    const QString broken = mediaDir() + QStringLiteral("/broken.jpg");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Bytes that no picture reader takes, saved under a ".jpg" name.
        f.write("no picture");
    }
    // Job mode 5: the second foreground meets the broken row; the pictures
    // of the first must not stand in for it.
    setJobMode(5);
    for (int i = 1; i <= 3; ++i)
        add(w->MSFF, picture(QStringLiteral("f%1.jpg").arg(i), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    add(w->MSFB, broken, 640, 360, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("white.jpg"), 640, 360, Qt::white), 640, 360, QStringLiteral("0"));
    run();
    // Only the second output is missing. The third is still made and named.
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f1.jpg"), QStringLiteral("f3.jpg")}));
    EXPECT_TRUE(isOk(cell(1)));
    EXPECT_TRUE(isFailed(cell(2))) << cell(2).toStdString();
    EXPECT_TRUE(isOk(cell(3)));
    // The third foreground gets the third background, white, rather than a leftover of blue.
    EXPECT_TRUE(near(pictureio::readPicture(out + QStringLiteral("/f3.jpg")).pixelColor(20, 180), Qt::white));

    // Job mode 2 on that picture, with an odd-sized canvas of an earlier
    // run in the work folder: no output.
    QImage stale(321, 433, QImage::Format_RGB32);
    stale.fill(Qt::green);
    // A leftover canvas in the work folder, odd-sized and green, that mode 2 must not use when its
    // own picture cannot be read.
    stale.save(work + QStringLiteral("/Back.bmp"));
    setJobMode(2);
    w->ChPicBack->setChecked(true);
    w->TNum->setText(QStringLiteral("1"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFB, broken, 640, 360, QStringLiteral("0"));
    run();
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    // No video output at all, so the stale canvas was not used.
    EXPECT_TRUE(filesBelow(out).filter(QStringLiteral(".mp4")).isEmpty());
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, StopDuringTheEncodeLeavesNoOutputAndNoTool)
{
    setJobMode(2);
    w->TNum->setText(QStringLiteral("2"));
    // One thread slows the 12 s encode, so the stop can land while it is running.
    w->ThreadsArg = QStringLiteral(" -threads 1 ");
    const QString longFore = clip(QStringLiteral("flong.mp4"), 320, 240, 12, QStringLiteral("red"), 500);
    add(w->MSFF, longFore, 320, 240, QStringLiteral("12"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    const QString o = out + QStringLiteral("/flong/flong(0001).mp4");
    qint64 toolPid = 0;
    snapshot.clear();
    for (const QString &p : listed)
        snapshot.insert(p, bytesOf(p));
    sui.ui.clear();
    // Answers, in order, the start question, the stop confirmation and the finish.
    sui.ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Cancel}; // start; stop; finish
    // (The encode writes the output's hidden name until its verdict.)
    const QString written = partialout::partPath(o);
    const bool acted = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); },
        [&] {
            // Stops only once the current output is the hidden partial file, it already holds
            // bytes, and the tool is running, so the stop falls mid-encode.
            return w->CurOutFile == written && QFileInfo(written).size() > 0 &&
                   procs::isRunning(QStringLiteral("RorIredi.exe"));
        },
        [&] {
            // The tool's process id is kept so the test can check afterwards that the very process
            // is gone.
            toolPid = procs::running(QStringLiteral("RorIredi.exe")).first()->processId();
            w->CmdStop_Click();
        },
        10);
    ASSERT_TRUE(acted) << "the encode ended before the stop";
    // Neither the final name nor any other ".mp4" is left behind.
    EXPECT_FALSE(QFileInfo::exists(o));
    EXPECT_TRUE(filesBelow(out).filter(QStringLiteral(".mp4")).isEmpty());
    EXPECT_FALSE(cell(1).contains(QStringLiteral("OK！")));
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(cell(1).endsWith(QStringLiteral("；用户终止"))) << cell(1).toStdString();
    // The stop ends the whole batch: the second row is never begun.
    EXPECT_TRUE(cell(2).isEmpty()); // the next foreground was never begun
    EXPECT_TRUE(procs::runningNames().isEmpty());
    EXPECT_TRUE(proccheck::gone(toolPid));
    // A stopped output does not count as processed.
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：0个；"))) << finishPanel().toStdString();
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, StopEndsAFrameGrabThatNeverEnds)
{
    setJobMode(2);
    w->TNum->setText(QStringLiteral("1"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFF, greenSilentFore(), 321, 241, QStringLiteral("2"));
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("pb-hang")), QStringLiteral("hang"));
    for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
        // Both tool names in the work folder are replaced by links to a fake that never exits.
        QFile::remove(work + u'/' + img);
        ASSERT_TRUE(QFile::link(fake.scriptPath(), work + u'/' + img));
    }
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Cancel}; // start; stop; finish
    const bool acted = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); },
        [&] { return procs::isRunning(QStringLiteral("RorIredi.exe")) && !fake.starts().isEmpty(); },
        [&] { w->CmdStop_Click(); }, 10);
    ASSERT_TRUE(acted);
    // Only the grab was started; no encode followed it.
    ASSERT_EQ(fake.starts().size(), 1);
    // The one start began with "-ss", the frame grab, and no encode followed.
    EXPECT_EQ(fake.starts()[0].args.value(0), QStringLiteral("-ss"));
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(cell(2).isEmpty());
    EXPECT_TRUE(filesBelow(out).isEmpty());
    EXPECT_TRUE(procs::runningNames().isEmpty());
    // The busy cursor is restored after the stop.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PictureBackgrounds, AForegroundWithoutADurationFailsAtOnce)
{
    // "-t 0" would loop the canvas for ever.
    setJobMode(2);
    w->TNum->setText(QStringLiteral("1"));
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("0"));
    add(w->MSFF, greenSilentFore(), 321, 241, QStringLiteral("2"));
    run();
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    EXPECT_TRUE(isVideoOk(cell(2))) << cell(2).toStdString();
    // The second row still runs, and with one output it is named plainly "fo.mp4".
    EXPECT_EQ(filesBelow(out), QStringList{QStringLiteral("fo.mp4")});
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：1个；"))) << finishPanel().toStdString();
}

TEST_F(PictureBackgrounds, ResumeBatchOptionAndHourlyRestart)
{
    setJobMode(4);
    w->TNum->setText(QStringLiteral("2"));
    add(w->MSFF, picture(QStringLiteral("f1.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("f2.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));

    // Resumed at the second foreground row.
    settings::set(QStringLiteral("DoFi"), QStringLiteral("2"));
    settings::set(QStringLiteral("DoBi"), QStringLiteral("1"));
    w->RebootMe = true;
    run();
    EXPECT_FALSE(w->RebootMe);
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f2/f2(0001).jpg"), QStringLiteral("f2/f2(0002).jpg")}));

    // "批量" unticked: the first foreground row only.
    QDir(out).removeRecursively();
    // With the batch box unticked, only row 1 runs, and the saved resume point no longer applies.
    w->ChBat->setChecked(false);
    run();
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f1/f1(0001).jpg"), QStringLiteral("f1/f1(0002).jpg")}));
    EXPECT_TRUE(finishPanel().startsWith(QStringLiteral("状态：处理完毕！共处理：2个；"))) << finishPanel().toStdString();

    // The hour is over after the first output: the program restarts, and
    // the new copy makes that foreground's outputs again.
    QDir(out).removeRecursively();
    w->ChBat->setChecked(true);
    w->ChReboot->setChecked(true);
    // A negative limit makes the hour count as over at the first check after an output.
    w->RebootAfterSeconds = -1;
    // A static counter, so the captureless lambda can count calls without capturing anything.
    static int restarts = 0;
    restarts = 0;
    w->RestartInstance = [](const QString &, const QStringList &args, const QString &) {
        // Only a restart asked with the single argument "1" is counted.
        if (args == QStringList{QStringLiteral("1")})
            ++restarts;
    };
    run();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(w->RebootMe);
    // The saved resume row is 1, so the new copy starts over at the foreground whose outputs were
    // cut short.
    EXPECT_EQ(settings::get(QStringLiteral("DoFi")), QStringLiteral("1"));
    EXPECT_EQ(filesBelow(out), QStringList{QStringLiteral("f1/f1(0001).jpg")});
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, DiskFullAsksRetryOrCancel)
{
    setJobMode(4);
    add(w->MSFF, picture(QStringLiteral("f1.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
    add(w->MSFF, picture(QStringLiteral("f2.jpg"), 200, 100, QColor(0, 200, 0)), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    // The question starts with the output folder's path.
    const QString question = out + QStringLiteral("盘空间不足，请释放空间之后再行重试保存！");

    // Retry: the copy is made once there is room.
    pictureio::failNextWritesForTesting(1, true, out);
    // No inputs are snapshotted here, so expectInputsUntouched would check nothing.
    snapshot.clear();
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Retry, MsgResult::Cancel};
    w->CmdDo_Click();
    ASSERT_GE(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, question);
    EXPECT_EQ(sui.ui.messages[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(sui.ui.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(sui.ui.messages[0].title, QStringLiteral("消息"));
    // The window keeps the last answer given.
    EXPECT_EQ(w->MsgAnswer, int(MsgResult::Retry));
    // After Retry both outputs exist, the failed one included.
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("f1.jpg"), QStringLiteral("f2.jpg")}));

    // Cancel: nothing is written and the batch stops.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // More failures than the batch has writes, so every write fails.
    pictureio::failNextWritesForTesting(100, true, out);
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel, MsgResult::Cancel};
    w->CmdDo_Click();
    // Exactly two messages: Cancel ends the batch at the first question, and only the finish
    // question follows.
    ASSERT_EQ(sui.ui.messages.size(), 2);
    EXPECT_EQ(sui.ui.messages[0].text, question);
    EXPECT_EQ(sui.ui.messages[1].text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_TRUE(filesBelow(out).isEmpty());
    EXPECT_TRUE(isFailed(cell(1))) << cell(1).toStdString();
    // The second foreground is never begun.
    EXPECT_TRUE(cell(2).isEmpty());
}

TEST_F(PictureBackgrounds, ForegroundsOfOneNameAndAShortSilentClip)
{
    // Two foregrounds named "fa" in one batch: neither output is lost. A
    // clip shorter than a second gives its video; its still has no frame,
    // and an earlier frame in the work folder is not taken for one.
    setJobMode(2);
    w->ChRnd->setChecked(false);
    setBackColor(w->PBackColor, Qt::blue);
    captions(true, true);
    w->TNum->setText(QStringLiteral("1"));
    // A second foreground, also named "fa", from another folder: half a second long, yellow and
    // silent.
    const QString other = fixtures::freshDir(QStringLiteral("pb-other")) + QStringLiteral("/fa.mov");
    fixtures::makeClip(other, 320, 240, 0.5, QStringLiteral("yellow"), 0);
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFF, other, 320, 240, QStringLiteral("0.5"));
    run();
    // The second output takes "(2)" rather than writing over "fa.mp4".
    EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("fa(2).mp4"), QStringLiteral("fa.mp4")}));
    EXPECT_NEAR(fixtures::toneHz(out + QStringLiteral("/fa.mp4")), 500, 40);
    const QString shortOut = out + QStringLiteral("/fa(2).mp4");
    EXPECT_NEAR(fixtures::probeDuration(shortOut), 0.5, 0.2);
    EXPECT_FALSE(fixtures::hasAudio(shortOut));
    EXPECT_TRUE(near(fixtures::framePixel(shortOut, 0.2, 160, 264), Qt::yellow));
    EXPECT_TRUE(isVideoOk(cell(2))) << cell(2).toStdString();
    // The still of the short clip: canvas and captions, no red frame of the
    // clip before it.
    const QImage shown = w->PBack->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The shown still of the short clip holds no red, so the red frame grabbed for "fa" was not
    // reused.
    EXPECT_EQ(countNear(shown, Qt::red, shown.rect(), 60), 0);
    expectInputsUntouched();
}

TEST_F(PictureBackgrounds, AFailedHardwareEncodeIsMadeAgainInSoftware)
{
    setJobMode(2);
    w->ChRnd->setChecked(false);
    w->TNum->setText(QStringLiteral("2"));
    // Pretends a hardware encoder was found, at index 2.
    w->HwAccelProbed = true;
    w->HwAccelIndex = 2;
    {
        // Signals blocked, so these widgets' change handlers do not run while the speed option is
        // set.
        const QSignalBlocker a(w->ChSpeed), b(w->CmbSpeed);
        w->ChSpeed->setChecked(true);
        w->CmbSpeed->setCurrentIndex(2);
    }
    QStringList panels;
    // Every text set on panel 5 is collected, including ones later replaced.
    const auto conn = QObject::connect(w->Stb, &PanelStatusBar::panelTextSet, [&](int panel, const QString &text) {
        if (panel == 5)
            panels << text;
    });
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    run();
    // Disconnected before the checks, so no later panel text is added.
    QObject::disconnect(conn);
    for (int n = 1; n <= 2; ++n) {
        const QString o = out + QStringLiteral("/fa/fa(000%1).mp4").arg(n);
        EXPECT_NEAR(fixtures::probeDuration(o), 2.0, 0.3) << o.toStdString();
        EXPECT_TRUE(near(fixtures::framePixel(o, 1.0, 160, 264), Qt::red)) << o.toStdString();
    }
    // The notice appears once in the batch, although both outputs are encoded after the fallback.
    EXPECT_EQ(panels.count(QStringLiteral("硬件加速失败，已改用软件编码")), 1);
    EXPECT_TRUE(isVideoOk(cell(1))) << cell(1).toStdString();
}

TEST_F(PictureBackgrounds, PreviewCallWritesNoOutputAndLeavesAFittedPicture)
{
    for (int mode : {4, 2}) {
        SCOPED_TRACE(mode);
        setJobMode(mode);
        w->ChRnd->setChecked(false);
        if (mode == 4) {
            add(w->MSFF, picture(QStringLiteral("f1.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
            add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
            w->MSFB->setRow(1);
        } else {
            add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
        }
        w->MSFF->setRow(1);
        // Removed first, so a leftover preview cannot pass the size checks.
        QFile::remove(work + QStringLiteral("/Pre2.jpg"));
        bool rebuild = false;
        QVariant result = 1;
        const int fw = w->MSFF->textMatrix(1, 3).toInt(), fh = w->MSFF->textMatrix(1, 4).toInt();
        // A preview call: it returns false and leaves the result invalid, and it writes nothing
        // into the output folder.
        EXPECT_FALSE(w->PicBackMix(false, false, QString(), QString(), rebuild, fw, fh, 0, QString(), result));
        EXPECT_FALSE(result.isValid());
        EXPECT_TRUE(filesBelow(out).isEmpty());
        EXPECT_EQ(w->PreviewRow, 1);
        // 640x360 and 320x432 fitted into the 430x270 area.
        const QSize want = mode == 4 ? QSize(430, 242) : QSize(200, 270);
        const QImage pre2 = pictureio::readPicture(work + QStringLiteral("/Pre2.jpg"));
        EXPECT_EQ(pre2.size(), want);
        EXPECT_EQ(w->PBack->pixmap().size(), want);
        EXPECT_EQ(w->PBack->contentsRect().size(), want);
        const QImage shown = w->PBack->pixmap().toImage();
        if (mode == 4) {
            // (215, 121) is the centre of the 430x242 preview, where the foreground sits.
            EXPECT_TRUE(near(shown.pixelColor(215, 121), Qt::red));
            EXPECT_TRUE(near(pre2.pixelColor(10, 121), Qt::blue));
        } else {
            // The frame of the video sits between the bands.
            EXPECT_TRUE(near(shown.pixelColor(100, 135), Qt::red));
        }
        // LZimu is left hidden after the preview.
        EXPECT_FALSE(ownVisible(w->LZimu));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

TEST_F(PictureBackgrounds, ColourCanvasIsReusedUntilRebuiltAndRandomColoursContrast)
{
    setJobMode(2);
    w->ChRnd->setChecked(false);
    captions(true, true);
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    w->MSFF->setRow(1);
    // Runs a preview and returns the top band's corner pixel, which shows the canvas colour.
    const auto preview = [&](bool rebuild) {
        QVariant result;
        w->PicBackMix(false, false, QString(), QString(), rebuild, 320, 240, 0, QString(), result);
        return pictureio::readPicture(work + QStringLiteral("/Pre2.jpg")).pixelColor(3, 3);
    };
    setBackColor(w->PBackColor, Qt::blue);
    EXPECT_TRUE(near(preview(false), Qt::blue)); // no canvas yet: painted
    setBackColor(w->PBackColor, Qt::yellow);
    // Without rebuild the canvas already painted is reused, so the new yellow does not show.
    EXPECT_TRUE(near(preview(false), Qt::blue)); // the painted canvas is used again
    EXPECT_TRUE(near(preview(true), Qt::yellow));

    // Random colours: the canvas from three draws, the captions in the
    // complement.
    w->ChRnd->setChecked(true);
    rng::setSource([] { return 0.2; });
    // Each of the three colour draws is 0.2, and 0.2 x 255 gives 51 per channel.
    EXPECT_TRUE(near(preview(false), QColor(51, 51, 51), 20));
    EXPECT_EQ(backColor(w->PBackColor), QColor(51, 51, 51));
    // The captions take the complement: 255 - 51 = 204.
    EXPECT_EQ(backColor(w->CmdColorTop), QColor(204, 204, 204));
    EXPECT_EQ(backColor(w->CmdColorBtm), QColor(204, 204, 204));
}

TEST_F(PictureBackgrounds, EffectOnAPictureBackground)
{
    setJobMode(2);
    w->ChPicBack->setChecked(true);
    captions(true, true);
    add(w->MSFF, redFore(), 320, 240, QStringLiteral("2"));
    add(w->MSFB, picture(QStringLiteral("yellow.jpg"), 640, 360, Qt::yellow), 640, 360, QStringLiteral("0"));
    w->MSFF->setRow(1);
    w->MSFB->setRow(1);
    // Index 1 of the effect combo is the effect named "1灰度".
    w->CmbEffect->setCurrentIndex(1); // "1灰度"
    QVariant result;
    bool rebuild = false;
    w->PicBackMix(false, false, QString(), QString(), rebuild, 320, 240, 0, QString(), result);
    const QColor band = pictureio::readPicture(work + QStringLiteral("/Pre2.jpg")).pixelColor(3, 3);
    // The yellow band must have equal channels after the effect, within 12.
    EXPECT_NEAR(band.red(), band.blue(), 12) << fixtures::colorText(band);
    EXPECT_NEAR(band.green(), band.blue(), 12) << fixtures::colorText(band);
    // The grey must stay bright: blue above 150.
    EXPECT_GT(band.blue(), 150) << fixtures::colorText(band);
}

TEST_F(PictureBackgrounds, ANameTooLongIsRefusedBeforeTheFirstOutput)
{
    setJobMode(4);
    w->TNum->setText(QStringLiteral("2"));
    // A 250-character name. The file is never made and never listed, since the batch must not get
    // as far as reading it.
    const QString name = QString(250, u'a');
    winsetup::addMediaRow(w->MSFF, mediaDir() + u'/' + name + QStringLiteral(".jpg"), 200, 100, QStringLiteral("0"));
    add(w->MSFB, picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue), 640, 360, QStringLiteral("0"));
    sui.ui.clear();
    w->CmdDo_Click();
    // The message names the second output, "(0002)", which has the longest name of the batch.
    expectOneCriticalMessage(sui.ui, QStringLiteral("文件名过长：") + name + QStringLiteral("(0002).jpg"));
    EXPECT_TRUE(filesBelow(out).isEmpty());
    // The stop button never appears, so the batch never started.
    EXPECT_FALSE(ownVisible(w->CmdStop)); // the batch never started
}

TEST_F(PictureBackgrounds, MediaLikeUsersOwnThroughTheAddDialogs)
{
    const QString dir = fixtures::freshDir(QStringLiteral("pb-real")) + QStringLiteral("/素材 文件夹");
    QDir().mkpath(dir);
    const QString phone = dir + QStringLiteral("/手机 视频 01.mp4");
    ASSERT_TRUE(fixtures::makeRotatedClip(phone, 640, 360, 2, QStringLiteral("red"), 500, 90));
    const QString odd = dir + QStringLiteral("/odd 853.mp4");
    ASSERT_TRUE(fixtures::makeOddSizedClip(odd, 853, 479, 2, QStringLiteral("red"), 600));
    const QString silent = dir + QStringLiteral("/无声.mp4");
    ASSERT_TRUE(fixtures::makeClip(silent, 320, 240, 2, QStringLiteral("red"), 0));
    const QString shortClip = dir + QStringLiteral("/short clip.mp4");
    ASSERT_TRUE(fixtures::makeClip(shortClip, 320, 240, 0.4, QStringLiteral("red"), 700));
    const QString jpeg = dir + QStringLiteral("/背景 one.jpg");
    ASSERT_TRUE(fixtures::makePicture(jpeg, 853, 479, Qt::blue));
    const QString alphaPng = dir + QStringLiteral("/背景 two.png");
    {
        QImage img(640, 360, QImage::Format_ARGB32);
        img.fill(QColor(0, 0, 255, 120));
        ASSERT_TRUE(img.save(alphaPng));
    }
    // Queues the file-dialog answer, then clicks the add button, so each row is probed as a user's
    // would be.
    const auto addByDialog = [&](bool fore, const QStringList &paths) {
        sui.ui.fileAnswers.push_back(paths);
        fore ? w->CmdAddFor_Click() : w->CmdAddBack_Click();
        sui.ui.clear();
        for (const QString &p : paths)
            listed << p;
    };

    // Job mode 2 over both stills.
    setJobMode(2);
    w->ChPicBack->setChecked(true);
    captions(true, true);
    w->TNum->setText(QStringLiteral("1"));
    addByDialog(true, {phone, odd, silent, shortClip});
    addByDialog(false, {jpeg, alphaPng});
    // Four rows plus one counted beyond them; the background grid likewise has 3 for two pictures.
    ASSERT_EQ(w->MSFF->rows(), 5);
    ASSERT_EQ(w->MSFB->rows(), 3);
    // The 90-degree-rotated phone clip is listed at its shown width, 360.
    EXPECT_EQ(w->MSFF->textMatrix(1, 3), QStringLiteral("360"));
    run();
    struct Want
    {
        QString name;
        QSize size;
        int Tb, videoW, videoH;
        double seconds;
        int tone;
    };
    const Want wants[] = {
        {QStringLiteral("手机 视频 01"), {360, 1152}, 384, 360, 640, 2, 500},
        {QStringLiteral("odd 853"), {854, 862}, 287, 853, 479, 2, 600},
        {QStringLiteral("无声"), {320, 432}, 144, 320, 240, 2, 0},
        {QStringLiteral("short clip"), {320, 432}, 144, 320, 240, 0.4, 700},
    };
    for (int i = 0; i < 4; ++i) {
        const Want &want = wants[i];
        const QString o = out + u'/' + want.name + QStringLiteral(".mp4");
        SCOPED_TRACE(o.toStdString());
        EXPECT_TRUE(isVideoOk(cell(i + 1))) << cell(i + 1).toStdString();
        EXPECT_EQ(fixtures::probeWidth(o), want.size.width());
        EXPECT_EQ(fixtures::probeHeight(o), want.size.height());
        EXPECT_NEAR(fixtures::probeDuration(o), want.seconds, 0.25);
        EXPECT_EQ(fixtures::hasAudio(o), want.tone > 0);
        const QImage frame = fixtures::frameImage(o, want.seconds / 2);
        ASSERT_FALSE(frame.isNull());
        // The video centre sits Tb below the top of the frame.
        EXPECT_TRUE(near(frame.pixelColor(want.videoW / 2, want.Tb + want.videoH / 2), Qt::red));
        // The bands show one of the stills: blue, or the half-transparent
        // blue as its colours are stored.
        const QColor band = frame.pixelColor(3, 3);
        EXPECT_GT(band.blue(), 80) << fixtures::colorText(band);
        // The band must not take the red of the foreground.
        EXPECT_LT(band.red(), 60) << fixtures::colorText(band);
    }
    expectInputsUntouched();

    // Job modes 4 and 5 with the stills as foregrounds and backgrounds.
    for (int mode : {4, 5}) {
        SCOPED_TRACE(mode);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        setJobMode(mode);
        const QString redPng = dir + QStringLiteral("/前景 红.png");
        {
            QImage img(853, 479, QImage::Format_ARGB32);
            img.fill(QColor(255, 0, 0, 128));
            ASSERT_TRUE(img.save(redPng));
        }
        const QString greenJpg = dir + QStringLiteral("/前景 绿.jpg");
        ASSERT_TRUE(fixtures::makePicture(greenJpg, 200, 100, QColor(0, 200, 0)));
        addByDialog(true, {redPng, greenJpg});
        addByDialog(false, {jpeg, alphaPng});
        ASSERT_EQ(w->MSFF->rows(), 3);
        run();
        for (int r = 1; r <= 2; ++r) {
            // Column 0 holds the foreground's name without its suffix, which the output carries
            // with ".jpg".
            const QString o = out + u'/' + w->MSFF->textMatrix(r, 0) + QStringLiteral(".jpg");
            SCOPED_TRACE(o.toStdString());
            EXPECT_TRUE(isOk(cell(r))) << cell(r).toStdString();
            const QImage img = pictureio::readPicture(o);
            ASSERT_FALSE(img.isNull());
            // The output has the size of whichever background it was given.
            EXPECT_TRUE(img.size() == QSize(853, 479) || img.size() == QSize(640, 360));
            EXPECT_EQ(fixtures::probeWidth(o), img.width());
            const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2 + 20);
            if (r == 1) // half-transparent red over blue
                EXPECT_TRUE(centre.red() > 90 && centre.red() < 215 && centre.blue() > 40 && centre.green() < 50) << fixtures::colorText(centre);
            else
                EXPECT_TRUE(near(centre, QColor(0, 200, 0))) << fixtures::colorText(centre);
        }
        expectInputsUntouched();
    }
}

TEST_F(PictureBackgrounds, PhonePhotosOfEveryOrientationAreLaidUpright)
{
    // Photos the way phones store them: four coloured quarters, stored on
    // their side or mirrored with the EXIF orientation that shows them
    // upright (0: no EXIF at all). Added through the dialogs, as a user
    // adds them.
    const QString dir = fixtures::freshDir(QStringLiteral("pb-phone"));
    const auto photo = [&](const QString &name, int o, int width, int height) {
        listed << fixtures::phonePhoto(dir, name, o, width, height);
        return listed.last();
    };
    const auto addByDialog = [&](bool fore, const QStringList &paths) {
        sui.ui.fileAnswers.push_back(paths);
        fore ? w->CmdAddFor_Click() : w->CmdAddBack_Click();
        sui.ui.clear();
    };
    // The foreground shown 96x64 in the middle of a background shown
    // 320x240: clear of the middles of the background's quarters.
    const QRect foreBox(112, 88, 96, 64);
    QStringList fores, backs;
    for (int o = 0; o <= 8; ++o) {
        fores << photo(QStringLiteral("fore"), o, 96, 64);
        // (o + 5) % 9 gives each foreground a background of another orientation, with all nine
        // used once.
        backs << photo(QStringLiteral("back"), (o + 5) % 9, 320, 240);
    }

    for (int mode : {5, 4}) {
        SCOPED_TRACE(testing::Message() << "job mode " << mode);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        setJobMode(mode);
        captions(false, false);
        ASSERT_EQ(w->CmbPos->currentIndex(), 6); // centre
        w->TNum->setText(QStringLiteral("1"));
        addByDialog(true, fores);
        addByDialog(false, backs);
        ASSERT_EQ(w->MSFF->rows(), 10);
        ASSERT_EQ(w->MSFB->rows(), 10);
        for (int r = 1; r <= 9; ++r) {
            // The grids list shown sizes, whatever the orientation the photo is stored in.
            EXPECT_EQ(w->MSFF->textMatrix(r, 3), QStringLiteral("96")) << r;
            EXPECT_EQ(w->MSFF->textMatrix(r, 4), QStringLiteral("64")) << r;
            EXPECT_EQ(w->MSFB->textMatrix(r, 3), QStringLiteral("320")) << r;
            EXPECT_EQ(w->MSFB->textMatrix(r, 4), QStringLiteral("240")) << r;
        }
        run();
        for (int r = 1; r <= 9; ++r) {
            SCOPED_TRACE(w->MSFF->textMatrix(r, 0).toStdString());
            EXPECT_TRUE(isOk(cell(r))) << cell(r).toStdString();
            const QString name = w->MSFF->textMatrix(r, 0);
            const QString o = out + u'/' + name + QStringLiteral(".jpg");
            const QImage img = pictureio::readPicture(o);
            ASSERT_EQ(img.size(), QSize(320, 240));
            // An empty string means every quarter has its colour in its place.
            EXPECT_EQ(fixtures::quartersMismatch(img, img.rect()), "") << "background";
            EXPECT_EQ(fixtures::quartersMismatch(img, foreBox), "") << "foreground";
        }
        expectInputsUntouched();
    }

    // Job mode 2: the photo is the canvas, stretched to the video and its
    // bands (320x432: 144 above, 48 below the video); the bands show its
    // upper and lower quarters.
    for (int o : {2, 3, 5, 6, 8}) {
        SCOPED_TRACE(testing::Message() << "job mode 2, orientation " << o);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        setJobMode(2);
        w->ChRnd->setChecked(false);
        w->ChPicBack->setChecked(true);
        captions(true, true);
        // Empty captions, so the bands show only the picture.
        w->TTopTxt->setPlainText(QString());
        w->TBtmTxt->setPlainText(QString());
        w->TNum->setText(QStringLiteral("1"));
        addByDialog(true, {redFore()});
        // Added by hand, since this test's dialog helper lists nothing itself.
        listed << redFore();
        addByDialog(false, {photo(QStringLiteral("canvas"), o, 400, 300)});
        EXPECT_EQ(w->MSFB->textMatrix(1, 3), QStringLiteral("400"));
        EXPECT_EQ(w->MSFB->textMatrix(1, 4), QStringLiteral("300"));
        run();
        EXPECT_TRUE(isVideoOk(cell(1))) << cell(1).toStdString();
        const QImage frame = fixtures::frameImage(out + QStringLiteral("/fa.mp4"), 1.0);
        ASSERT_EQ(frame.size(), QSize(320, 432));
        // Quarter centres: x 80 and 240 halve the 320 width, and y 72 and 408 are the middles of
        // the 144-row top band and of the 48 rows below the video (384 + 24).
        const QPoint middles[4] = {{80, 72}, {240, 72}, {80, 408}, {240, 408}};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(near(frame.pixelColor(middles[q]), fixtures::kQuarterColours[q]))
                << q << " " << fixtures::colorText(frame.pixelColor(middles[q]));
        EXPECT_TRUE(near(frame.pixelColor(160, 264), Qt::red));
        expectInputsUntouched();
    }
}

TEST_F(PictureBackgrounds, APictureCutShortOrNoPictureFailsItsRowAndSaysWhich)
{
    // A photo whose copy was cut short was laid as a grey block and its row
    // said "Ok！"; a picture no reader takes failed without a word of why.
    // Job mode 4 takes each foreground into the one background; job mode 5
    // takes the backgrounds in order, the second one cut short.
    const QString dir = fixtures::freshDir(QStringLiteral("pb-cut")) + QStringLiteral("/照片 cut");
    QDir().mkpath(dir);
    const QString good = dir + QStringLiteral("/good 1.jpg");
    ASSERT_TRUE(fixtures::makePicture(good, 320, 240, Qt::red));
    const QByteArray whole = bytesOf(good);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        const QString p = dir + u'/' + name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return p;
    };
    // The first half of a whole JPEG's bytes.
    const QString cut = write(QStringLiteral("半张.jpg"), whole.left(whole.size() / 2));
    const QString notes = write(QStringLiteral("notes.png"), "these are notes, not a picture\n");
    const QString blue = picture(QStringLiteral("blue.jpg"), 640, 360, Qt::blue);
    // A background cut to half its bytes in the same way.
    const QString cutBack = write(QStringLiteral("cut back.jpg"), bytesOf(blue).left(bytesOf(blue).size() / 2));

    struct Case
    {
        int mode;
        QStringList fores, backs;
        // The reason is checked as the bare file name, without its folder.
        QStringList want; // per foreground: "" made, else the reason named
    };
    const Case cases[] = {
        {4,
         {good, cut, notes, good},
         {blue},
         {QString(), QStringLiteral("半张.jpg"), QStringLiteral("notes.png"), QString()}},
        {5, {good, good, good}, {blue, cutBack, blue}, {QString(), QStringLiteral("cut back.jpg"), QString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        listed.clear();
        setJobMode(c.mode);
        captions(false, false);
        w->TNum->setText(QStringLiteral("1"));
        w->ChRnd->setChecked(false);
        for (const QString &f : c.fores)
            add(w->MSFF, f, 320, 240, QStringLiteral("0"));
        for (const QString &b : c.backs)
            add(w->MSFB, b, 640, 360, QStringLiteral("0"));
        run();
        int made = 0;
        for (int r = 1; r <= int(c.fores.size()); ++r) {
            SCOPED_TRACE(r);
            const QString &want = c.want[r - 1];
            if (want.isEmpty()) {
                EXPECT_TRUE(isOk(cell(r))) << cell(r).toStdString();
                ++made;
            } else {
                EXPECT_TRUE(isFailed(cell(r))) << cell(r).toStdString();
                EXPECT_TRUE(cell(r).endsWith(QStringLiteral("；无法读取图片：") + want)) << cell(r).toStdString();
            }
        }
        // Every picture made is whole: the red foreground in the blue.
        const QStringList files = filesBelow(out);
        // Exactly as many files as rows made: a cut picture leaves no file behind.
        EXPECT_EQ(files.size(), made) << files.join(u' ').toStdString();
        for (const QString &f : files) {
            SCOPED_TRACE(f.toStdString());
            const QImage img = pictureio::readPicture(out + u'/' + f);
            ASSERT_EQ(img.size(), QSize(640, 360));
            EXPECT_TRUE(near(img.pixelColor(320, 180), Qt::red)) << fixtures::colorText(img.pixelColor(320, 180));
            EXPECT_TRUE(near(img.pixelColor(20, 180), Qt::blue)) << fixtures::colorText(img.pixelColor(20, 180));
        }
        // No partial output of the batch is left in the output folder.
        EXPECT_TRUE(partialcheck::oursBelow(out).isEmpty());
        expectInputsUntouched();
    }
}

TEST_F(PictureBackgrounds, AWorkFolderTooSmallForAPictureIsNamedFull)
{
    // The work folder keeps more than a few megabytes free, but not enough
    // for the 3000 x 2000 background blended there (18 MB as a bitmap):
    // the write fails and gives its room back, so the folder no longer
    // looked full, and the rows failed without a word of why.
    SmallDisk disk(work, 64 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    // The window is staged again on the mounted folder.
    ASSERT_TRUE(winsetup::stageWindow(*w, work, out));
    // 17 MB is 17,825,792 bytes, below the 3000 x 2000 x 3 = 18,000,000 bytes of the background as
    // a bitmap.
    ASSERT_TRUE(disk.fillLeaving(17 * 1024 * 1024));
    const QString back = picture(QStringLiteral("large back.jpg"), 3000, 2000, Qt::blue);
    for (int mode : {4, 5}) {
        SCOPED_TRACE(mode);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        listed.clear();
        setJobMode(mode);
        captions(false, false);
        w->TNum->setText(QStringLiteral("1"));
        add(w->MSFF, picture(QStringLiteral("f1.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
        add(w->MSFF, picture(QStringLiteral("f2.jpg"), 200, 100, Qt::red), 200, 100, QStringLiteral("0"));
        add(w->MSFB, back, 3000, 2000, QStringLiteral("0"));
        run();
        for (int r = 1; r <= 2; ++r)
            EXPECT_TRUE(isFailed(cell(r)) && cell(r).endsWith(QStringLiteral("；工作目录空间已满")))
                << cell(r).toStdString();
        EXPECT_TRUE(filesBelow(out).isEmpty()) << filesBelow(out).join(u' ').toStdString();
        expectInputsUntouched();
    }
}
