// The still preview of the pair modes and of the blend series, through the
// window with the real tool: what PBack and PFor show, where and how large,
// and what the work folder holds afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTest>
#include <QApplication>

#include "platform/process_registry.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/process_checks.h"
#include "support/window_setup.h"
#include "toolrun/tool_start.h"

namespace {

using fixtures::Clip;

Clip back()
{
    return fixtures::sharedClip(QStringLiteral("back"), 640, 360, 2, QStringLiteral("blue"), Qt::blue, 440);
}

Clip fore()
{
    return fixtures::sharedClip(QStringLiteral("fore"), 320, 240, 2, QStringLiteral("red"), Qt::red, 880);
}

// A 640x360 test pattern with sharp edges everywhere.
QString pattern()
{
    const QString p = fixtures::clipFolder() + QStringLiteral("/pattern.mp4");
    if (!QFileInfo::exists(p))
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=size=640x360:rate=25:duration=2"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p"), QStringLiteral("-y"), p});
    return p;
}

QString redPicture()
{
    const QString p = fixtures::clipFolder() + QStringLiteral("/red.jpg");
    if (!QFileInfo::exists(p))
        fixtures::makePicture(p, 320, 240, Qt::red);
    return p;
}

// How sharply neighbouring pixels differ: the squares of their
// differences, summed over the picture (a blurred edge gives smaller steps).
double roughness(const QImage &img)
{
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x + 1 < img.width(); ++x) {
            const int d = qGray(img.pixel(x, y)) - qGray(img.pixel(x + 1, y));
            sum += d * d;
        }
    return sum;
}

// Every file of a folder with its size and time of change.
QMap<QString, QString> folderState(const QString &dir)
{
    QMap<QString, QString> m;
    for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        m.insert(fi.fileName(), QString::number(fi.size()) + u' ' +
                                    QString::number(fi.lastModified().toMSecsSinceEpoch()));
    return m;
}

class StillPreview : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        w->PreviewAreaW = w->Frame3->width() - 10;
        w->PreviewAreaH = w->Frame3->height() - 30;
        quiet(w->TFSize, QStringLiteral("85"));
        pick(w->CmbMatch, 0);
        pick(w->CmbPos, 6);
        pick(w->CmbTouM, 0);
        w->show();
    }

    static void pick(QComboBox *c, int index)
    {
        const QSignalBlocker block(c);
        c->setCurrentIndex(index);
    }
    static void quiet(QLineEdit *e, const QString &text)
    {
        const QSignalBlocker block(e);
        e->setText(text);
    }
    static void tick(QCheckBox *c, bool on)
    {
        const QSignalBlocker block(c);
        c->setChecked(on);
    }
    void addFore(const QString &path, int width, int height, const QString &duration)
    {
        winsetup::addMediaRow(w->MSFF, path, width, height, duration);
    }
    void addBack(const QString &path, int width, int height, const QString &duration)
    {
        winsetup::addMediaRow(w->MSFB, path, width, height, duration);
    }
    void pair()
    {
        addFore(fore().path, 320, 240, QStringLiteral("2"));
        addBack(back().path, 640, 360, QStringLiteral("2"));
    }
    QString plant()
    {
        const QString p = work + QStringLiteral("/old.jpg");
        fixtures::makePicture(p, 8, 8, Qt::green);
        return p;
    }
    QRect forGeometry() const { return w->PFor->geometry(); }
    QColor forPixel() const
    {
        const QImage img = w->PFor->pixmap().toImage();
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    }
    QColor backPixel(int x, int y) const
    {
        const QImage img = w->PBack->pixmap().toImage();
        return img.isNull() ? QColor() : img.pixelColor(x, y);
    }
    void expectControlsBack()
    {
        EXPECT_TRUE(w->CmdPre->isEnabled());
        EXPECT_TRUE(w->Frame1->isEnabled());
        EXPECT_TRUE(w->SSTab1->isEnabled());
    }
};

} // namespace

TEST_F(StillPreview, PlainStillThenResizedAndMovedWithoutTheTool)
{
    pair();
    const QString old = plant();
    w->CmdPre_Click();

    // The background fitted to the 430 x 270 area, the foreground at 85 %
    // lowered to the background's height and centred.
    EXPECT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
    EXPECT_TRUE(fixtures::nearColor(backPixel(215, 121), Qt::blue, 30)) << fixtures::colorText(backPixel(215, 121));
    EXPECT_EQ(forGeometry(), QRect(54, 0, 323, 242));
    EXPECT_TRUE(fixtures::nearColor(forPixel(), Qt::red, 30)) << fixtures::colorText(forPixel());
    EXPECT_FALSE(w->PFor->isHidden());
    EXPECT_EQ(w->PBackup->pixmap().size(), QSize(323, 242));
    // The sweep took the old file and left the tool.
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/RorIredi.exe")));
    expectControlsBack();

    // From here on any tool start is logged.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("fake-tool")));
    ASSERT_TRUE(stageVideoTool(work, QStringLiteral("RorIredi.exe")));
    const auto before = folderState(work);

    // A new size: the kept still scaled and placed again.
    w->TFSize->setText(QStringLiteral("50"));
    EXPECT_EQ(forGeometry(), QRect(108, 40, 215, 161));
    EXPECT_EQ(w->PFor->pixmap().size(), QSize(215, 161));
    EXPECT_TRUE(fixtures::nearColor(forPixel(), Qt::red, 30));
    // A new place: only moved.
    w->CmbPos->setCurrentIndex(0);
    EXPECT_EQ(forGeometry(), QRect(0, 0, 215, 161));

    EXPECT_TRUE(fake.starts().isEmpty());
    EXPECT_EQ(folderState(work), before);
    expectControlsBack();
}

TEST_F(StillPreview, ClipsWithNonSquarePixelsAreShownAtTheirShownShape)
{
    // Clips stored 480x360 with 4:3 pixels (shown 640x360), listed by the
    // probe, each with a box drawn 90x120 in stored pixels: a square as
    // shown. As a foreground, with the tool's still and with the
    // composite an opacity takes; as a background.
    const QString dir = fixtures::clipFolder();
    const QString wideFore = dir + QStringLiteral("/wide-fore.mp4");
    const QString wideBack = dir + QStringLiteral("/wide-back.mp4");
    if (!QFileInfo::exists(wideFore))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wideFore, 480, 360, QStringLiteral("4/3"), 2,
                                                QStringLiteral("white"), QRect(195, 120, 90, 120),
                                                QStringLiteral("red"), 880));
    if (!QFileInfo::exists(wideBack))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wideBack, 480, 360, QStringLiteral("4/3"), 2,
                                                QStringLiteral("blue"), QRect(30, 30, 90, 120),
                                                QStringLiteral("yellow"), 440));
    struct Case
    {
        const char *name;
        bool wideIsFore;
        int opacity;
        QColor box;
    };
    const Case cases[] = {
        {"foreground", true, 0, Qt::red},
        {"foreground with an opacity", true, 5, QColor(128, 0, 127)},
        {"background", false, 0, Qt::yellow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        pick(w->CmbTouM, c.opacity);
        if (c.wideIsFore) {
            winsetup::addProbedRow(w->MSFF, wideFore, QStringLiteral("2"));
            addBack(back().path, 640, 360, QStringLiteral("2"));
        } else {
            addFore(fore().path, 320, 240, QStringLiteral("2"));
            winsetup::addProbedRow(w->MSFB, wideBack, QStringLiteral("2"));
        }
        w->CmdPre_Click();
        expectControlsBack();
        EXPECT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
        const QImage shown = (c.wideIsFore ? w->PFor : w->PBack)->pixmap().toImage();
        ASSERT_FALSE(shown.isNull());
        const QRect box = fixtures::colourBox(shown, c.box, 60);
        ASSERT_GT(box.width(), 20) << box.width() << "x" << box.height();
        EXPECT_NEAR(box.width(), box.height(), 3) << box.width() << "x" << box.height();
    }
}

TEST_F(StillPreview, OpacityChoices)
{
    pair();
    struct Case
    {
        int index;
        QColor colour;
    };
    // Half the red over the blue; all of the blue.
    for (const Case &c : {Case{5, QColor(128, 0, 127)}, Case{10, QColor(0, 0, 255)}}) {
        pick(w->CmbTouM, c.index);
        w->CmdPre_Click();
        EXPECT_EQ(forGeometry(), QRect(53, 0, 324, 242)) << c.index;
        EXPECT_TRUE(fixtures::nearColor(forPixel(), c.colour, 25)) << c.index << fixtures::colorText(forPixel());
        EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Color.mp4")));
        expectControlsBack();
    }
}

TEST_F(StillPreview, ColourAdjustmentWithoutOpacity)
{
    pair();
    tick(w->ChAdjust, true);
    tick(w->ChSaturation, true);
    quiet(w->TSaturation, QStringLiteral("0"));
    w->CmdPre_Click();
    const QColor c = forPixel();
    ASSERT_TRUE(c.isValid());
    // The red without saturation is grey.
    EXPECT_LE(qAbs(c.red() - c.green()), 12) << fixtures::colorText(c);
    EXPECT_LE(qAbs(c.green() - c.blue()), 12) << fixtures::colorText(c);
    EXPECT_GT(c.red(), 40);
    EXPECT_LT(c.red(), 160);
    EXPECT_EQ(forGeometry(), QRect(53, 0, 324, 242));
    // No colour clip without an opacity: the colours went into the composite.
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Color.mp4")));
}

TEST_F(StillPreview, BlurredBackgroundStill)
{
    addFore(fore().path, 320, 240, QStringLiteral("2"));
    addBack(pattern(), 640, 360, QStringLiteral("2"));
    const QString backJpg = work + QStringLiteral("/Back.jpg");
    w->CmdPre_Click();
    const double sharp = roughness(QImage(backJpg));
    ASSERT_GT(sharp, 0);

    tick(w->ChBlur, true);
    pick(w->CmbBlurs, 6); // "7"
    w->CmdPre_Click();
    const QImage blurred(backJpg);
    EXPECT_EQ(blurred.size(), QSize(430, 242));
    EXPECT_LT(roughness(blurred), sharp * 0.6);
}

TEST_F(StillPreview, BlendSeriesShowsTheBlendInTheBackground)
{
    pick(w->CmbMatch, 8);
    quiet(w->TFSize, QStringLiteral("100"));
    pick(w->CmbMixEffect, 1); // normal
    quiet(w->TMixTouM, QStringLiteral("60"));
    addFore(redPicture(), 320, 240, QString());
    addBack(back().path, 640, 360, QStringLiteral("2"));
    // 60 % of the picture over the frame.
    const QColor blend(153, 0, 102);
    // An opacity choice left from another mode changes nothing here.
    for (int touM : {0, 5}) {
        pick(w->CmbTouM, touM);
        w->CmdPre_Click();
        EXPECT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
        EXPECT_TRUE(fixtures::nearColor(backPixel(215, 121), blend, 25))
            << touM << fixtures::colorText(backPixel(215, 121));
        // Outside the picture the frame is untouched.
        EXPECT_TRUE(fixtures::nearColor(backPixel(20, 121), Qt::blue, 30)) << fixtures::colorText(backPixel(20, 121));
        EXPECT_TRUE(w->PFor->isHidden());
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Color.mp4")));
        expectControlsBack();
    }
}

TEST_F(StillPreview, BlendSeriesAndOpacityPreviewKeepThePicturesTransparency)
{
    pick(w->CmbMatch, 8);
    quiet(w->TFSize, QStringLiteral("100"));
    pick(w->CmbMixEffect, 1); // normal
    quiet(w->TMixTouM, QStringLiteral("60"));
    // Clear, half and opaque bands of red.
    const QString see = fixtures::clipFolder() + QStringLiteral("/see.png");
    ASSERT_TRUE(fixtures::makeSeeThroughPicture(see, 320, 240, Qt::red));
    addFore(see, 320, 240, QString());
    addBack(back().path, 640, 360, QStringLiteral("2"));
    w->CmdPre_Click();
    ASSERT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
    const int x0 = w->PosX, y = w->PosY + w->TmpHeight / 2, band = w->TmpWidth / 3;
    const QColor want[3] = {QColor(0, 0, 255), QColor(77, 0, 178), QColor(153, 0, 102)};
    for (int b = 0; b < 3; ++b) {
        const QColor got = backPixel(x0 + band * b + band / 2, y);
        EXPECT_TRUE(fixtures::nearColor(got, want[b], 25)) << "band " << b << " " << fixtures::colorText(got);
    }

    // The opacity preview makes the picture semi-transparent, not a box.
    const QString png = work + QStringLiteral("/Png.png");
    for (int opacity : {50, 30}) {
        w->TMixTouM->setText(QString::number(opacity));
        const QImage made(png);
        ASSERT_FALSE(made.isNull()) << opacity;
        const int bw = made.width() / 3, my = made.height() / 2;
        EXPECT_EQ(qAlpha(made.pixel(bw / 2, my)), 0) << opacity;
        EXPECT_NEAR(qAlpha(made.pixel(bw + bw / 2, my)), 128 * opacity / 100, 2) << opacity;
        EXPECT_NEAR(qAlpha(made.pixel(2 * bw + bw / 2, my)), 255 * opacity / 100, 2) << opacity;
        EXPECT_TRUE(fixtures::nearColor(QColor(made.pixel(2 * bw + bw / 2, my)).toRgb(), Qt::red, 30));
    }
    expectControlsBack();
}

TEST_F(StillPreview, Edges)
{
    struct Case
    {
        const char *name;
        int mode;
        bool fore, back;
        bool beep, swept, backShown, forShown;
    };
    for (const Case &c : {
             Case{"lists empty", 0, false, false, true, false, false, true},
             Case{"foregrounds only", 0, true, false, false, true, false, true},
             Case{"backgrounds only", 0, false, true, false, true, true, false},
             Case{"blend series, pictures only", 8, true, false, false, false, false, true},
             Case{"blend series, videos only", 8, false, true, false, false, false, true},
         }) {
        SCOPED_TRACE(c.name);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        w->PBack->clear();
        w->PFor->clear();
        w->PFor->setGeometry(0, 0, 0, 0);
        w->PFor->show();
        pick(w->CmbMatch, c.mode);
        if (c.fore)
            addFore(c.mode == 8 ? redPicture() : fore().path, 320, 240, QStringLiteral("2"));
        if (c.back)
            addBack(back().path, 640, 360, QStringLiteral("2"));
        const QString old = plant();
        const int beeps = sui.ui.beeps;
        w->CmdPre_Click();
        EXPECT_EQ(sui.ui.beeps, beeps + (c.beep ? 1 : 0));
        EXPECT_EQ(!QFileInfo::exists(old), c.swept);
        EXPECT_EQ(!w->PBack->pixmap().isNull(), c.backShown);
        if (c.backShown)
            EXPECT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
        EXPECT_EQ(!w->PFor->isHidden(), c.forShown);
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/For.jpg")));
        expectControlsBack();
    }
}

TEST_F(StillPreview, ResizingAForegroundWithoutSizeLeavesItAlone)
{
    // Foregrounds but no background: the still has no size.
    addFore(fore().path, 320, 240, QStringLiteral("2"));
    w->CmdPre_Click();
    const QRect shown = forGeometry();
    EXPECT_EQ(shown.size(), QSize(0, 0));
    w->TFSize->setText(QStringLiteral("50"));
    EXPECT_EQ(forGeometry(), shown);
    w->CmbPos->setCurrentIndex(0);
    EXPECT_EQ(forGeometry(), shown);
    expectControlsBack();
}

TEST_F(StillPreview, AToolThatHangsIsEndedAndOthersOfItsNameAreLeftAlone)
{
    pair();
    // Another process under the tool's name, not the preview's own.
    QProcess *other = procs::start(QStringLiteral("RorIredi.exe"), QStringLiteral("/bin/sleep"),
                                   {QStringLiteral("60")}, work, false);
    ASSERT_NE(other, nullptr);
    const qint64 otherPid = other->processId();
    w->CmdPre_Click();
    // The preview waited for its own steps only: its stills are there and
    // the other process still runs.
    EXPECT_EQ(forGeometry(), QRect(54, 0, 323, 242));
    EXPECT_TRUE(proccheck::alive(otherPid));
    EXPECT_EQ(procs::count(QStringLiteral("RorIredi.exe")), 1);
    procs::killAll(QStringLiteral("RorIredi.exe"));

    // A tool that never ends is ended when its time is up.
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("hanging-tool")), QStringLiteral("hang"));
    ASSERT_TRUE(stageVideoTool(work, QStringLiteral("RorIredi.exe")));
    w->PreviewStepLimitMs = 300;
    w->CmdPre_Click();
    EXPECT_FALSE(fake.starts().isEmpty());
    EXPECT_EQ(procs::count(QStringLiteral("RorIredi.exe")), 0);
    expectControlsBack();
}

TEST_F(StillPreview, PictureModesNeedTheirListsAndLeaveThePointerNormal)
{
    w->CmbMatch->setCurrentIndex(4); // the mode's own rules run
    const QString blue = fixtures::clipFolder() + QStringLiteral("/blue.jpg");
    fixtures::makePicture(blue, 640, 360, Qt::blue);
    addFore(redPicture(), 320, 240, QStringLiteral("0"));
    const QString pre2 = work + QStringLiteral("/Pre2.jpg");
    // A foreground picture needs a background picture.
    w->CmdPre_Click();
    EXPECT_FALSE(QFileInfo::exists(pre2));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    addBack(blue, 640, 360, QStringLiteral("0"));
    w->MSFF->setRow(1);
    w->MSFB->setRow(1);
    w->CmdPre_Click();
    EXPECT_TRUE(QFileInfo::exists(pre2));
    EXPECT_EQ(w->PBack->pixmap().size(), QSize(430, 242));
    EXPECT_TRUE(fixtures::nearColor(backPixel(215, 121), Qt::red, 30)) << fixtures::colorText(backPixel(215, 121));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w->PreviewRow, 1);
}

TEST_F(StillPreview, TypingAndChoosingKeepTheKeyboardFocus)
{
    QApplication::setActiveWindow(w.get());
    // Every accepted key presses the preview: with nothing listed it only
    // beeps, and the typing goes on in the box.
    w->TFSize->clear();
    for (int t = 0; t < w->SSTab1->count(); ++t)
        if (w->SSTab1->widget(t)->isAncestorOf(w->TFSize))
            w->SSTab1->setTab(t);
    w->TFSize->setFocus();
    ASSERT_TRUE(w->TFSize->hasFocus());
    const int beeps = sui.ui.beeps;
    QTest::keyClicks(w->TFSize, QStringLiteral("70"));
    EXPECT_EQ(w->TFSize->text(), QStringLiteral("70"));
    EXPECT_TRUE(w->TFSize->hasFocus());
    EXPECT_EQ(sui.ui.beeps, beeps + 2);

    // A full preview pressed by a choice gives the focus back to it.
    pair();
    w->CmbTouM->setFocus();
    ASSERT_TRUE(w->CmbTouM->hasFocus());
    QTest::keyClick(w->CmbTouM, Qt::Key_Down);
    EXPECT_EQ(w->CmbTouM->currentIndex(), 1);
    // 70 % of the background, made even.
    EXPECT_EQ(forGeometry(), QRect(64, 8, 302, 226));
    EXPECT_TRUE(w->CmbTouM->hasFocus());
    expectControlsBack();
}

TEST_F(StillPreview, PhonePhotoBackgroundIsShownUprightWithAndWithoutTheTool)
{
    // A background photo shown 320x240 (the sideways ones stored 240x320)
    // with the EXIF orientation that shows it upright, in the row as the
    // probe reads it: at its own size in the preview area, upright both
    // as the still shown and as the clip the tool mixes the foreground
    // over. A GIF of the picture as well, and a photo whose name the tool
    // would read as a numbered series ("%d": it would take the green decoy
    // beside it).
    const QString dir = fixtures::freshDir(QStringLiteral("preview-phone"));
    quiet(w->TFSize, QStringLiteral("25"));
    QStringList stills;
    for (int o : {0, 5, 6, 8})
        stills << fixtures::phonePhoto(dir, QStringLiteral("photo"), o, 320, 240);
    stills << fixtures::quartersGif(dir, 320, 240);
    stills << dir + QStringLiteral("/photo%d.jpg");
    ASSERT_TRUE(QFile::copy(stills.first(), stills.last()));
    ASSERT_TRUE(fixtures::makePicture(dir + QStringLiteral("/photo1.jpg"), 320, 240, Qt::green));
    for (const QString &still : stills) {
        SCOPED_TRACE(still.toStdString());
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        addFore(fore().path, 320, 240, QStringLiteral("2"));
        winsetup::addProbedRow(w->MSFB, still, QStringLiteral("0"));
        for (int touM : {0, 5}) {
            SCOPED_TRACE(testing::Message() << "opacity " << touM);
            pick(w->CmbTouM, touM);
            w->CmdPre_Click();
            const QImage shown = w->PBack->pixmap().toImage();
            ASSERT_EQ(shown.size(), QSize(320, 240));
            EXPECT_EQ(fixtures::quartersMismatch(shown, shown.rect()), "");
            // At half opacity the red is mixed with the photo behind it
            // (where its four quarters meet), not shown alone.
            EXPECT_EQ(fixtures::nearColor(forPixel(), Qt::red, 40), touM == 0) << fixtures::colorText(forPixel());
            if (touM) {
                const QImage clip = fixtures::frameImage(work + QStringLiteral("/For.mp4"), 0);
                ASSERT_EQ(clip.size(), QSize(320, 240));
                EXPECT_EQ(fixtures::quartersMismatch(clip, clip.rect()), "");
            }
            // The copy went once the tool had read it.
            EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/PreBack.png")));
            expectControlsBack();
        }
    }
}

TEST_F(StillPreview, BlendSeriesShowsAPhonePhotoUpright)
{
    // The blend picture of job mode 8 as a phone stores it, shown 320x240:
    // blended at full opacity it fills 323x242 in the middle of the frame
    // shown, upright.
    pick(w->CmbMatch, 8);
    quiet(w->TFSize, QStringLiteral("100"));
    pick(w->CmbMixEffect, 1); // normal
    quiet(w->TMixTouM, QStringLiteral("100"));
    const QString dir = fixtures::freshDir(QStringLiteral("preview-blend-phone"));
    for (int o : {5, 6}) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        winsetup::addProbedRow(w->MSFF, fixtures::phonePhoto(dir, QStringLiteral("photo"), o, 320, 240), QString());
        addBack(back().path, 640, 360, QStringLiteral("2"));
        w->CmdPre_Click();
        const QImage shown = w->PBack->pixmap().toImage();
        ASSERT_EQ(shown.size(), QSize(430, 242));
        EXPECT_EQ(fixtures::quartersMismatch(shown, QRect(53, 0, 323, 242)), "");
        EXPECT_TRUE(fixtures::nearColor(backPixel(20, 121), Qt::blue, 30)) << fixtures::colorText(backPixel(20, 121));
    }
}
