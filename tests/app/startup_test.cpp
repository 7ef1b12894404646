// Start-up: the work folder, the staged tool, the combo ranges, the
// arguments "reboot" and "1".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/utf8_text.h"
#include "app/font_table.h"
#include "app/fpub.h"
#include "app/resume_lists.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/memory_peaks.h"

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Startup, EmptiesTheWorkFolderOfFilesAndStagesTheTool)
{
    const QString work = folders::workDir();
    QDir(work).removeRecursively();
    writeFile(work + "/Pre2.jpg", "old");
    writeFile(work + "/List.txt", "old");
    writeFile(work + "/RorIredi.exe", "not a tool");
    writeFile(work + "/Src/000000001.bmp", "frame");
    ASSERT_TRUE(QDir().mkpath(work + "/Images"));

    ScopedScriptedUi ui;
    FPub w;
    w.Form_Load();

    EXPECT_EQ(w.WorkDir, work);
    // Outputs never go into the work folder itself, which start-up empties.
    EXPECT_EQ(w.LOutDir->text(), work + QStringLiteral("/输出"));
    EXPECT_FALSE(QFileInfo::exists(work + "/Pre2.jpg"));
    EXPECT_FALSE(QFileInfo::exists(work + "/List.txt"));
    EXPECT_TRUE(QFileInfo::exists(work + "/Src/000000001.bmp"));
    EXPECT_TRUE(QFileInfo(work + "/Images").isDir());
    for (const char *tool : {"RorIredi.exe", "RorIredi64.exe"}) {
        const QFileInfo staged(work + '/' + tool);
        EXPECT_TRUE(staged.isExecutable()) << tool;
        EXPECT_GT(staged.size(), 1000) << tool; // the real tool, not the old file
    }
    EXPECT_FALSE(QFileInfo::exists(work + "/Info.txt"));
    const QStringList files = QDir(work).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 2) << files.join(',').toStdString();
    EXPECT_TRUE(ui.ui.messages.isEmpty());
    EXPECT_FALSE(w.ExitRequested);
    EXPECT_FALSE(w.RebootMe);
}

TEST(Startup, AMissingVideoToolIsReportedAtOnce)
{
    const QByteArray old = qgetenv("TANDEMIX_FFMPEG");
    qputenv("TANDEMIX_FFMPEG", "/nonexistent/ffmpeg");
    ScopedScriptedUi ui;
    {
        FPub w;
        w.Form_Load();
    }
    if (old.isNull())
        qunsetenv("TANDEMIX_FFMPEG");
    else
        qputenv("TANDEMIX_FFMPEG", old);
    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_TRUE(ui.ui.messages[0].text.contains(QStringLiteral("ffmpeg")));
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Critical);
}

TEST(Startup, CombosHoldTheirRangesAndFirstChoices)
{
    ScopedScriptedUi ui;
    FPub w;
    w.Form_Load();

    // What start-up selects, as the rules that run afterwards leave it:
    // rows and columns both start on "2", which the tiling rule refuses
    // outside the picture array (no job mode is chosen yet), so the rows
    // move on to "3"; the job-mode switch that start-up runs then sets the
    // key colour to "自动".
    struct Case
    {
        QComboBox *combo;
        int count;
        int index;
        const char *text;
    };
    const Case cases[] = {
        {w.CmbKoutu, 100, 19, "20"},         {w.CmbBlurs, 50, 19, "20"},
        {w.CmbFontsizeTop, 189, 20, "32"},   {w.CmbFontsizeBtm, 189, 10, "22"},
        {w.CmbMixComp, 36, 6, "22"},         {w.CmbRows, 16, 2, "3"},
        {w.CmbCols, 16, 1, "2"},             {w.CmbMove, 30, 19, "20"},
        {w.CmbThreaads, 30, 0, "1线程"},     {w.CmbMixEffect, 24, 3, "2-正片叠底"},
        {w.CmbComp, 51, 0, "0"},             {w.CmbZimuSize, 67, 26, "40"},
        {w.CmbFrms, 50, 0, "0"},             {w.CmbColorKT, 7, 6, "自动"},
        {w.CmbColor, 136, 0, "纯白"},        {w.CmbZimu, 18, 0, "1.底部从右往左滚动"},
        {w.CmbEff, 13, 0, "图片无特效"},     {w.CmbAudio, 5, 0, "基于第一个视频的音频"},
        {w.CmbSize, 4, 0, "所有视频固定尺寸"}, {w.CmbEffect, 14, 0, "0不使用特效"},
        {w.CmbTouM, 11, 0, " 0"},            {w.CmbPos, 10, 0, "0-左上角"},
        {w.CmbSpeed, 3, 0, "不加速"},        {w.CmbThreads, w.CpuCount, 0, "CPU线程数1"},
        {w.CmbMatch, 10, 0, "1.每个前景视频跟每个背景视频依次配对叠加"},
    };
    for (const Case &c : cases) {
        const std::string name = c.combo->objectName().toStdString();
        EXPECT_EQ(c.combo->count(), c.count) << name;
        EXPECT_EQ(c.combo->currentIndex(), c.index) << name;
        EXPECT_EQ(c.combo->currentText(), u8(c.text)) << name;
    }
    EXPECT_EQ(w.CpuCount, qMax(1, QThread::idealThreadCount()));
    EXPECT_EQ(w.CmbThreads->itemText(w.CmbThreads->count() - 1),
              u8("CPU线程数") + QString::number(w.CpuCount));
    EXPECT_TRUE(ownEnabled(w.CmbThreads));
    EXPECT_TRUE(w.ChBat->isChecked());
    EXPECT_TRUE(ownEnabled(w.ChBat));
    EXPECT_EQ(w.TFSize->text(), QStringLiteral("85"));
    EXPECT_EQ(w.PreviewAreaW, w.Frame3->width() - 10);
    EXPECT_EQ(w.PreviewAreaH, w.Frame3->height() - 30);
    EXPECT_GT(w.ScreenWidthPx, 0);
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(w.SSTab1->tabOn(t), t == 0 || t == 5 || t == 8) << t;
}

TEST(Startup, FontTableResolvesNamesToFilesWithChineseDefault)
{
    ScopedScriptedUi ui;
    FPub w;
    w.Form_Load();

    const QStringList fixed = {u8("arial"), u8("SIMYOU"), u8("verdana"), u8("Times New Roman"),
                               u8("华文新魏"), u8("华文行楷"), u8("华文细黑"), u8("华文隶书"),
                               u8("华文楷体"), u8("华文琥珀"), u8("华文仿宋"), u8("宋体"),
                               u8("黑体"), u8("华文彩云"), u8("微软雅黑"), u8("楷体_GB2312"),
                               u8("楷体"), u8("方正姚体"), u8("方正兰亭超细黑简体"),
                               u8("仿宋_GB2312"), u8("仿宋")};
    ASSERT_GE(w.CmbZimuFont->count(), fixed.size());
    ASSERT_EQ(w.CmbFontFile->count(), w.CmbZimuFont->count());
    for (int i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(w.CmbZimuFont->itemText(i), fixed[i]);
        EXPECT_TRUE(QFileInfo(w.CmbFontFile->itemText(i)).isFile()) << i;
    }
    // Every listed file is real, and the system fonts follow the fixed ones.
    for (int i = fixed.size(); i < w.CmbFontFile->count(); ++i)
        EXPECT_TRUE(QFileInfo(w.CmbFontFile->itemText(i)).isFile()) << i;
    EXPECT_GT(w.CmbZimuFont->count(), fixed.size());

    // The subtitle default is "黑体" and its file draws Chinese.
    ASSERT_GE(w.CmbZimuFont->currentIndex(), 0);
    EXPECT_EQ(w.CmbZimuFont->currentIndex(), fonts::kDefaultSubtitleFont);
    EXPECT_TRUE(fonts::hasChineseGlyphs(w.CmbFontFile->itemText(w.CmbZimuFont->currentIndex())));
    EXPECT_FALSE(fonts::hasChineseGlyphs(fonts::fileOfFamily(QStringLiteral("DejaVu Sans"))));

    // The caption fonts are the screen's families; the choice draws Chinese.
    EXPECT_EQ(w.CmbFontTop->count(), fonts::screenFamilies().size());
    ASSERT_GE(w.CmbFontTop->currentIndex(), 0);
    EXPECT_EQ(w.CmbFontBtm->currentIndex(), w.CmbFontTop->currentIndex());
    EXPECT_TRUE(fonts::hasChineseGlyphs(fonts::fileOfFamily(w.CmbFontTop->currentText())));
}

TEST(Startup, RebootDeletesTheOldProgramFiles)
{
    const QString dir = folders::programDir();
    const QString own = dir + '/' + QFileInfo(folders::programFileName()).completeBaseName()
                        + ".exe.bak";
    const QString titled = dir + "/Tandemix.exe.bak";
    writeFile(own, "old program");
    writeFile(titled, "old program");

    ScopedScriptedUi ui;
    FPub w;
    w.StartArgument = QStringLiteral("reboot");
    w.Form_Load();

    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_FALSE(QFileInfo::exists(titled));
    EXPECT_FALSE(w.RebootMe);
    EXPECT_TRUE(ui.ui.messages.isEmpty());
    QFile::remove(own);
    QFile::remove(titled);
}

TEST(Startup, ResumeArgumentReloadsTheLists)
{
    const QString temp = folders::tempDir();
    writeFile(temp + "/ListF.txt",
              u8("前景一\tmp4\t/v/\t320\t240\t2.5\tOk！\t\r\nb\tmov\t/v/\t640\t360\t3\t\t\r\n").toUtf8());
    writeFile(temp + "/ListB.txt", QByteArray());

    ScopedScriptedUi ui;
    FPub w;
    w.StartArgument = QStringLiteral("1");
    w.Form_Load();

    // The start button was pressed: the batch took the saved rows (and,
    // with no background to pair, ended at once with its finish).
    EXPECT_FALSE(w.RebootMe);
    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_EQ(ui.ui.messages[0].text, u8("处理完毕！\r\n要打开输出目录吗？"));
    ASSERT_EQ(w.MSFF->rows(), 3);
    EXPECT_EQ(w.MSFF->textMatrix(1, 0), u8("前景一"));
    EXPECT_EQ(w.MSFF->textMatrix(2, 5), QStringLiteral("3"));
    EXPECT_EQ(w.MSFB->rows(), 1);
    EXPECT_EQ(w.LFor->text(), tagOf(w.LFor) + "2");
    EXPECT_EQ(w.LBack->text(), tagOf(w.LBack) + "0");
    EXPECT_TRUE(w.isVisible());
    QFile::remove(temp + "/ListF.txt");
    QFile::remove(temp + "/ListB.txt");
}

namespace {

// What start-up finds in place of a file it reads: a link to an endless
// device, a named pipe nobody writes to, or a file far larger than any the
// program writes.
enum class Fault { DeviceLink, Pipe, Huge };

bool putFault(const QString &path, Fault fault)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = QFile::encodeName(path);
    switch (fault) {
    case Fault::DeviceLink: {
        // A zero device of the test's own beside the file: should the
        // program ever write through the link (a settings writer replaces
        // the link's target), the machine's /dev/zero is not what it
        // replaces. As root the node is made; else the real device is
        // linked, which nobody but root could replace.
        const QByteArray node = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/zero-device"));
        ::unlink(node.constData());
        const bool own = ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
        return ::symlink(own ? node.constData() : "/dev/zero", p.constData()) == 0;
    }
    case Fault::Pipe:
        return ::mkfifo(p.constData(), 0600) == 0;
    case Fault::Huge: {
        QFile f(path);
        // Sparse: no disk is used for it.
        return f.open(QIODevice::WriteOnly) && f.write("a\tmp4\t/v/\t320\t240\t2\t\r\n") > 0
               && f.resize(resume::kMaxListBytes + 1);
    }
    }
    return false;
}

} // namespace

TEST(StartupDeathTest, ListsAndSettingsThatAreNoPlainFilesAreNotRead)
{
    // Each start runs in a process of its own, with a settings store of its
    // own: on a start that reads the device until memory runs out, or waits
    // on the pipe for ever, only that process is lost (the alarm ends a
    // wait that never would).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString temp = folders::tempDir();
    const QString config = temp + "/fault-config";
    const QString ini = config + "/Tandemix/Tandemix.ini";
    struct Case
    {
        const char *what;
        QString path;
        Fault fault;
    };
    const Case cases[] = {
        {"foreground list linked to /dev/zero", temp + "/ListF.txt", Fault::DeviceLink},
        {"background list is a named pipe", temp + "/ListB.txt", Fault::Pipe},
        {"foreground list above 64 MB", temp + "/ListF.txt", Fault::Huge},
        {"made-outputs list is a named pipe", temp + "/ListO.txt", Fault::Pipe},
        {"settings store is a named pipe", ini, Fault::Pipe},
        {"settings store linked to /dev/zero", ini, Fault::DeviceLink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"/ListF.txt", "/ListB.txt", "/ListO.txt"})
            QFile::remove(temp + name);
        QDir(config).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(putFault(c.path, c.fault));
        const bool isList = c.path != ini;
        EXPECT_EXIT(
            {
                ::alarm(120);
                qputenv("XDG_CONFIG_HOME", config.toUtf8());
                ScopedScriptedUi ui;
                FPub w;
                // A resumed start reads the three lists.
                w.StartArgument = QStringLiteral("1");
                w.Form_Load();
                bool named = false;
                for (const auto &m : ui.ui.messages)
                    named = named || (m.text.contains(c.path) && m.icon == MsgIcon::Critical);
                const bool good = w.MSFF->rows() == 1 && w.MSFB->rows() == 1 && (named || !isList)
                                  && w.TFSize->text() == QStringLiteral("85");
                // What went wrong, for the failure report.
                if (!good) {
                    std::fprintf(stderr, "rows %d %d named %d size %s\n", w.MSFF->rows(), w.MSFB->rows(), int(named),
                                 qPrintable(w.TFSize->text()));
                    for (const auto &m : ui.ui.messages)
                        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
                }
                std::_Exit(good ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        QFile::remove(c.path);
    }
    QDir(config).removeRecursively();
}

namespace {

// A control's value as a user sees it: a box's text, a tick as "0"/"1".
QString shownValue(FPub &w, const char *name)
{
    QObject *o = w.findChild<QObject *>(QLatin1String(name));
    if (auto *c = qobject_cast<QCheckBox *>(o))
        return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    return QStringLiteral("<no control>");
}

} // namespace

TEST(StartupDeathTest, ValuesStoredAsObjectsAreResetWithoutBeingDecoded)
{
    // Every key holds a plain text; a value in the form of a stored object
    // is damaged. Start-up gives its box the default, without decoding it:
    // decoded, the first two would announce lists of four thousand million
    // and of 33 million items, and the reader would reserve room for them
    // (128 GB, 1 GB). Each start runs in a process of its own, whose peak
    // of address space tells what was asked for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString config = folders::tempDir() + "/object-config";
    const QString ini = config + "/Tandemix/Tandemix.ini";
    const QString defaultOutDir = folders::workDir() + QStringLiteral("/输出");
    struct Case
    {
        const char *what;
        const char *line;
        const char *control;
        QString expected;
    };
    const Case cases[] = {
        {"the file found by fuzzing, in a key nobody reads", "LastPath=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
         "TFSize", "85"},
        {"a list in a numeric box", "TFSize=@Variant(\\0\\0\\0\\t\\x2\\0\\0\\0)", "TFSize", "85"},
        {"a number in a tick box", "ChBlur=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)", "ChBlur", "0"},
        {"a byte array as the output folder", "LOutDir=@ByteArray(/tmp/elsewhere)", "LOutDir", defaultOutDir},
        {"a rectangle in a numeric box", "TContrast=@Rect(1 2 3 4)", "TContrast", "1.5"},
    };
    constexpr qint64 kMostGrowthKb = 512 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(config).removeRecursively();
        writeFile(ini, QByteArray("[Default]\n") + c.line + '\n');
        const QString key = QString::fromLatin1(c.line).section(u'=', 0, 0);
        EXPECT_EXIT(
            {
                ::alarm(120);
                qputenv("XDG_CONFIG_HOME", config.toUtf8());
                const qint64 before = memorypeaks::peakKb();
                ScopedScriptedUi ui;
                FPub w;
                w.Form_Load();
                const qint64 grown = memorypeaks::peakKb() - before;
                const QString shown = shownValue(w, c.control);
                const bool good = before > 0 && grown < kMostGrowthKb && shown == c.expected
                                  && !settings::contains(key);
                if (!good)
                    std::fprintf(stderr, "address space grew by %lld kB; %s shows %s\n", (long long)grown,
                                 c.control, qPrintable(shown));
                std::_Exit(good ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    QDir(config).removeRecursively();
}
