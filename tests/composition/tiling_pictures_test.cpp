// Job mode 7 through the window with the real tool: picture arrays and
// picture videos made from generated pictures, checked on the outputs.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "composition/tiling_window.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "toolrun/partial_output.h"
#include "toolrun/tool_start.h"

namespace {

QString mediaDir()
{
    static const QString d = fixtures::freshDir(QStringLiteral("tiling-pictures"));
    return d;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// A 200 x 150 JPEG, red above and blue below.
QString twoColourPicture()
{
    const QString p = mediaDir() + QStringLiteral("/redblue.jpg");
    if (!QFileInfo::exists(p)) {
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::blue);
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 200; ++x)
                img.setPixelColor(x, y, Qt::red);
        img.save(p, "JPEG", 95);
    }
    return p;
}

QString plainPicture(const QString &name, int w, int h, const QColor &c)
{
    const QString p = mediaDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::makePicture(p, w, h, c);
    return p;
}

// A sound file of a 440 Hz tone, `seconds` long.
QString music(const QString &name, double seconds)
{
    const QString p = mediaDir() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), p});
    return p;
}

bool near(const QColor &c, const QColor &want)
{
    return fixtures::nearColor(c, want, 60);
}

// Pictures no reader can take: an empty JPEG and a text file named .png.
QString emptyPicture()
{
    const QString p = mediaDir() + QStringLiteral("/empty.jpg");
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    return p;
}
QString textPicture()
{
    const QString p = mediaDir() + QStringLiteral("/notes.png");
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write("these are notes, not a picture\n");
    return p;
}
const QString kEmptyText = QStringLiteral("失败；空文件");
const QString kUnreadableText = QStringLiteral("失败；无法读取图片");

double brightness(const QColor &c)
{
    return (c.red() + c.green() + c.blue()) / 3.0;
}

class TilingPictures : public TilingWindow
{
protected:
    void SetUp() override
    {
        TilingWindow::SetUp();
        mode(7);
        w->ChOrder->setChecked(true);
        sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    }

    // The picture video of two pictures (red over blue, green) on a
    // 240 x 320 frame, 5 s each.
    void pictureVideo()
    {
        w->ChPicsToV->setChecked(true);
        FPub::SetComboText(w->CmbOutSize, QStringLiteral("240x320"));
        w->TLeng->setText(QStringLiteral("5"));
        tiles(1, 2);
        add(twoColourPicture(), 200, 150, 0);
        add(plainPicture(QStringLiteral("green.jpg"), 200, 150, QColor(0, 192, 0)), 200, 150, 0);
        pick(w->CmbEff, 0);
    }
    // The picture video of one picture, a second of it with the wipe.
    void oneWipedPicture()
    {
        pictureVideo();
        w->MSFF->clearRows();
        tiles(1, 1);
        add(twoColourPicture(), 200, 150, 0);
        w->TLeng->setText(QStringLiteral("1"));
        pick(w->CmbEff, w->CmbEff->count() - 1); // "渐变"
    }
    // The listed pictures made into a video at 320 x 240, a second each and
    // without effect, in a fresh output folder: the video's path.
    QString madeIntoSecondsAt320x240()
    {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->ChPicsToV->setChecked(true);
        FPub::SetComboText(w->CmbOutSize, QStringLiteral("320x240"));
        w->TLeng->setText(QStringLiteral("1"));
        pick(w->CmbEff, 0);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        return output(1, QStringLiteral("mp4"));
    }
    void useMusic(const QString &path, double seconds)
    {
        const QSignalBlocker block(w->CmbAudioList);
        w->CmbAudioList->clear();
        w->CmbAudioList->addItem(path + QStringLiteral("\r\n") + QString::number(seconds));
        w->CmbAudioList->setCurrentIndex(0);
    }
};

} // namespace

TEST_F(TilingPictures, ArrayLaysEveryCellOnWhiteAndLeavesTheSourcesAlone)
{
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    QStringList sources;
    for (int i = 0; i < colours.size(); ++i)
        sources << plainPicture(QStringLiteral("cell%1.jpg").arg(i), 160, 120, colours[i]);
    QImage png(160, 120, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int y = 0; y < 120; ++y)
        for (int x = 80; x < 160; ++x)
            png.setPixelColor(x, y, Qt::cyan);
    const QString pngPath = mediaDir() + QStringLiteral("/half.PNG");
    ASSERT_TRUE(png.save(pngPath, "PNG"));
    sources << pngPath;
    QList<QByteArray> before;
    for (const QString &s : sources) {
        add(s, 160, 120, 0);
        before << digest(s);
    }
    tiles(2, 3);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("600x400"));

    w->ChAutoSize->setChecked(false);
    w->CmdDo_Click();
    const QString o = output(1, QStringLiteral("jpg"));
    QImage a(o);
    ASSERT_EQ(a.size(), QSize(600, 400)) << sui.ui.texts().join(u'|').toStdString();
    for (int e = 0; e < 5; ++e) {
        const int x0 = (e % 3) * 200, y0 = (e / 3) * 200;
        EXPECT_TRUE(near(a.pixelColor(x0 + 100, y0 + 100), colours[e])) << e;
        EXPECT_TRUE(near(a.pixelColor(x0 + 8, y0 + 100), Qt::white)) << e;
        EXPECT_TRUE(near(a.pixelColor(x0 + 100, y0 + 25), Qt::white)) << e;
    }
    EXPECT_TRUE(near(a.pixelColor(460, 300), Qt::white));
    EXPECT_TRUE(near(a.pixelColor(540, 300), Qt::cyan));
    EXPECT_EQ(w->BatchOutputCount, 1);

    w->ChAutoSize->setChecked(true);
    w->CmdDo_Click();
    a = QImage(o);
    ASSERT_EQ(a.size(), QSize(600, 400));
    // 200 x 150 at (0, 25) of each cell.
    EXPECT_TRUE(near(a.pixelColor(3, 100), Qt::red));
    EXPECT_TRUE(near(a.pixelColor(100, 30), Qt::red));
    EXPECT_TRUE(near(a.pixelColor(100, 12), Qt::white));

    for (int i = 0; i < sources.size(); ++i)
        EXPECT_EQ(digest(sources[i]), before[i]) << i;
    QStringList outputs = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(outputs, QStringList{QStringLiteral("mix(00001).jpg")});
}

TEST_F(TilingPictures, FullDiskAsksToRetryOrGivesUpTheArray)
{
    tiles(1, 2);
    const QString a = plainPicture(QStringLiteral("cell0.jpg"), 160, 120, Qt::red);
    add(a, 160, 120, 0);
    add(a, 160, 120, 0);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("400x200"));
    const QString o = output(1, QStringLiteral("jpg"));
    const QString full = out + QStringLiteral("盘空间不足，请释放空间后重试保存！");

    // Retry: written on the second attempt.
    pictureio::failNextWritesForTesting(1, true);
    sui.ui.answers = {MsgResult::Retry, MsgResult::Cancel};
    w->CmdDo_Click();
    ASSERT_GE(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, full);
    EXPECT_EQ(sui.ui.messages[0].buttons, MsgButtons::RetryCancel);
    EXPECT_EQ(sui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(QImage(o).size(), QSize(400, 200));
    EXPECT_EQ(w->BatchOutputCount, 1);

    // Cancel: no output, nothing half-written, the row says so.
    QFile::remove(o);
    sui.ui.clear();
    pictureio::failNextWritesForTesting(1, true);
    sui.ui.answers = {MsgResult::Cancel, MsgResult::Cancel};
    w->CmdDo_Click();
    EXPECT_EQ(sui.ui.messages.value(0).text, full);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(w->BatchOutputCount, 0);
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败；")));
}

TEST_F(TilingPictures, PictureVideoWithMusicToTheEndAndFades)
{
    pictureVideo();
    w->TLeng->setText(QStringLiteral("10"));
    useMusic(music(QStringLiteral("tone.mp3"), 3), 3);
    pick(w->CmbEff, w->CmbEff->findText(u8("淡入淡出")));
    const QByteArray before = digest(twoColourPicture());
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 240);
    EXPECT_EQ(fixtures::probeHeight(o), 320);
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 20, 0.3);
    EXPECT_NEAR(fixtures::probeAudioDuration(o), 20, 0.3);
    EXPECT_NEAR(fixtures::toneHz(o, 18.5, 1), 440, 30);
    // Dark at both ends, the pictures in full between the fades.
    EXPECT_LT(brightness(fixtures::framePixel(o, 0.05, 120, 100)), 40);
    EXPECT_LT(brightness(fixtures::framePixel(o, 19.9, 120, 160)), 40);
    EXPECT_TRUE(near(fixtures::framePixel(o, 7, 120, 120), QColor(255, 0, 0)));
    EXPECT_TRUE(near(fixtures::framePixel(o, 7, 120, 200), QColor(0, 0, 255)));
    EXPECT_TRUE(near(fixtures::framePixel(o, 12, 120, 160), QColor(0, 192, 0)));
    EXPECT_EQ(digest(twoColourPicture()), before);
    EXPECT_EQ(w->BatchOutputCount, 1);
}

TEST_F(TilingPictures, WavMusicFlipAndSubtitle)
{
    pictureVideo();
    // A typed odd size: the frame grows to even sides.
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("239x319"));
    useMusic(music(QStringLiteral("tone.wav"), 3), 3);
    pick(w->CmbEff, w->CmbEff->findText(u8("垂直翻转")));
    w->ChZimu->setChecked(true);
    pick(w->CmbZimu, 12); // fixed at the bottom left
    w->TTime->setText(QStringLiteral("0,0"));
    FPub::SetComboText(w->CmbZimuSize, QStringLiteral("40"));
    FPub::SetComboText(w->CmbZimuText, QStringLiteral("WWWW"));
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(fixtures::probeWidth(o), 240);
    EXPECT_EQ(fixtures::probeHeight(o), 320);
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 10, 0.3);
    EXPECT_NEAR(fixtures::probeAudioDuration(o), 10, 0.3);
    EXPECT_NEAR(fixtures::toneHz(o, 2, 1), 440, 30);
    // Upside down: blue above, red below.
    EXPECT_TRUE(near(fixtures::framePixel(o, 2, 120, 120), QColor(0, 0, 255)));
    EXPECT_TRUE(near(fixtures::framePixel(o, 2, 120, 200), QColor(255, 0, 0)));
    // The subtitle's white letters in the black band at the bottom.
    const QImage f = fixtures::frameImage(o, 2);
    ASSERT_FALSE(f.isNull());
    int bright = 0;
    for (int y = 240; y < 320; ++y)
        for (int x = 0; x < 240; ++x)
            if (brightness(f.pixelColor(x, y)) > 180)
                ++bright;
    EXPECT_GT(bright, 50);
}

TEST_F(TilingPictures, WipedPicturesLastWholeRoundsAndTheMusicWithThem)
{
    pictureVideo();
    useMusic(music(QStringLiteral("tone.mp3"), 3), 3);
    pick(w->CmbEff, w->CmbEff->count() - 1); // "渐变"
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    // 5 s per picture become two rounds of 3 s still and 1 s wipe.
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 16, 0.3);
    EXPECT_NEAR(fixtures::probeAudioDuration(o), 16, 0.3);
    EXPECT_TRUE(near(fixtures::framePixel(o, 1.5, 120, 120), QColor(255, 0, 0)));
    EXPECT_TRUE(near(fixtures::framePixel(o, 9.5, 120, 160), QColor(0, 192, 0)));
}

TEST_F(TilingPictures, TheWipesWaitLeavesNoTextInTheStatusBar)
{
    // The two wipe clips are waited for with a text in panel 4; a tool
    // slower than the window's progress tick shows it. Once the wait is
    // over the panel says what it said before.
    fakes::FakeTool slow(fixtures::freshDir(QStringLiteral("slow-tool")), QStringLiteral("slow"));
    ASSERT_TRUE(stageVideoTool(work, QStringLiteral("RorIredi.exe")));
    oneWipedPicture();
    w->Stb->setPanelText(4, QStringLiteral("panel 4"));
    QStringList shown;
    QObject::connect(w->Stb, &PanelStatusBar::panelTextSet, [&](int panel, const QString &text) {
        if (panel == 4)
            shown << text;
    });
    w->CmdDo_Click();
    ASSERT_TRUE(QFileInfo::exists(output(1, QStringLiteral("mp4")))) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(u8("状态：视频帧渐变预处理中..."))) << shown.join(u'|').toStdString();
    EXPECT_EQ(w->Stb->panelText(4).toStdString(), "panel 4");
}

TEST_F(TilingPictures, AWipeFolderThatIsALinkLeavesTheFolderItLedToAlone)
{
    // The wipe's pictures go into a folder of the work folder that is
    // emptied first. A link at that folder's name goes itself: the folder
    // it leads to keeps its files, also those named like the wipe's own.
    const QString theirs = fixtures::freshDir(QStringLiteral("someone-elses-folder"));
    ASSERT_TRUE(fixtures::makePicture(theirs + QStringLiteral("/0001.png"), 8, 8, Qt::red));
    const QByteArray before = digest(theirs + QStringLiteral("/0001.png"));
    const QString jb = work + QStringLiteral("/JBImages");
    ASSERT_TRUE(QFile::link(theirs, jb));
    oneWipedPicture();
    w->CmdDo_Click();

    EXPECT_TRUE(QFileInfo::exists(output(1, QStringLiteral("mp4")))) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("0001.png")});
    EXPECT_EQ(digest(theirs + QStringLiteral("/0001.png")), before);
    EXPECT_FALSE(QFileInfo(jb).isSymLink());
}

TEST_F(TilingPictures, MusicWithoutADurationIsLeftOut)
{
    pictureVideo();
    useMusic(music(QStringLiteral("tone.mp3"), 3), 0);
    w->CmdDo_Click();
    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 10, 0.3);
    EXPECT_FALSE(fixtures::hasAudio(o));
}

TEST_F(TilingPictures, StopDuringThePictureVideoLeavesNothing)
{
    pictureVideo();
    pick(w->CmbEff, w->CmbEff->findText(u8("垂直翻转")));
    w->TCouple->setText(QStringLiteral("3"));
    w->ChOrder->setChecked(false);
    w->ChSame->setChecked(true);
    const QString first = output(1, QStringLiteral("mp4"));
    sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel}; // stop: OK; finish: do not open
    const bool stopped = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); },
        [&] {
            return w->CurOutFile == partialout::partPath(first) && procs::isRunning(QStringLiteral("RorIredi.exe"));
        },
        [&] { w->CmdStop_Click(); });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(w->BatchOutputCount, 0);
    EXPECT_TRUE(procs::runningNames().isEmpty());
    EXPECT_TRUE(w->MSFF->textMatrix(w->CurForeRow, 6).startsWith(QStringLiteral("失败；")));
    for (int r = 1; r < w->MSFF->rows(); ++r)
        EXPECT_FALSE(w->MSFF->textMatrix(r, 6).contains(QStringLiteral("..."))) << r;
}

TEST_F(TilingPictures, PictureVideoLeavesOutPicturesThatCannotBeRead)
{
    pictureVideo();
    w->MSFF->clearRows();
    tiles(1, 4);
    add(twoColourPicture(), 200, 150, 0);
    add(emptyPicture(), 0, 0, 0);
    add(textPicture(), 0, 0, 0);
    add(plainPicture(QStringLiteral("green.jpg"), 200, 150, QColor(0, 192, 0)), 200, 150, 0);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("mp4"));
    ASSERT_TRUE(QFileInfo::exists(o)) << sui.ui.texts().join(u'|').toStdString();
    // Two pictures of 5 s: no black seconds for the two that failed.
    EXPECT_NEAR(fixtures::probeVideoDuration(o), 10, 0.3);
    EXPECT_TRUE(near(fixtures::framePixel(o, 2, 120, 120), QColor(255, 0, 0)));
    EXPECT_TRUE(near(fixtures::framePixel(o, 7, 120, 160), QColor(0, 192, 0)));
    EXPECT_EQ(w->MSFF->textMatrix(2, 6), kEmptyText);
    EXPECT_EQ(w->MSFF->textMatrix(3, 6), kUnreadableText);
    EXPECT_TRUE(w->MSFF->textMatrix(1, 6).startsWith(u8("图片转视频片段OK！")));
    EXPECT_TRUE(w->MSFF->textMatrix(4, 6).startsWith(u8("图片生成视频OK！")));
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/M1.mp4")));
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/M2.mp4")));
    EXPECT_EQ(w->BatchOutputCount, 1);
    EXPECT_EQ(sui.ui.messages.last().text, u8("处理完毕！\r\n有2张图片无法读取，已跳过。\r\n要打开输出目录吗？"));
}

TEST_F(TilingPictures, OutputOfNoReadablePictureIsRefused)
{
    // A picture video or a picture array none of whose pictures can be
    // read is not made (an array would be a blank canvas).
    struct Case
    {
        const char *name;
        bool toVideo;
        QString finish, preview, previewFile;
    };
    const Case cases[] = {
        {"picture video", true,
         u8("处理完毕！\r\n有2张图片无法读取，已跳过；1个视频因没有可读取的图片未生成。\r\n要打开输出目录吗？"),
         u8("所选图片均无法读取，无法生成视频！"), QStringLiteral("/Pre.mp4")},
        {"picture array", false,
         u8("处理完毕！\r\n有2张图片无法读取，已跳过；1个图片阵列因没有可读取的图片未生成。\r\n要打开输出目录吗？"),
         u8("所选图片均无法读取，无法生成图片阵列！"), QStringLiteral("/Pre.jpg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pictureVideo();
        w->ChPicsToV->setChecked(c.toVideo);
        w->MSFF->clearRows();
        add(emptyPicture(), 0, 0, 0);
        add(textPicture(), 0, 0, 0);
        w->ChSame->setChecked(true);
        QFile::remove(w->WorkDir + c.previewFile);

        // The batch: no output, the rows and the closing message say why.
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(w->BatchOutputCount, 0);
        EXPECT_EQ(w->MSFF->textMatrix(1, 6), kEmptyText);
        EXPECT_EQ(w->MSFF->textMatrix(2, 6), kUnreadableText);
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_EQ(sui.ui.messages.last().text.toStdString(), c.finish.toStdString());

        // The preview says it at once and makes nothing.
        sui.ui.clear();
        w->CmdPre_MouseDown();
        w->CmdPre->setFocus();
        w->CmdPre_Click();
        ASSERT_EQ(sui.ui.messages.size(), 1) << sui.ui.texts().join(u'|').toStdString();
        EXPECT_EQ(sui.ui.messages[0].text.toStdString(), c.preview.toStdString());
        EXPECT_FALSE(QFileInfo::exists(w->WorkDir + c.previewFile));
    }
}

TEST_F(TilingPictures, ArraySaysWhichPicturesCannotBeRead)
{
    // The unreadable pictures' cells stay white and their rows say why;
    // the array is made of the others. With the first row unreadable the
    // output's own result goes to the first row whose picture was laid.
    tiles(2, 2);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("400x400"));
    add(emptyPicture(), 0, 0, 0);
    add(plainPicture(QStringLiteral("cell0.jpg"), 160, 120, Qt::red), 160, 120, 0);
    add(textPicture(), 0, 0, 0);
    add(plainPicture(QStringLiteral("cell2.jpg"), 160, 120, Qt::blue), 160, 120, 0);
    w->ChAutoSize->setChecked(false);
    w->CmdDo_Click();

    const QString o = output(1, QStringLiteral("jpg"));
    const QImage a(o);
    ASSERT_EQ(a.size(), QSize(400, 400)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(near(a.pixelColor(100, 100), Qt::white));
    EXPECT_TRUE(near(a.pixelColor(300, 100), Qt::red));
    EXPECT_TRUE(near(a.pixelColor(100, 300), Qt::white));
    EXPECT_TRUE(near(a.pixelColor(300, 300), Qt::blue));
    EXPECT_EQ(w->MSFF->textMatrix(1, 6), kEmptyText);
    EXPECT_EQ(w->MSFF->textMatrix(3, 6), kUnreadableText);
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("Ok！"))) << w->MSFF->textMatrix(2, 6).toStdString();
    EXPECT_EQ(w->BatchOutputCount, 1);
    EXPECT_EQ(sui.ui.messages.last().text, u8("处理完毕！\r\n有2张图片无法读取，已跳过。\r\n要打开输出目录吗？"));
}

TEST_F(TilingPictures, PhonePhotosAreLaidUprightInArraysPictureVideosAndTheirPreview)
{
    // Photos shown 160x120 (the sideways ones stored 120x160) with the EXIF
    // orientation that shows them upright (0: no EXIF at all), added
    // through the dialog as a user adds them.
    const auto addPhotos = [&](const QList<int> &orientations) {
        QStringList paths;
        for (int o : orientations)
            paths << fixtures::phonePhoto(mediaDir(), QStringLiteral("phone"), o, 160, 120);
        w->MSFF->clearRows();
        sui.ui.fileAnswers.push_back(paths);
        w->CmdAddFor_Click();
        sui.ui.fileAnswers.clear();
        ASSERT_EQ(w->MSFF->rows(), orientations.size() + 1);
        for (int r = 1; r < w->MSFF->rows(); ++r) {
            EXPECT_EQ(w->MSFF->textMatrix(r, 3), QStringLiteral("160")) << r;
            EXPECT_EQ(w->MSFF->textMatrix(r, 4), QStringLiteral("120")) << r;
        }
    };

    // The array: every photo at its own size in the middle of its
    // 200 x 200 cell.
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    addPhotos(all);
    tiles(3, 3);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("600x600"));
    w->ChAutoSize->setChecked(false);
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();
    const QImage a = pictureio::readPicture(output(1, QStringLiteral("jpg")));
    ASSERT_EQ(a.size(), QSize(600, 600)) << sui.ui.texts().join(u'|').toStdString();
    for (int e = 0; e < 9; ++e)
        EXPECT_EQ(fixtures::quartersMismatch(a, QRect((e % 3) * 200 + 20, (e / 3) * 200 + 40, 160, 120)), "")
            << "orientation " << all[e];

    // The picture video: a second of each photo in the middle of a
    // 320 x 240 frame, made by the tool.
    const QList<int> turned{2, 3, 5, 6, 8};
    addPhotos(turned);
    tiles(1, 5);
    const QString v = madeIntoSecondsAt320x240();
    ASSERT_TRUE(QFileInfo::exists(v)) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_NEAR(fixtures::probeVideoDuration(v), 5, 0.3);
    for (int e = 0; e < 5; ++e)
        EXPECT_EQ(fixtures::quartersMismatch(fixtures::frameImage(v, e + 0.5), QRect(80, 60, 160, 120)), "")
            << "orientation " << turned[e];

    // Its preview, a second a photo.
    const QString pre = w->WorkDir + QStringLiteral("/Pre.mp4");
    QFile::remove(pre);
    w->CmdPre_MouseDown();
    w->CmdPre->setFocus();
    w->CmdPre_Click();
    ASSERT_TRUE(QFileInfo::exists(pre));
    for (int e = 0; e < 5; ++e)
        EXPECT_EQ(fixtures::quartersMismatch(fixtures::frameImage(pre, e + 0.5), QRect(80, 60, 160, 120)), "")
            << "preview, orientation " << turned[e];
}


TEST_F(TilingPictures, SeeThroughPicturesShowTheCanvasWhateverTheirName)
{
    // Every picture with transparency is laid the way a PNG is: in the
    // array the white canvas shows through its clear half, in the picture
    // video the black frame; the other half keeps its colour.
    struct Kind
    {
        QString kind;
        QColor colour;
    };
    const Kind kinds[] = {
        {QStringLiteral("png"), QColor(0, 200, 220)},       {QStringLiteral("gif"), QColor(220, 0, 200)},
        {QStringLiteral("tiff"), QColor(240, 160, 0)},      {QStringLiteral("webp"), QColor(0, 180, 0)},
        {QStringLiteral("png as jpg"), QColor(200, 0, 0)},
    };
    const int n = int(std::size(kinds));
    for (const Kind &k : kinds) {
        const QString p = fixtures::halfClearPicture(mediaDir(), k.kind, k.colour);
        const QImage read = pictureio::readPicture(p);
        ASSERT_TRUE(read.hasAlphaChannel()) << k.kind.toStdString();
        add(p, 160, 120, 0);
    }
    tiles(1, n);

    // The array: 200 x 200 cells, each picture at (20, 40) of its cell.
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("%1x200").arg(200 * n));
    w->ChAutoSize->setChecked(false);
    w->CmdDo_Click();
    const QImage a = pictureio::readPicture(output(1, QStringLiteral("jpg")));
    ASSERT_EQ(a.size(), QSize(200 * n, 200)) << sui.ui.texts().join(u'|').toStdString();
    for (int e = 0; e < n; ++e) {
        SCOPED_TRACE(kinds[e].kind.toStdString());
        const QColor clear = a.pixelColor(e * 200 + 60, 100), solid = a.pixelColor(e * 200 + 140, 100);
        EXPECT_TRUE(fixtures::nearColor(clear, Qt::white, 12)) << fixtures::colorText(clear);
        EXPECT_TRUE(fixtures::nearColor(solid, kinds[e].colour, 30)) << fixtures::colorText(solid);
    }

    // The picture video: a second a picture on a 320 x 240 frame, each at
    // (80, 60).
    const QString v = madeIntoSecondsAt320x240();
    ASSERT_TRUE(QFileInfo::exists(v)) << sui.ui.texts().join(u'|').toStdString();
    for (int e = 0; e < n; ++e) {
        SCOPED_TRACE(kinds[e].kind.toStdString());
        const QImage f = fixtures::frameImage(v, e + 0.5);
        ASSERT_EQ(f.size(), QSize(320, 240));
        const QColor clear = f.pixelColor(120, 120), solid = f.pixelColor(200, 120);
        EXPECT_TRUE(fixtures::nearColor(clear, Qt::black, 20)) << fixtures::colorText(clear);
        EXPECT_TRUE(fixtures::nearColor(solid, kinds[e].colour, 40)) << fixtures::colorText(solid);
    }
    w->ChPicsToV->setChecked(false);
}

TEST_F(TilingPictures, LoopedMusicOfEveryKindEndsWithTheLastPicture)
{
    // Music shorter than the video is looped and cut by whole packets: an
    // MP3 came out short, an M4A long (each loop brings its encoder's lead-
    // in), and a FLAC, whose times start again at every loop, went on for
    // seconds after the pictures. The sound now ends with the last
    // picture, whatever the music's kind.
    struct Case
    {
        const char *file;
        QStringList codec;
        bool wipe;
    };
    const Case cases[] = {
        {"loop.mp3", {}, false},
        {"loop.flac", {}, false},
        {"loop.m4a", {QStringLiteral("-c:a"), QStringLiteral("aac")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString m = mediaDir() + u'/' + QString::fromLatin1(c.file);
        ASSERT_TRUE(fixtures::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3")} +
                                        c.codec + QStringList{QStringLiteral("-y"), m}));
        w->MSFF->clearRows();
        tiles(1, 2);
        add(twoColourPicture(), 200, 150, 0);
        add(plainPicture(QStringLiteral("green.jpg"), 200, 150, QColor(0, 192, 0)), 200, 150, 0);
        useMusic(m, 3);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->ChPicsToV->setChecked(true);
        FPub::SetComboText(w->CmbOutSize, QStringLiteral("320x240"));
        w->TLeng->setText(QStringLiteral("2"));
        pick(w->CmbEff, c.wipe ? w->CmbEff->count() - 1 : 0);
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();

        const QString o = output(1, QStringLiteral("mp4"));
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFF->textMatrix(1, 6).toStdString();
        QString errors;
        EXPECT_TRUE(fixtures::runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), o,
                                         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                        &errors));
        EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
        const double pictures = fixtures::probeVideoDuration(o);
        EXPECT_NEAR(pictures, c.wipe ? 8 : 4, 0.05);
        const QByteArray sound = fixtures::sequentialSound(o);
        EXPECT_NEAR(fixtures::sampleSeconds(sound), pictures, 0.04);
        EXPECT_NEAR(fixtures::sampleToneHz(sound, pictures - 0.9, 0.8), 440, 25);
    }
}
