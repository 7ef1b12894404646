// A resumed start from a fresh home whose settings store and resume lists
// were damaged (a crash, a hand edit, a copy from another machine): the
// program starts, every stored value is taken as typed input would be, the
// batch makes the good rows, fails the bad ones with a reason, and no file
// outside the output folder changes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "app/fpub.h"
#include "app/resume_lists.h"
#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/env_override.h"
#include "support/media_fixtures.h"
#include "support/window_setup.h"

namespace {

using fixtures::Clip;

const Clip &fore()
{
    static Clip c = fixtures::sharedClip(QStringLiteral("sfa"), 320, 240, 2, QStringLiteral("red"), QColor(255, 0, 0), 500);
    return c;
}

const Clip &back()
{
    static Clip c = fixtures::sharedClip(QStringLiteral("sba"), 640, 360, 2, QStringLiteral("blue"), QColor(0, 0, 255), 200);
    return c;
}

QString row(const Clip &c)
{
    return winsetup::mediaRow(c.path, c.w, c.h, QString::number(c.seconds));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class StoredState : public ::testing::Test
{
protected:
    void SetUp() override { forget(); }
    void TearDown() override
    {
        if (w) {
            w->RebootMe = false;
            sui.ui.answers = {MsgResult::Ok};
            w.reset();
        }
        procs::killEverything();
        forget();
    }

    // A fresh home: no option, no list, no saved row.
    static void forget()
    {
        for (const QString &k : FPub::OptionKeys())
            settings::remove(k);
        for (const char *k : {"DoFi", "DoBi", "DoReboot"})
            settings::remove(QString::fromLatin1(k));
        for (const QString &name : {resume::kForeFile, resume::kBackFile, resume::kOutputsFile})
            QFile::remove(folders::tempDir() + u'/' + name);
    }

    // The state a restarted copy finds: job mode 0 (unless one was stored)
    // into `out`, the given
    // option values, and the lists as they stand.
    void resumeWith(const QString &out, const QMap<QString, QString> &options, const QStringList &foreRows,
                    const QStringList &backRows)
    {
        if (!settings::contains(QStringLiteral("CmbMatch")))
            settings::set(QStringLiteral("CmbMatch"), QStringLiteral("0"));
        settings::set(QStringLiteral("LOutDir"), out);
        settings::set(QStringLiteral("DoFi"), QStringLiteral("1"));
        settings::set(QStringLiteral("DoBi"), QStringLiteral("1"));
        for (auto it = options.begin(); it != options.end(); ++it)
            settings::set(it.key(), it.value());
        const auto lines = [](const QStringList &rows) {
            QByteArray b;
            for (const QString &r : rows)
                b += r.toUtf8() + "\t\r\n";
            return b;
        };
        writeBytes(folders::tempDir() + u'/' + resume::kForeFile, lines(foreRows));
        writeBytes(folders::tempDir() + u'/' + resume::kBackFile, lines(backRows));
        sui.ui.clear();
        w = std::make_unique<FPub>();
        w->StartArgument = QStringLiteral("1");
        w->Form_Load();
    }

    void expectFinished()
    {
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    }

    static bool isOk(const QString &cell) { return cell.startsWith(QStringLiteral("Ok！")); }

    ScopedScriptedUi sui;
    std::unique_ptr<FPub> w;
};

} // namespace

TEST_F(StoredState, DamagedOptionsAreCheckedBeforeTheResumedBatch)
{
    // A file of the user's that a filter piece in a stored box would empty.
    const QString base = fixtures::freshDir(QStringLiteral("stored-options"));
    const QString notes = base + QStringLiteral("/notes.txt");
    const QByteArray noteBytes = "the user's own notes\n";
    writeBytes(notes, noteBytes);
    struct Case
    {
        const char *what;
        QMap<QString, QString> options;
        const char *box;
        const char *restored;
        bool fullWidth; // the foreground covers the background's width
    };
    const QMap<QString, QString> contrastOn = {{"ChAdjust", "1"}, {"ChContrast", "1"}};
    auto with = [](QMap<QString, QString> m, const QString &k, const QString &v) {
        m.insert(k, v);
        return m;
    };
    const Case cases[] = {
        {"size far above its limit", {{"TFSize", "99999999999"}}, "TFSize", "100", true},
        {"size no number", {{"TFSize", "abc"}}, "TFSize", "85", false},
        {"contrast no number", with(contrastOn, "TContrast", "abc"), "TContrast", "1.5", false},
        {"contrast carrying a filter", with(contrastOn, "TContrast", "1,metadata=mode=print:file=" + notes),
         "TContrast", "1.5", false},
        {"saturation carrying a filter",
         with({{"ChAdjust", "1"}, {"ChSaturation", "1"}}, "TSaturation", "2,metadata=mode=print:file=" + notes),
         "TSaturation", "2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = fixtures::freshDir(QStringLiteral("stored-options-out"));
        resumeWith(out, c.options, {row(fore())}, {row(back())});
        EXPECT_EQ(w->findChild<QLineEdit *>(QString::fromLatin1(c.box))->text(), QString::fromLatin1(c.restored));
        // The pair was made, and is whole.
        const QString o = out + u'/' + fore().name + u'_' + back().name + QStringLiteral(".mp4");
        EXPECT_EQ(filesIn(out), QStringList{QFileInfo(o).fileName()});
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_EQ(fixtures::probeWidth(o), back().w);
        EXPECT_NEAR(fixtures::probeDuration(o), fore().seconds, 0.3);
        // The foreground sits in the top-left corner, 85 % of the width
        // unless the size was clamped to the whole width.
        EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(o, 1.0, 100, 100), QColor(255, 0, 0), 80));
        const QColor right = fixtures::framePixel(o, 1.0, 600, 100);
        EXPECT_TRUE(fixtures::nearColor(right, c.fullWidth ? QColor(255, 0, 0) : QColor(0, 0, 255), 80))
            << fixtures::colorText(right);
        EXPECT_EQ(fileBytes(notes), noteBytes);
        expectFinished();
        w->RebootMe = false;
        sui.ui.answers = {MsgResult::Ok};
        w.reset();
        forget();
    }
}

TEST_F(StoredState, AResumedStartThatIsRefusedLeavesTheWindowReadyAndThePressRunsTheBatch)
{
    // The copy started after the hourly restart (argument "1") cannot
    // write the stop value for its workers: every place of the running
    // values is taken. Its start is refused with the place and the cause,
    // it is resumed no longer, the lists stay, and the start button runs
    // the batch once the values can be written.
    QTemporaryDir runtime;
    auto trap = std::make_unique<EnvOverride>("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString first = runvalues::folderPath();
    for (int k = 0; k < 8; ++k)
        writeBytes(first + (k ? QStringLiteral("-%1").arg(k) : QString()), "taken");
    const QString out = fixtures::freshDir(QStringLiteral("stored-refused-out"));
    resumeWith(out, {}, {row(fore())}, {row(back())});

    ASSERT_EQ(sui.ui.messages.size(), 1) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_EQ(sui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(sui.ui.messages[0].text.startsWith(QStringLiteral("无法写入设置文件，批处理未开始！\n") + first +
                                                   QStringLiteral("\n原因：")))
        << sui.ui.messages[0].text.toStdString();
    EXPECT_FALSE(w->RebootMe);
    EXPECT_EQ(w->MSFF->rows() - 1, 1);
    EXPECT_EQ(w->MSFB->rows() - 1, 1);
    EXPECT_TRUE(ownEnabled(w->CmdDo));
    EXPECT_FALSE(ownVisible(w->CmdStop));
    EXPECT_TRUE(ownEnabled(w->SSTab1));
    EXPECT_TRUE(filesIn(out).isEmpty());

    trap.reset();
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();
    EXPECT_EQ(filesIn(out), QStringList{fore().name + u'_' + back().name + QStringLiteral(".mp4")});
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    expectFinished();
}

TEST_F(StoredState, DamagedResumeRowsFailWithAReasonAndNothingOutsideTheOutputFolderChanges)
{
    // The output folder and, beside it, a folder of the user's holding a
    // clip and a file named as that clip's output would be.
    const QString base = fixtures::freshDir(QStringLiteral("stored-rows"));
    const QString out = base + QStringLiteral("/out");
    const QString victim = base + QStringLiteral("/victim");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QFile::copy(fore().path, victim + QStringLiteral("/x.mp4")));
    const QString usersFile = victim + QStringLiteral("/x_") + back().name + QStringLiteral(".mp4");
    const QByteArray usersBytes = "a file of the user's";
    writeBytes(usersFile, usersBytes);

    // Rows as a hand edit or a crash may leave them. The folder cell of the
    // first makes "../victim/x" name the user's clip.
    const QString clips = fixtures::clipFolder() + u'/';
    const auto cells = [](const QString &name, const QString &folder, const QString &w, const QString &h,
                          const QString &d) {
        return name + QStringLiteral("\tmp4\t") + folder + u'\t' + w + u'\t' + h + u'\t' + d;
    };
    const QString name = fore().name;
    struct Bad
    {
        QString row;
        const char *reason;
    };
    const Bad bad[] = {
        {cells("../victim/x", out + u'/', "320", "240", "2"), "列表行无效：文件名含有路径或控制字符"},
        {cells(name, clips, "abc", "240", "2"), "列表行无效：宽高不是数字"},
        {cells(name, clips, "320", "", "2"), "列表行无效：宽高不是数字"},
        {cells(name, clips, "320", "240", "x"), "列表行无效：时长不是数字"},
        {cells("..", clips, "320", "240", "2"), "列表行无效：文件名含有路径或控制字符"},
        {cells(name + QChar(1), clips, "320", "240", "2"), "列表行无效：文件名含有路径或控制字符"},
        {cells(name, QStringLiteral("clips/"), "320", "240", "2"), "列表行无效：文件夹不是完整路径"},
    };
    QStringList foreRows = {row(fore())};
    for (const Bad &b : bad)
        foreRows << b.row;
    resumeWith(out, {}, foreRows, {row(back())});

    // The good row made its pair; each bad one failed and says why.
    ASSERT_EQ(w->MSFF->rows() - 1, foreRows.size());
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    for (int i = 0; i < int(std::size(bad)); ++i) {
        const QString cell = w->MSFF->textMatrix(i + 2, 6);
        EXPECT_TRUE(cell.startsWith(QStringLiteral("失败；"))) << i << " " << cell.toStdString();
        EXPECT_TRUE(cell.endsWith(QStringLiteral("；") + QString::fromUtf8(bad[i].reason))) << i << " " << cell.toStdString();
    }
    EXPECT_EQ(filesIn(out), QStringList{fore().name + u'_' + back().name + QStringLiteral(".mp4")});
    EXPECT_EQ(fileBytes(usersFile), usersBytes);
    EXPECT_EQ(filesIn(victim), (QStringList{QStringLiteral("x.mp4"), QFileInfo(usersFile).fileName()}));
    EXPECT_EQ(filesIn(base), QStringList());
    expectFinished();
    EXPECT_EQ(w->BatchOutputCount, 1);
}

TEST_F(StoredState, AResumedPictureRowNamingAnotherFolderWritesNothingThere)
{
    // Job mode 4 names each output after its foreground picture: a name
    // cell "../victim" would write over the user's "victim.jpg" beside the
    // output folder.
    const QString base = fixtures::freshDir(QStringLiteral("stored-pictures"));
    const QString out = base + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString usersFile = base + QStringLiteral("/victim.jpg");
    const QByteArray usersBytes = "a picture of the user's";
    writeBytes(usersFile, usersBytes);
    const auto picture = [&](const QString &path, int w, int h, Qt::GlobalColor colour) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path));
    };
    const QString pics = base + QStringLiteral("/pics");
    ASSERT_TRUE(QDir().mkpath(pics));
    picture(pics + QStringLiteral("/front.png"), 200, 150, Qt::red);
    picture(pics + QStringLiteral("/backdrop.png"), 640, 360, Qt::blue);
    // With its folder cell in the output folder, "../victim" names a real
    // picture: base/victim.png.
    picture(base + QStringLiteral("/victim.png"), 200, 150, Qt::green);

    settings::set(QStringLiteral("CmbMatch"), QStringLiteral("4"));
    const QStringList foreRows = {winsetup::mediaRow(pics + QStringLiteral("/front.png"), 200, 150, "0"),
                                  QStringLiteral("../victim\tpng\t") + out + QStringLiteral("/\t200\t150\t0")};
    const QStringList backRows = {winsetup::mediaRow(pics + QStringLiteral("/backdrop.png"), 640, 360, "0")};
    resumeWith(out, {}, foreRows, backRows);
    ASSERT_EQ(w->CmbMatch->currentIndex(), 4);

    EXPECT_FALSE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败"))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("失败；")));
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).endsWith(QStringLiteral("；列表行无效：文件名含有路径或控制字符")))
        << w->MSFF->textMatrix(2, 6).toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("front.jpg")});
    EXPECT_EQ(QImage(out + QStringLiteral("/front.jpg")).size(), QSize(640, 360));
    EXPECT_EQ(fileBytes(usersFile), usersBytes);
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("out"), QStringLiteral("pics"), QStringLiteral("victim.jpg"),
                           QStringLiteral("victim.png")}));
    expectFinished();
}

TEST_F(StoredState, AResumedBackgroundRowWithDamagedCellsFailsItsOutputWithAReason)
{
    // Job mode 5 lays foreground picture n on background picture n.
    const QString base = fixtures::freshDir(QStringLiteral("stored-backs"));
    const QString out = base + QStringLiteral("/out");
    const QString pics = base + QStringLiteral("/pics");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(pics));
    const auto picture = [&](const QString &name, int w, int h, Qt::GlobalColor colour) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(pics + u'/' + name));
        return pics + u'/' + name;
    };
    const QString f1 = picture(QStringLiteral("one.png"), 200, 150, Qt::red);
    const QString f2 = picture(QStringLiteral("two.png"), 200, 150, Qt::green);
    const QString b1 = picture(QStringLiteral("b1.png"), 640, 360, Qt::blue);
    const QString b2 = picture(QStringLiteral("b2.png"), 640, 360, Qt::white);

    settings::set(QStringLiteral("CmbMatch"), QStringLiteral("5"));
    QString damaged = winsetup::mediaRow(b2, 640, 360, "0");
    damaged.replace(QStringLiteral("\t640\t"), QStringLiteral("\tabc\t"));
    resumeWith(out, {}, {winsetup::mediaRow(f1, 200, 150, "0"), winsetup::mediaRow(f2, 200, 150, "0")},
               {winsetup::mediaRow(b1, 640, 360, "0"), damaged});
    ASSERT_EQ(w->CmbMatch->currentIndex(), 5);

    EXPECT_FALSE(w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("失败"))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("失败；")));
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).endsWith(QStringLiteral("；背景列表行无效：宽高不是数字")))
        << w->MSFF->textMatrix(2, 6).toStdString();
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("one.jpg")});
    expectFinished();
}

TEST_F(StoredState, AResumedBlendSeriesFailsItsDamagedRowsWithAReasonAndMakesTheGoodPair)
{
    // Job mode 8 blends every listed picture into every listed main video.
    // Beside the output folder, a folder of the user's whose clip and
    // picture a name cell "../victim/..." would reach.
    const QString base = fixtures::freshDir(QStringLiteral("stored-series"));
    const QString out = base + QStringLiteral("/out"), victim = base + QStringLiteral("/victim"),
                  media = base + QStringLiteral("/media");
    for (const QString &d : {out, victim, media})
        ASSERT_TRUE(QDir().mkpath(d));
    const QString main = media + QStringLiteral("/main.mp4"), red = media + QStringLiteral("/red.png");
    ASSERT_TRUE(fixtures::makeClip(main, 320, 240, 4, QStringLiteral("blue"), 440));
    ASSERT_TRUE(fixtures::makePicture(red, 120, 90, QColor(255, 0, 0)));
    ASSERT_TRUE(fixtures::makeClip(victim + QStringLiteral("/x.mp4"), 320, 240, 4, QStringLiteral("green"), 660));
    ASSERT_TRUE(fixtures::makePicture(victim + QStringLiteral("/v.png"), 120, 90, QColor(0, 255, 0)));
    // A picture file whose bytes are no picture.
    writeBytes(media + QStringLiteral("/junk.png"), QByteArray(3000, 'z'));
    QMap<QString, QByteArray> victimBefore;
    for (const QString &f : filesIn(victim))
        victimBefore.insert(f, fileBytes(victim + u'/' + f));

    const auto cells = [](const QString &name, const QString &ext, const QString &folder, const QString &w,
                          const QString &h, const QString &d) {
        return QStringList{name, ext, folder, w, h, d}.join(u'\t');
    };
    const QString dir = media + u'/';
    struct Bad
    {
        QString row;
        const char *reason;
    };
    const Bad badPictures[] = {
        {cells("../victim/v", "png", dir, "120", "90", ""), "列表行无效：文件名含有路径或控制字符"},
        {cells("red", "png", dir, "abc", "90", ""), "列表行无效：宽高不是数字"},
        {cells("red", "png", "media/", "120", "90", ""), "列表行无效：文件夹不是完整路径"},
        {cells("junk", "png", dir, "120", "90", ""), "无法读取图片：junk.png"},
    };
    const Bad badMains[] = {
        {cells("../victim/x", "mp4", dir, "320", "240", "4"), "列表行无效：文件名含有路径或控制字符"},
        {cells("main", "mp4", dir, "320", "240", "x"), "列表行无效：时长不是数字"},
        {cells("gone", "mp4", dir, "320", "240", "4"), "输入文件不存在：gone.mp4"},
    };
    QStringList pictureRows = {cells("red", "png", dir, "120", "90", "")};
    for (const Bad &b : badPictures)
        pictureRows << b.row;
    QStringList mainRows = {cells("main", "mp4", dir, "320", "240", "4")};
    for (const Bad &b : badMains)
        mainRows << b.row;
    settings::set(QStringLiteral("CmbMatch"), QStringLiteral("8"));
    resumeWith(out, {}, pictureRows, mainRows);
    ASSERT_EQ(w->CmbMatch->currentIndex(), 8);

    // The good pair is made, whole, with the picture inside the blend
    // window (from 3 s, as a fresh start sets it) in its top-left corner.
    const QString o = out + QStringLiteral("/1-1.mp4");
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("1-1.mp4")});
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_NEAR(fixtures::probeDuration(o), 4, 0.3);
    EXPECT_NEAR(fixtures::toneHz(o), 440, 40);
    QString decodeErrors;
    EXPECT_TRUE(fixtures::runFfmpeg({"-v", "error", "-i", o, "-f", "null", "-"}, &decodeErrors));
    EXPECT_EQ(decodeErrors.trimmed(), QString());
    EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(o, 1.0, 10, 10), QColor(0, 0, 255), 60));
    // A fresh start multiplies at part opacity: red over blue darkens the
    // blue.
    const QColor blended = fixtures::framePixel(o, 3.5, 10, 10);
    EXPECT_TRUE(blended.red() < 40 && blended.green() < 40 && blended.blue() < 180) << fixtures::colorText(blended);
    EXPECT_TRUE(fixtures::nearColor(fixtures::framePixel(o, 3.5, 200, 150), QColor(0, 0, 255), 60));

    // Every bad row failed and says why; the good main video names its
    // failed outputs; nothing outside the output folder changed.
    for (int i = 0; i < int(std::size(badPictures)); ++i) {
        const QString cell = w->MSFF->textMatrix(i + 2, 6);
        EXPECT_EQ(cell, QStringLiteral("失败；") + QString::fromUtf8(badPictures[i].reason)) << i;
    }
    EXPECT_TRUE(w->MSFB->textMatrix(1, 6).endsWith(QStringLiteral("；4个视频生成失败")))
        << w->MSFB->textMatrix(1, 6).toStdString();
    for (int j = 0; j < int(std::size(badMains)); ++j) {
        const QString cell = w->MSFB->textMatrix(j + 2, 6);
        EXPECT_EQ(cell, QStringLiteral("失败；") + QString::fromUtf8(badMains[j].reason)) << j;
    }
    QMap<QString, QByteArray> victimAfter;
    for (const QString &f : filesIn(victim))
        victimAfter.insert(f, fileBytes(victim + u'/' + f));
    EXPECT_EQ(victimAfter, victimBefore);
    EXPECT_EQ(filesIn(base), QStringList());
    // The closing message counts the one output made and the 4 + 3 x 5
    // that were not.
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_EQ(sui.ui.messages.last().text,
              QStringLiteral("处理完毕！\r\n共生成：1个视频；19个视频生成失败。\r\n要打开输出目录吗？"));
    EXPECT_TRUE(procs::runningNames().isEmpty());
}
