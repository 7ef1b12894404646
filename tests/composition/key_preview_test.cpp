// The key preview played on the player's tab, the opacity preview and the
// play button, through the window with the real tool and player.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMediaPlayer>
#include <QSignalBlocker>

#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/player_frames.h"
#include "support/window_setup.h"

namespace {

using fixtures::Clip;

constexpr int kForeTone = 660;

QString keyed()
{
    const QString p = fixtures::clipFolder() + QStringLiteral("/keyed.mp4");
    if (!QFileInfo::exists(p))
        fixtures::makeKeyedClip(p, kForeTone);
    return p;
}

// The keyed clip without any sound stream.
QString silentKeyed()
{
    const QString p = fixtures::clipFolder() + QStringLiteral("/keyed-silent.mp4");
    if (!QFileInfo::exists(p))
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=0x00FF00:s=320x240:r=25:d=2,drawbox=x=100:y=80:w=120:h=80:"
                                            "color=red:t=fill"),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-y"), p});
    return p;
}

// The keyed picture for 4 s (all the preview cuts), its sound ending after
// half a second.
QString shortSoundKeyed()
{
    const QString p = fixtures::clipFolder() + QStringLiteral("/keyed-short-sound.mp4");
    if (!QFileInfo::exists(p))
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=0x00FF00:s=320x240:r=25:d=4,drawbox=x=100:y=80:w=120:h=80:"
                                            "color=red:t=fill"),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=%1:duration=0.5").arg(kForeTone),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                             QStringLiteral("aac"), QStringLiteral("-y"), p});
    return p;
}

Clip back(double seconds)
{
    return fixtures::sharedClip(QStringLiteral("kback%1").arg(seconds), 640, 360, seconds, QStringLiteral("blue"),
                                Qt::blue, 440);
}

class KeyPreview : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        pick(w->CmbColorKT, w->CmbColorKT->findText(QStringLiteral("绿色")));
        w->show();
    }
    static void pick(QComboBox *c, int index)
    {
        const QSignalBlocker block(c);
        c->setCurrentIndex(index);
    }
    void lists(const QString &fore, double backSeconds)
    {
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        winsetup::addMediaRow(w->MSFF, fore, 320, 240, QStringLiteral("2"));
        winsetup::addMediaRow(w->MSFB, back(backSeconds).path, 640, 360, QString::number(backSeconds));
    }
    QString tmp() const { return work + QStringLiteral("/Tmp.mp4"); }
    void expectControlsBack()
    {
        EXPECT_EQ(w->SSTab1->tab(), 8);
        EXPECT_TRUE(w->SSTab1->isEnabled());
        EXPECT_TRUE(w->CmdKoutuPre->isEnabled());
    }
    // The red box kept where the foreground lies, the green keyed out to the
    // blue behind it, the blue beyond the foreground.
    void expectKeyed(double seconds = 2)
    {
        ASSERT_TRUE(QFileInfo::exists(tmp()));
        EXPECT_EQ(fixtures::probeWidth(tmp()), 640);
        EXPECT_EQ(fixtures::probeHeight(tmp()), 360);
        EXPECT_NEAR(fixtures::probeDuration(tmp()), seconds, 0.3);
        const QImage frame = fixtures::frameImage(tmp(), 1);
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(160, 120), Qt::red, 40))
            << fixtures::colorText(frame.pixelColor(160, 120));
        EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(30, 30), Qt::blue, 40))
            << fixtures::colorText(frame.pixelColor(30, 30));
        EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(500, 300), Qt::blue, 40));
    }
};

} // namespace

TEST_F(KeyPreview, NamedAndAutomaticKeyColour)
{
    lists(keyed(), 3);
    for (const QString &colour : {QStringLiteral("绿色"), QStringLiteral("自动")}) {
        SCOPED_TRACE(colour.toStdString());
        pick(w->CmbColorKT, w->CmbColorKT->findText(colour));
        ASSERT_EQ(w->CmbColorKT->currentText(), colour);
        QFile::remove(tmp());
        w->CmdKoutuPre_Click();
        expectKeyed();
        EXPECT_NEAR(fixtures::toneHz(tmp()), kForeTone, 30);
        EXPECT_EQ(w->wmp->source().toLocalFile(), QFileInfo(tmp()).absoluteFilePath());
        expectControlsBack();
    }
}

TEST_F(KeyPreview, ClipsWithNonSquarePixelsAreLaidAtTheirShownShape)
{
    // Foreground and background stored 480x360 with 4:3 pixels (shown
    // 640x360). The foreground's red box, drawn 90x120 in stored pixels,
    // shows as a 120x120 square.
    const QString dir = fixtures::clipFolder();
    const QString fore = dir + QStringLiteral("/keyed-wide.mp4");
    const QString wideBack = dir + QStringLiteral("/kback-wide.mp4");
    if (!QFileInfo::exists(fore))
        ASSERT_TRUE(fixtures::makeNonSquareClip(fore, 480, 360, QStringLiteral("4/3"), 2,
                                                QStringLiteral("0x00FF00"), QRect(195, 120, 90, 120),
                                                QStringLiteral("red"), kForeTone));
    if (!QFileInfo::exists(wideBack))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wideBack, 480, 360, QStringLiteral("4/3"), 3,
                                                QStringLiteral("blue"), QRect(0, 0, 2, 2), QStringLiteral("blue"),
                                                440));
    for (const QString &b : {back(3).path, wideBack}) {
        SCOPED_TRACE(b.toStdString());
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        winsetup::addProbedRow(w->MSFF, fore, QStringLiteral("2"));
        winsetup::addProbedRow(w->MSFB, b, QStringLiteral("3"));
        QFile::remove(tmp());
        w->CmdKoutuPre_Click();
        ASSERT_TRUE(QFileInfo::exists(tmp()));
        EXPECT_EQ(fixtures::probeWidth(tmp()), 640);
        EXPECT_EQ(fixtures::probeHeight(tmp()), 360);
        EXPECT_EQ(fixtures::probeSampleAspect(tmp()), QStringLiteral("1:1"));
        const QImage frame = fixtures::frameImage(tmp(), 1);
        ASSERT_EQ(frame.size(), QSize(640, 360));
        const QRect red = fixtures::colourBox(frame, Qt::red, 90);
        EXPECT_NEAR(red.width(), 120, 3) << red.width() << "x" << red.height();
        EXPECT_NEAR(red.height(), 120, 3) << red.width() << "x" << red.height();
        // The green is keyed out over the whole of the shown foreground.
        EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(600, 300), Qt::blue, 40))
            << fixtures::colorText(frame.pixelColor(600, 300));
        expectControlsBack();
    }
}

TEST_F(KeyPreview, KeyedClipPlaysOnThePlayerPageUntilItEnds)
{
    // The work folder under the program's own name, which is Chinese on
    // every machine.
    const QString cjk = work + QStringLiteral("/Velmora视频画中画输出");
    ASSERT_TRUE(QDir().mkpath(cjk));
    ASSERT_TRUE(winsetup::stageWindow(*w, cjk, out));
    lists(keyed(), 3);
    PlayerFrames frames(*w);
    // The red box kept, the green around it keyed out to the blue behind.
    frames.watch({QPoint(160, 120), QPoint(30, 30), QPoint(500, 300)}, w->CmdKoutuPre);
    w->CmdKoutuPre_Click();

    const QString clip = cjk + QStringLiteral("/Tmp.mp4");
    ASSERT_TRUE(QFileInfo::exists(clip));
    EXPECT_EQ(w->wmp->source().toLocalFile(), clip);
    // Played to its end: most of its 50 frames came out, keyed, while the
    // button and the tabs stayed off and the picture lay on the shown page.
    EXPECT_GE(frames.count(QSize(640, 360), {Qt::red, Qt::blue, Qt::blue}), 25) << frames.frames().size();
    EXPECT_TRUE(frames.allWhileBusyOnShownPage());
    EXPECT_EQ(w->wmp->mediaStatus(), QMediaPlayer::EndOfMedia);
    expectControlsBack();
}

TEST_F(KeyPreview, ForegroundsWithoutSoundOrWithShortSoundKeepEveryPicture)
{
    const struct
    {
        const char *name;
        QString fore;
        double seconds; // of pictures, all kept
        bool sound;
    } cases[] = {{"silent", silentKeyed(), 2, false}, {"sound ends at 0.5 s", shortSoundKeyed(), 4, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lists(c.fore, 5);
        w->CmdKoutuPre_Click();
        expectKeyed(c.seconds);
        EXPECT_EQ(fixtures::hasAudio(tmp()), c.sound);
        expectControlsBack();
    }
}

TEST_F(KeyPreview, EveryPressPlaysItsOwnClipOnly)
{
    // The clip ends with the shorter input: about 1 s (the sound may run a
    // few frames longer), then 2 s.
    lists(keyed(), 1);
    w->CmdKoutuPre_Click();
    ASSERT_NE(w->wmp, nullptr);
    const double first = double(w->wmp->duration());
    EXPECT_NEAR(first, 1150, 250);
    lists(keyed(), 3);
    w->CmdKoutuPre_Click();
    EXPECT_NEAR(double(w->wmp->duration()), 2000, 300);
    EXPECT_GT(double(w->wmp->duration()), first + 500);
    EXPECT_EQ(w->wmp->source().toLocalFile(), QFileInfo(tmp()).absoluteFilePath());

    // A foreground the tool cannot read makes no clip: the last one is gone
    // and nothing plays.
    const QString junk = fixtures::clipFolder() + QStringLiteral("/junk.mp4");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    lists(junk, 3);
    w->CmdKoutuPre_Click();
    EXPECT_FALSE(QFileInfo::exists(tmp()));
    EXPECT_TRUE(w->wmp->source().isEmpty());
    EXPECT_EQ(w->wmp->playbackState(), QMediaPlayer::StoppedState);
    expectControlsBack();
}

TEST_F(KeyPreview, EmptyListsAreNamed)
{
    struct Case
    {
        bool fore, back;
        const char *text;
        QPushButton *FPub::*focus;
    };
    for (const Case &c : {Case{false, true, "请先添加前景视频！", &FPub::CmdAddFor},
                          Case{false, false, "请先添加前景视频！", &FPub::CmdAddFor},
                          Case{true, false, "请先添加背景视频！", &FPub::CmdAddBack}}) {
        SCOPED_TRACE(c.text);
        sui.ui.clear();
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        if (c.fore)
            winsetup::addMediaRow(w->MSFF, keyed(), 320, 240, QStringLiteral("2"));
        if (c.back)
            winsetup::addMediaRow(w->MSFB, back(3).path, 640, 360, QStringLiteral("3"));
        // Through the button, as the user presses it.
        w->CmdKoutuPre->setEnabled(true);
        w->CmdKoutuPre->click();
        expectOneCriticalMessage(sui.ui, QString::fromUtf8(c.text));
        EXPECT_EQ(w->focusWidget(), w.get()->*c.focus);
        EXPECT_FALSE(QFileInfo::exists(tmp()));
        EXPECT_TRUE(w->CmdKoutuPre->isEnabled());
    }
}

TEST_F(KeyPreview, OpacityPreviewOfTheShownForeground)
{
    // A preview puts the red foreground into PFor.
    winsetup::addMediaRow(w->MSFF, fixtures::sharedClip(QStringLiteral("ofore"), 320, 240, 2, QStringLiteral("red"),
                                                        Qt::red, 880).path,
                          320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFB, back(2).path, 640, 360, QStringLiteral("2"));
    w->PreviewAreaW = w->Frame3->width() - 10;
    w->PreviewAreaH = w->Frame3->height() - 30;
    pick(w->CmbTouM, 0);
    pick(w->CmbPos, 6);
    {
        const QSignalBlocker block(w->TFSize);
        w->TFSize->setText(QStringLiteral("85"));
    }
    w->CmdPre_Click();
    ASSERT_EQ(w->PFor->size(), QSize(323, 242));
    const QString png = work + QStringLiteral("/Png.png");

    sui.ui.clear();
    w->TMixTouM->setText(QStringLiteral("50"));
    const QImage made(png);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made.size(), QSize(323, 242));
    EXPECT_NEAR(qAlpha(made.pixel(160, 120)), 128, 3);
    EXPECT_TRUE(fixtures::nearColor(QColor(made.pixel(160, 120)), Qt::red, 30));
    // Opened under its own name.
    EXPECT_EQ(sui.ui.opened, QStringList{png});
    EXPECT_FALSE(w->PFor->pixmap().isNull());

    // During a batch the picture is made, but no viewer comes up.
    sui.ui.clear();
    w->CmdStop->show();
    w->CmdStop->setEnabled(true);
    w->TMixTouM->setText(QStringLiteral("30"));
    EXPECT_NEAR(qAlpha(QImage(png).pixel(160, 120)), 77, 3);
    EXPECT_TRUE(sui.ui.opened.isEmpty());
    w->CmdStop->hide();

    // The upper bound of the random opacity follows the typing.
    w->TMixTouM2->setText(QStringLiteral("60"));
    w->TMixTouM->setText(QStringLiteral("8"));
    EXPECT_EQ(w->TMixTouM2->text(), QStringLiteral("60"));
    w->TMixTouM->setText(QStringLiteral("80"));
    EXPECT_EQ(w->TMixTouM->text(), QStringLiteral("80"));
    EXPECT_EQ(w->TMixTouM2->text(), QStringLiteral("80"));
}

TEST_F(KeyPreview, OpacityPreviewWithoutAPictureOpensNothing)
{
    // No preview yet: nothing to make semi-transparent.
    w->TMixTouM->setText(QStringLiteral("40"));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Png.png")));
    EXPECT_TRUE(sui.ui.opened.isEmpty());
}

TEST_F(KeyPreview, PlayButtonOpensTheCurrentRowOfTheLastList)
{
    const QString a = fixtures::clipFolder() + QStringLiteral("/a.mp4");
    const QString b = fixtures::clipFolder() + QStringLiteral("/b.mp4");
    const QString c = fixtures::clipFolder() + QStringLiteral("/c.mp4");
    // Nothing in the list that had the focus: nothing opens.
    w->ActiveList = 1;
    w->CmdPlay->click();
    EXPECT_TRUE(sui.ui.opened.isEmpty());

    winsetup::addMediaRow(w->MSFF, a, 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFF, b, 320, 240, QStringLiteral("2"));
    winsetup::addMediaRow(w->MSFB, c, 640, 360, QStringLiteral("2"));
    w->MSFF->setRow(2);
    w->CmdPlay->click();
    w->ActiveList = 0;
    w->CmdPlay->click();
    EXPECT_EQ(sui.ui.opened, (QStringList{b, c}));

    w->MSFB->clearRows();
    w->CmdPlay->click();
    EXPECT_EQ(sui.ui.opened.size(), 2);
}

TEST_F(KeyPreview, PhonePhotoBackgroundIsUprightForTheWholeClip)
{
    // A background photo shown 320x240 (the sideways ones stored 240x320)
    // with the EXIF orientation that shows it upright, in the row as the
    // probe reads it: the keyed clip lies over the photo as shown, for as
    // long as the clip lasts. A GIF of the picture as well, and a photo
    // whose name the tool would read as a numbered series ("%d": it would
    // take the green decoy beside it).
    const QString dir = fixtures::freshDir(QStringLiteral("key-phone"));
    QStringList stills;
    for (int o : {0, 5, 6})
        stills << fixtures::phonePhoto(dir, QStringLiteral("photo"), o, 320, 240);
    stills << fixtures::quartersGif(dir, 320, 240);
    stills << dir + QStringLiteral("/photo%d.jpg");
    ASSERT_TRUE(QFile::copy(stills.first(), stills.last()));
    ASSERT_TRUE(fixtures::makePicture(dir + QStringLiteral("/photo1.jpg"), 320, 240, Qt::green));
    for (const QString &photo : stills) {
        SCOPED_TRACE(photo.toStdString());
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        winsetup::addMediaRow(w->MSFF, keyed(), 320, 240, QStringLiteral("2"));
        winsetup::addProbedRow(w->MSFB, photo, QStringLiteral("0"));
        QFile::remove(tmp());
        w->CmdKoutuPre_Click();
        ASSERT_TRUE(QFileInfo::exists(tmp()));
        EXPECT_EQ(fixtures::probeWidth(tmp()), 320);
        EXPECT_EQ(fixtures::probeHeight(tmp()), 240);
        EXPECT_NEAR(fixtures::probeVideoDuration(tmp()), 2, 0.3);
        for (double t : {0.2, 1.5}) {
            const QImage frame = fixtures::frameImage(tmp(), t);
            EXPECT_EQ(fixtures::quartersMismatch(frame, QRect(0, 0, 320, 240)), "") << t;
            EXPECT_TRUE(fixtures::nearColor(frame.pixelColor(160, 120), Qt::red, 40)) << t;
        }
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/PreBack.png")));
        expectControlsBack();
    }
}
