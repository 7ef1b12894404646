// The timing box TTime, the drawtext filter built from the window's
// subtitle settings, and the captions printed on the canvas PCanvas.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>

#include "app/back_color.h"
#include "overlay_window.h"
#include "platform/random_source.h"
#include "textoverlay/caption_painting.h"
#include "textoverlay/drawtext.h"
#include "textoverlay/font_match.h"

namespace {

const QStringList kHelp = {
    QString::fromUtf8("用法(请切记)："),
    QString::fromUtf8("1.普适用法： (n,m)或(n%，m%)-表示水印在第n秒到第m秒之间出现，(0,0)-表示全程水印，%表示百分比时刻，自动计算水印起止时刻"),
    QString::fromUtf8("特殊用法："),
    QString::fromUtf8("2. (-n)或者(-n%)-表示前n秒加水印，%表示百分比时刻，终点自动计算"),
    QString::fromUtf8("3. (n-)或者(n%-)-表示从第n秒起一直到结束加水印，%表示百分比时刻，起点自动计算"),
    QString::fromUtf8("4. (n-0)或者(n%-0)-表示倒数n秒内加水印，%表示百分比时刻，起点自动计算"),
    QString::fromUtf8("5. (+n-m)-表示显示n秒然后隐藏m秒，依次循环显示/隐藏水印"),
    QString::fromUtf8("6. (*n)-表示水印每帧移动n个像素，n一般取值1-10之间，n越大，移动越快；(*ns)-表示水印按正弦轨迹运动。"),
    QString::fromUtf8("7. (n,m,-t)或者(n%,m%,-t)表示水印在第n秒和第m秒时刻处随机出现，水印持续出现t秒，3<=t<=120秒；"),
    QString::fromUtf8("8. (+n-m+)-表示显示n秒然后隐藏m秒，依次循环显示/隐藏水印，水印每次出现的位置是随机的。"),
    QString::fromUtf8("本消息下次还需要提示吗？"),
};

} // namespace

class DrawtextWindow : public OverlayWindow
{
protected:
    void SetUp() override
    {
        OverlayWindow::SetUp();
        startUpSelections();
        ui.clear();
    }

    void TearDown() override
    {
        rng::setSource({});
        OverlayWindow::TearDown();
    }

    void fixedRandom(double r)
    {
        rng::setSource([r] { return r; });
    }

    void enterTimingBox()
    {
        w->TTime->setEnabled(true);
        focusTo(w->TTime);
    }
};

TEST_F(DrawtextWindow, TimingBoxStartsWholeVideoWithItsTip)
{
    EXPECT_EQ(w->TTime->text(), "0,0");
    EXPECT_EQ(w->TTime->toolTip(), u8("(n,m)—表示水印在第n秒到第m秒之间出现，(0,0)—表示全程水印，(n%，m%)—表示百分比时刻"));
    EXPECT_FALSE(w->TimeTips);
}

TEST_F(DrawtextWindow, HelpOnEnteringUntilDeclined)
{
    showActive();
    focusTo(w->CmbZimuSize);
    ui.answers = {MsgResult::Yes};
    enterTimingBox();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, kHelp.join(QStringLiteral("\r\n")));
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].title, kMsgTitle);
    EXPECT_EQ(ui.messages[0].defaultButton, MsgDefault::Second);
    EXPECT_FALSE(w->TimeTips);

    // The focus handed back when a dialog or another window closes is no
    // new entering.
    w->TTime->clearFocus();
    w->TTime->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.messages.size(), 1);

    // Yes: shown again next time; No: never again.
    focusTo(w->CmbZimuSize);
    ui.answers = {MsgResult::No};
    enterTimingBox();
    EXPECT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(w->TimeTips);
    focusTo(w->CmbZimuSize);
    enterTimingBox();
    EXPECT_EQ(ui.messages.size(), 2);
}

TEST_F(DrawtextWindow, TimingBoxTakesOnlyItsKeysAndTidiesOnLeaving)
{
    w->TimeTips = true;
    showActive();
    enterTimingBox();
    w->TTime->clear();
    ui.clear();
    QTest::keyClicks(w->TTime, QStringLiteral("5a :,1x0S"));
    EXPECT_EQ(w->TTime->text(), "5,10S");
    EXPECT_EQ(ui.beeps, 4);

    // A paste with other characters is refused as a whole.
    QApplication::clipboard()->setText(QStringLiteral("1:2"));
    w->TTime->paste();
    EXPECT_EQ(w->TTime->text(), "5,10S");

    focusTo(w->CmbZimuSize);
    EXPECT_EQ(w->TTime->text(), "5,10");
    w->TTime->setText(u8(" 10%，5% "));
    bool cancel = true;
    w->TTime_Validate(cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(w->TTime->text(), "5%,10%");
}

TEST_F(DrawtextWindow, PercentagesReferToTheRowOrThePictureVideo)
{
    addForeground(QStringLiteral("540"), QStringLiteral("960"));
    w->MSFF->setTextMatrix(1, 5, QStringLiteral("60"));
    EXPECT_EQ(w->MakeZimuTiming(QStringLiteral("10%-0"), 1, true), ":enable='gte(t\\,54)'");
    EXPECT_EQ(w->MakeZimuTiming(QStringLiteral("10%-0"), 1, false), "");
    // No such row, no picture video: every percentage is 0.
    EXPECT_EQ(w->MakeZimuTiming(QStringLiteral("-50%"), 7, true), ":enable='lte(t\\,0)'");

    // The picture video of job mode 7: columns x rows x seconds a picture.
    setJobMode(7);
    {
        const QSignalBlocker b(w->ChPicsToV);
        w->ChPicsToV->setChecked(true);
    }
    for (QComboBox *c : {w->CmbCols, w->CmbRows}) {
        const QSignalBlocker b(c);
        c->clear();
        c->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    }
    w->CmbCols->setCurrentIndex(1);
    w->CmbRows->setCurrentIndex(2);
    w->TLeng->setText(QStringLiteral("10"));
    EXPECT_EQ(w->MakeZimuTiming(QStringLiteral("-50%"), 7, true), ":enable='lte(t\\,30)'");
}

TEST_F(DrawtextWindow, FilterComesFromTheSettingsWithARealFont)
{
    // The font table's file does not exist here: the font serving "黑体"
    // is given instead, and it has Chinese glyphs.
    ASSERT_FALSE(QFileInfo(w->CmbFontFile->currentText()).exists());
    const QString font = w->ZimuFontFile();
    ASSERT_TRUE(QFileInfo(font).isFile()) << font.toStdString();
    EXPECT_TRUE(fonts::hasChineseGlyphs(font));

    w->CmbZimu->setCurrentIndex(12);
    w->TTime->setText(QStringLiteral("1,2"));
    FPub::SetComboText(w->CmbZimuSize, QStringLiteral("40a"));
    w->CmbColor->setCurrentIndex(25);
    w->TxtTouM = -3;
    const QString f = w->MakeDrawText(u8("下方"), 1, 540, 960, 80, 40, false);
    EXPECT_EQ(f, QStringLiteral("drawtext=fontfile=") + drawtext::fontFileValue(font) +
                     u8(":text='下方':expansion=normal:y=h-line_h-10:x=10:enable='between(t\\,1\\,2)'"
                        ":fontsize=40:fontcolor=darkviolet@00:shadowx=0:shadowy=0"));

    // An existing table file is taken as it stands.
    const QSignalBlocker b(w->CmbFontFile);
    w->CmbFontFile->setItemText(w->CmbFontFile->currentIndex(), font);
    EXPECT_EQ(w->ZimuFontFile(), font);
}

TEST_F(DrawtextWindow, CentredWatermarkMeasuresOnTheLabel)
{
    // r 0.5 throughout: 35 characters tried, size 50, the middle font.
    fixedRandom(0.5);
    {
        const QSignalBlocker b(w->CmbZimu);
        w->CmbZimu->setCurrentIndex(drawtext::kStyleCentred);
    }
    w->ChRndSize->setChecked(true);
    const QString f = w->MakeDrawText(u8("请点击下方链接进行购买"), 1, 540, 960, 100, 40, true);
    EXPECT_TRUE(f.endsWith(QStringLiteral(":box=1:boxcolor=white@0"))) << f.toStdString();
    EXPECT_TRUE(f.contains(QStringLiteral(":fontsize=50:"))) << f.toStdString();
    // The picked entry is the middle one of the font table, resolved to a
    // real file.
    const int middle = int(w->CmbZimuFont->count() / 2);
    EXPECT_TRUE(f.startsWith(QStringLiteral("drawtext=fontfile=") +
                             drawtext::fontFileValue(fonts::drawableFontFile(
                                 w->CmbFontFile->itemText(middle), w->CmbZimuFont->itemText(middle)))))
        << f.toStdString();
    // The label keeps the last measuring caption, size and font.
    EXPECT_TRUE(w->LZimu->text().startsWith(u8("国")));
    EXPECT_EQ(w->LZimu->font().pixelSize(), 50);
    EXPECT_EQ(w->MeasureZimu(u8("国国"), 50, QString(), u8("黑体")).height(),
              w->MeasureZimu(u8("国"), 50, QString(), u8("黑体")).height());

    // Measured at the pixel size drawtext draws: the size of CmbZimuSize
    // in pixels, whatever the screen's resolution.
    const QSize one = w->MeasureZimu(u8("国"));
    EXPECT_EQ(w->LZimu->font().pixelSize(), 40);
    EXPECT_NEAR(one.width(), 40, 2);
    EXPECT_EQ(w->MeasureZimu(u8("国国国")).width(), 3 * one.width());
    EXPECT_EQ(w->LZimu->text(), u8("国国国"));
}

TEST_F(DrawtextWindow, CaptionsArePrintedOnTheCanvasWithTheMarkerInJobModeTwo)
{
    QTemporaryDir work;
    w->WorkDir = work.path();
    fixedRandom(0.5);
    w->TTopTxt->setPlainText(u8("顶部文字\r\n"));
    w->TBtmTxt->setPlainText(u8("请点击下方链接\r\n"));
    setBackColor(w->CmdColorTop, Qt::yellow);
    setBackColor(w->CmdColorBtm, Qt::green);
    {
        const QSignalBlocker a(w->ChTopTxt), b(w->ChBtmTxt);
        w->ChTopTxt->setChecked(true);
        w->ChBtmTxt->setChecked(true);
    }
    w->TTopSize->setText(QStringLiteral("60"));
    w->TBtmSize->setText(QStringLiteral("20"));

    const auto paint = [&](int mode) {
        setJobMode(mode);
        QImage back(1280, 1296, QImage::Format_RGB32);
        back.fill(Qt::black);
        w->PCanvas->setPixmap(QPixmap::fromImage(back));
        w->DrawCaptionLines();
        const int Tb = w->PaintCaptions(720, 1080);
        return std::make_pair(Tb, w->PCanvas->pixmap().toImage());
    };

    const auto [Tb, canvas] = paint(2);
    EXPECT_EQ(Tb, 432);
    EXPECT_EQ(w->TopCaptionLines, QStringList{u8("顶部文字")});
    EXPECT_EQ(w->BtmCaptionLines, QStringList{u8("请点击下方链接")});
    // The label was left with the last printed line.
    EXPECT_EQ(w->LZimu->text(), u8("请点击下方链接"));
    const int h = w->LZimu->height();
    const QSize bottomLine = w->MeasureText(u8("请点击下方链接"), w->LZimu->font());
    const int x = (1280 - bottomLine.width()) / 2;
    const int y = int(std::nearbyint(1296 - (144 + bottomLine.height()) / 2.0));
    // The red of the marker's disc, left of the line.
    const QColor disc = canvas.pixelColor(x - bottomLine.height() + bottomLine.height() / 8,
                                          y + bottomLine.height() / 2);
    EXPECT_GT(disc.red(), 150) << h;
    EXPECT_LT(disc.green(), 100);
    EXPECT_LT(disc.blue(), 100);
    // The composed picture is only passing through the work folder.
    EXPECT_FALSE(QFileInfo(work.path() + "/CaptionMark.png").exists());

    // Modes 4 and 5 print no marker.
    const auto [Tb4, plain] = paint(4);
    EXPECT_EQ(Tb4, 432);
    const int y4 = 1075 - bottomLine.height();
    for (int dy = 0; dy < bottomLine.height(); ++dy)
        for (int dx = -bottomLine.height(); dx < 0; ++dx)
            ASSERT_EQ(plain.pixelColor(x + dx, y4 + dy), QColor(Qt::black)) << dx << "," << dy;
    EXPECT_EQ(plain.pixelColor(x - bottomLine.height() + bottomLine.height() / 8,
                               y + bottomLine.height() / 2),
              QColor(Qt::black));
}

TEST_F(DrawtextWindow, LinesAreDrawnForBothCaptionsTickedOrNot)
{
    fixedRandom(0.99);
    {
        const QSignalBlocker a(w->ChTopTxt), b(w->ChBtmTxt);
        w->ChTopTxt->setChecked(false);
        w->ChBtmTxt->setChecked(false);
    }
    w->TTopTxt->setPlainText(QStringLiteral("only"));
    w->TBtmTxt->setPlainText(QString());
    w->DrawCaptionLines();
    EXPECT_EQ(w->TopCaptionLines, QStringList{"only"});
    EXPECT_TRUE(w->BtmCaptionLines.isEmpty());

    // Nothing ticked, nothing printed; the canvas is kept.
    QImage back(200, 100, QImage::Format_RGB32);
    back.fill(Qt::black);
    w->PCanvas->setPixmap(QPixmap::fromImage(back));
    EXPECT_EQ(w->PaintCaptions(100, 100), 0);
    EXPECT_EQ(w->PCanvas->pixmap().toImage().convertToFormat(QImage::Format_RGB32), back);
}
