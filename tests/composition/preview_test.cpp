// The preview of job modes 6 and 7 and the one play helper of the preview
// player, through the window with the real tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPixmap>
#include <QVideoSink>
#include <QVideoWidget>

#include "composition/picture_background.h"
#include "composition/tiling_window.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/player_frames.h"

namespace {

QString dir()
{
    static const QString d = fixtures::freshDir(QStringLiteral("tiling-preview"));
    return d;
}

QString clip(const QString &name, int w, int h, double s, const QString &colour, int tone)
{
    const QString p = dir() + u'/' + name + QStringLiteral(".mp4");
    if (!QFileInfo::exists(p))
        fixtures::makeClip(p, w, h, s, colour, tone);
    return p;
}

class TilingPreview : public TilingWindow
{
protected:
    // Job mode 7 with two 400 x 300 pictures (red, blue) in one row.
    void twoPictures()
    {
        mode(7);
        tiles(1, 2);
        const QString a = dir() + QStringLiteral("/a.jpg"), b = dir() + QStringLiteral("/b.jpg");
        fixtures::makePicture(a, 400, 300, Qt::red);
        fixtures::makePicture(b, 400, 300, Qt::blue);
        add(a, 400, 300, 0);
        add(b, 400, 300, 0);
        w->ChSame->setChecked(true);
    }
    // Job mode 6 with two 3 s 320 x 240 clips (red with sound, green
    // silent) and `cols` tiles in one row.
    void twoClips(int cols)
    {
        mode(6);
        tiles(1, cols);
        add(clip(QStringLiteral("r"), 320, 240, 3, QStringLiteral("red"), 500), 320, 240, 3);
        add(clip(QStringLiteral("g"), 320, 240, 3, QStringLiteral("green"), 0), 320, 240, 3);
    }
};

} // namespace

TEST_F(TilingPreview, MosaicPreviewLastsOneSecondAndShowsItsFirstFrame)
{
    twoClips(2);
    w->ChSame->setChecked(true);
    w->TCouple->setText(QStringLiteral("7"));
    const int vw = w->VWid, vh = w->VHeight;
    w->CmdPre_Click();

    const QString pre = w->WorkDir + QStringLiteral("/Pre.mp4");
    ASSERT_TRUE(QFileInfo::exists(pre));
    EXPECT_NEAR(fixtures::probeDuration(pre), 1, 0.2);
    EXPECT_EQ(fixtures::probeWidth(pre), 640);
    // The batch's number of outputs is the user's, not the preview's one.
    EXPECT_EQ(w->TCouple->text(), QStringLiteral("7"));
    EXPECT_EQ(w->VWid, vw);
    EXPECT_EQ(w->VHeight, vh);
    // The picture takes the mosaic's shape at the preview area's size.
    const QSize shown = picback::fitToArea(640, 240, w->Frame3->width() - 10, w->Frame3->height() - 30);
    ASSERT_FALSE(w->PBack->pixmap().isNull());
    EXPECT_EQ(w->PBack->pixmap().size(), shown);
    EXPECT_EQ(QImage(w->WorkDir + QStringLiteral("/Pre.jpg")).size(), shown);
    // Nothing reached the output folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(TilingPreview, ADoubleClickDuringABatchStartsNoPreview)
{
    // The batch's mosaic is being made when the user double-clicks a row:
    // no preview starts under it, and the batch makes its output.
    twoClips(2);
    w->ChSame->setChecked(true);
    w->TCouple->setText(QStringLiteral("1"));
    const QString pre = w->WorkDir + QStringLiteral("/Pre.mp4");
    QFile::remove(pre);
    sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    const bool clicked = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); }, [] { return procs::isRunning(QStringLiteral("RorIredi.exe")); },
        [&] {
            w->MSFF_DblClick();
            w->MSFB_DblClick();
        });
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(QFileInfo::exists(pre));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("视频多路拼合OK！")))
        << w->MSFF->textMatrix(1, 6).toStdString();

    // Afterwards a double click previews again.
    w->MSFF_DblClick();
    EXPECT_TRUE(QFileInfo::exists(pre));
}

TEST_F(TilingPreview, JoinHasNoPreview)
{
    twoClips(2);
    w->ChConcat->setChecked(true);
    const int beeps = sui.ui.beeps;
    w->CmdPre_Click();
    EXPECT_EQ(sui.ui.beeps, beeps + 1);
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/Pre.mp4")));
}

TEST_F(TilingPreview, TooFewFilesForOneOutputAreRefusedAndNothingIsMade)
{
    twoClips(3);
    w->ChSame->setChecked(false);
    w->TCouple->setText(QStringLiteral("4"));
    w->CmdPre_Click();
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_TRUE(sui.ui.messages[0].text.startsWith(u8("文件列表过少，无法生成足够多的不可复用的样本！")));
    EXPECT_TRUE(w->ChSame->isChecked());
    EXPECT_EQ(w->TCouple->text(), QStringLiteral("4"));
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/Pre.mp4")));
}

TEST_F(TilingPreview, ArrayPreviewIsScaledToTheArea)
{
    twoPictures();
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("3000x2000"));
    w->CmdPre_Click();
    const QSize shown = picback::fitToArea(3000, 2000, w->Frame3->width() - 10, w->Frame3->height() - 30);
    EXPECT_EQ(QImage(w->WorkDir + QStringLiteral("/Pre.jpg")).size(), shown);
    EXPECT_EQ(w->PBack->pixmap().size(), shown);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(TilingPreview, PictureVideoPreviewOnlyOnTheUsersPress)
{
    twoPictures();
    w->ChPicsToV->setChecked(true);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("240x320"));
    const QString pre = w->WorkDir + QStringLiteral("/Pre.mp4");

    // After files were added (NoUp) nothing is made.
    w->NoUp = true;
    w->CmdPre->setFocus();
    w->CmdPre_Click();
    EXPECT_FALSE(QFileInfo::exists(pre));

    w->CmdPre_MouseDown();
    w->CmdPre->setFocus();
    w->CmdPre_Click();
    ASSERT_TRUE(QFileInfo::exists(pre));
    // One second per picture.
    EXPECT_NEAR(fixtures::probeDuration(pre), 2, 0.2);
    EXPECT_EQ(fixtures::probeWidth(pre), 240);
    EXPECT_EQ(w->SSTab1->tab(), 8);
    ASSERT_NE(w->wmp, nullptr);
    EXPECT_EQ(w->wmp->source().toLocalFile(), QFileInfo(pre).absoluteFilePath());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(TilingPreview, PreviewGivesTheCaptionBackAndSaysWhyItMadeNothing)
{
    // Made: the caption is the window's own again afterwards (a mosaic, a
    // picture video, an array). Not made: the press learns why.
    const QString junk = dir() + QStringLiteral("/junk.mp4");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    struct Case
    {
        const char *name;
        int mode;
        bool toVideo;
        QStringList files; // empty name: the junk file
        int cols;
        QString message; // "" when the preview is made
    };
    const QString r = clip(QStringLiteral("r"), 320, 240, 3, QStringLiteral("red"), 500);
    const QString a = dir() + QStringLiteral("/a.jpg");
    fixtures::makePicture(a, 400, 300, Qt::red);
    const Case cases[] = {
        {"mosaic", 6, false, {r, r}, 2, QString()},
        {"picture video", 7, true, {a, a}, 2, QString()},
        {"array", 7, false, {a, a}, 2, QString()},
        {"too few in order", 6, false, {r, r}, 3,
         QStringLiteral("列表中只有2个文件，不足一个拼版所需的3个！\r\n建议增加列表文件数，或者减少行数、列数，"
                        "或者取消勾选【按顺序依次提取】并勾选【可复用】！")},
        {"tool failed", 6, false, {r, QString()}, 2, QStringLiteral("预览生成失败，请检查所选文件能否正常打开！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->MSFF->clearRows();
        mode(c.mode);
        tiles(1, c.cols);
        w->ChPicsToV->setChecked(c.toVideo);
        if (c.toVideo)
            FPub::SetComboText(w->CmbOutSize, QStringLiteral("240x320"));
        for (const QString &f : c.files)
            add(f.isEmpty() ? junk : f, f.endsWith(QStringLiteral(".jpg")) ? 400 : 320,
                f.endsWith(QStringLiteral(".jpg")) ? 300 : 240, f.endsWith(QStringLiteral(".jpg")) ? 0 : 3);
        w->ChSame->setChecked(true);
        w->ChOrder->setChecked(true);
        w->setWindowTitle(QStringLiteral("TandemixV1.0"));
        sui.ui.clear();
        w->CmdPre_MouseDown();
        w->CmdPre->setFocus();
        w->CmdPre_Click();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("TandemixV1.0"));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(sui.ui.messages.isEmpty()) << sui.ui.texts().join(u'|').toStdString();
        } else {
            ASSERT_EQ(sui.ui.messages.size(), 1) << sui.ui.texts().join(u'|').toStdString();
            EXPECT_EQ(sui.ui.messages[0].text, c.message);
        }
    }
    w->ChPicsToV->setChecked(false);
}

TEST_F(TilingPreview, SwitchingToATilingModeWithAnEmptyListSaysNothing)
{
    // The switch sets a position and a mix, which press the preview: with
    // no file listed it says nothing and changes no option of the user's.
    for (const int m : {6, 7}) {
        SCOPED_TRACE(m);
        w->MSFF->clearRows();
        w->ChSame->setChecked(false);
        w->CmbMatch->setCurrentIndex(0);
        sui.ui.clear();
        w->CmbMatch->setCurrentIndex(m);
        EXPECT_TRUE(sui.ui.messages.isEmpty()) << sui.ui.texts().join(u'|').toStdString();
        EXPECT_FALSE(w->ChSame->isChecked());
    }
}

TEST_F(TilingPreview, PictureVideoPreviewPlaysOnThePlayerPage)
{
    // The work folder under the program's own name, which is Chinese on
    // every machine.
    const QString cjk = w->WorkDir + QStringLiteral("/Velmora视频画中画输出");
    ASSERT_TRUE(QDir().mkpath(cjk));
    ASSERT_TRUE(winsetup::stageWindow(*w, cjk, out));
    twoPictures();
    w->ChPicsToV->setChecked(true);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("240x320"));
    PlayerFrames frames(*w);
    // The middle of the frame lies inside each 240 x 180 picture.
    frames.watch({QPoint(120, 160)}, w->CmdPre);
    // The user presses the button again while the clip plays: no second
    // preview may start under this one.
    int plays = 0;
    QObject::connect(w->wmp, &QMediaPlayer::sourceChanged, w.get(), [&](const QUrl &u) { plays += !u.isEmpty(); });
    QObject::connect(w->wmpVideo->videoSink(), &QVideoSink::videoFrameChanged, w.get(),
                     [&] {
                         w->CmdPre_MouseDown();
                         w->CmdPre->setFocus();
                         w->CmdPre->click();
                     },
                     Qt::SingleShotConnection);
    w->CmdPre_MouseDown();
    w->CmdPre->setFocus();
    w->CmdPre_Click();

    const QString pre = cjk + QStringLiteral("/Pre.mp4");
    ASSERT_TRUE(QFileInfo::exists(pre));
    EXPECT_EQ(w->wmp->source().toLocalFile(), pre);
    // Its two seconds of pictures (each of the two may be picked twice)
    // played to the end.
    const int shown = frames.count(QSize(240, 320), {Qt::red}) + frames.count(QSize(240, 320), {Qt::blue});
    EXPECT_GE(shown, 30) << frames.frames().size();
    EXPECT_EQ(plays, 1);
    // The button, the operations and the tabs were off while it played, and
    // are back, with the focus on the button.
    EXPECT_TRUE(frames.allWhileBusyOnShownPage());
    EXPECT_TRUE(w->CmdPre->isEnabled());
    EXPECT_TRUE(w->Frame1->isEnabled());
    EXPECT_TRUE(w->SSTab1->isEnabled());
    EXPECT_EQ(w->focusWidget(), w->CmdPre);
    EXPECT_EQ(w->wmp->mediaStatus(), QMediaPlayer::EndOfMedia);
    EXPECT_EQ(w->SSTab1->tab(), 8);
}

TEST_F(TilingPreview, PlayHelperPlaysRemadeFilesAndEndsItsWait)
{
    const QString p = w->WorkDir + QStringLiteral("/Play.mp4");
    EXPECT_EQ(w->PlayPreviewClip(p, 5000), FPub::PlayEnd::NotStarted);

    ASSERT_TRUE(QFile::copy(clip(QStringLiteral("p1"), 160, 120, 1, QStringLiteral("red"), 440), p));
    const FPub::PlayEnd first = w->PlayPreviewClip(p, 20000);
    EXPECT_EQ(first, FPub::PlayEnd::EndOfMedia);
    // A sound output only where a sound device is.
    EXPECT_EQ(w->wmp->audioOutput() != nullptr, !QMediaDevices::audioOutputs().isEmpty());

    // The same name, a new file: played again, not ignored.
    QFile::remove(p);
    ASSERT_TRUE(QFile::copy(clip(QStringLiteral("p2"), 160, 120, 1, QStringLiteral("blue"), 0), p));
    EXPECT_EQ(w->PlayPreviewClip(p, 20000), FPub::PlayEnd::EndOfMedia);
    EXPECT_EQ(w->wmp->source().toLocalFile(), QFileInfo(p).absoluteFilePath());

    // A limit ends the wait and stops the player.
    const QString longer = clip(QStringLiteral("p3"), 160, 120, 3, QStringLiteral("green"), 440);
    EXPECT_EQ(w->PlayPreviewClip(longer, 300), FPub::PlayEnd::TimedOut);
    EXPECT_EQ(w->wmp->playbackState(), QMediaPlayer::StoppedState);

    // A file that is no video ends the wait with an error.
    const QString junk = w->WorkDir + QStringLiteral("/Junk.mp4");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_EQ(w->PlayPreviewClip(junk, 20000), FPub::PlayEnd::Error);
}

TEST_F(TilingPreview, PlayHelperPlaysFilesOfAnyName)
{
    const QString source = clip(QStringLiteral("named"), 160, 120, 1, QStringLiteral("red"), 440);
    const QString folder = w->WorkDir + QStringLiteral("/视频 预览");
    ASSERT_TRUE(QDir().mkpath(folder));
    PlayerFrames frames(*w);
    frames.watch({QPoint(80, 60)});
    for (const char *name : {"plain.mp4", "画中画.mp4", "a b.mp4", "100% #1?.mp4", "it's [x];y,z.mp4"}) {
        SCOPED_TRACE(name);
        const QString p = folder + u'/' + QString::fromUtf8(name);
        QFile::remove(p);
        ASSERT_TRUE(QFile::copy(source, p));
        frames.clear();
        EXPECT_EQ(w->PlayPreviewClip(p, 20000), FPub::PlayEnd::EndOfMedia);
        EXPECT_EQ(w->wmp->source().toLocalFile(), p);
        EXPECT_GE(frames.count(QSize(160, 120), {Qt::red}), 5) << frames.frames().size();
    }
}

TEST_F(TilingPreview, PreviewLeavesRowsAndStatusPanelsAsTheyWere)
{
    // A preview is no batch: the rows and the status panels say afterwards
    // what they said before it (here what an earlier batch left), and no
    // in-progress text of the preview's steps is left anywhere.
    const QString r = clip(QStringLiteral("r"), 320, 240, 3, QStringLiteral("red"), 500);
    const QString g = clip(QStringLiteral("g"), 320, 240, 3, QStringLiteral("green"), 0);
    const QString a = dir() + QStringLiteral("/a.jpg"), b = dir() + QStringLiteral("/b.jpg");
    fixtures::makePicture(a, 400, 300, Qt::red);
    fixtures::makePicture(b, 400, 300, Qt::blue);
    struct Case
    {
        const char *name;
        int mode;
        bool toVideo, wipe;
        QString made;
    };
    const Case cases[] = {
        {"mosaic", 6, false, false, QStringLiteral("/Pre.mp4")},
        {"array", 7, false, false, QStringLiteral("/Pre.jpg")},
        {"picture video", 7, true, false, QStringLiteral("/Pre.mp4")},
        {"picture video with the wipe", 7, true, true, QStringLiteral("/Pre.mp4")},
    };
    const QString before1 = QStringLiteral("Ok！0.12Mb；00:00:03"), before2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->MSFF->clearRows();
        mode(c.mode);
        tiles(1, 2);
        w->ChPicsToV->setChecked(c.toVideo);
        if (c.toVideo)
            FPub::SetComboText(w->CmbOutSize, QStringLiteral("160x120"));
        pick(w->CmbEff, c.wipe ? w->CmbEff->count() - 1 : 0);
        if (c.mode == 6) {
            add(r, 320, 240, 3);
            add(g, 320, 240, 3);
        } else {
            add(a, 400, 300, 0);
            add(b, 400, 300, 0);
        }
        w->ChSame->setChecked(true);
        w->ChOrder->setChecked(true);
        w->MSFF->setTextMatrix(1, 6, before1);
        w->MSFF->setTextMatrix(2, 6, before2);
        w->Stb->setPanelText(4, QStringLiteral("panel 4"));
        w->Stb->setPanelText(5, QStringLiteral("panel 5"));
        QFile::remove(w->WorkDir + c.made);
        sui.ui.clear();
        w->CmdPre_MouseDown();
        w->CmdPre->setFocus();
        w->CmdPre_Click();
        EXPECT_TRUE(QFileInfo::exists(w->WorkDir + c.made));
        EXPECT_TRUE(sui.ui.messages.isEmpty()) << sui.ui.texts().join(u'|').toStdString();
        EXPECT_EQ(w->MSFF->textMatrix(1, 6).toStdString(), before1.toStdString());
        EXPECT_EQ(w->MSFF->textMatrix(2, 6).toStdString(), before2.toStdString());
        EXPECT_EQ(w->Stb->panelText(4).toStdString(), "panel 4");
        EXPECT_EQ(w->Stb->panelText(5).toStdString(), "panel 5");
    }
    w->ChPicsToV->setChecked(false);
    pick(w->CmbEff, 0);
}
