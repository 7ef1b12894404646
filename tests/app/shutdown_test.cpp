// Closing the window, the resume lists and the about message.
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "app/fpub.h"
#include "app/resume_lists.h"
#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/ui_services.h"

namespace {

// Returns the marker "<missing>" when the file cannot be opened, so an absent list file never
// equals the empty text expected of an empty list.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs a 30-second sleep under the given image name, so procs::isRunning and procs::runningNames
// see it by that name.
QProcess *startChild(const char *image)
{
    return procs::start(QString::fromLatin1(image), QStringLiteral("/bin/sleep"),
                        {QStringLiteral("30")}, QString(), false);
}

} // namespace

TEST(Shutdown, CancelKeepsEverything)
{
    ScopedScriptedUi ui;
    FPub w;
    w.show();
    ASSERT_TRUE(startChild("RorIredi.exe"));
    ASSERT_TRUE(startChild("RorIredi1.exe"));
    // The queued answer is what the scripted close question returns, so Cancel makes the close
    // event be refused.
    ui.ui.answers.push_back(MsgResult::Cancel);

    EXPECT_FALSE(w.close());

    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_EQ(ui.ui.messages[0].text, u8("关闭程序？"));
    EXPECT_EQ(ui.ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.ui.messages[0].title, u8("消息"));
    EXPECT_EQ(w.MsgAnswer, int(MsgResult::Cancel));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.StopRequested);
    EXPECT_TRUE(procs::isRunning(QStringLiteral("RorIredi.exe")));
    EXPECT_TRUE(procs::isRunning(QStringLiteral("RorIredi1.exe")));

    // OK ends the program's own children and lets the window close.
    ui.ui.answers.push_back(MsgResult::Ok);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.StopRequested);
    // Accepting the close ends both children started above, leaving no registered process.
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(Shutdown, RebootMeSavesTheListsWithoutAskingAndTheyReadBack)
{
    const QString temp = folders::tempDir();
    ScopedScriptedUi ui;
    QList<QStringList> fore, back;
    {
        FPub w;
        w.MSFF->addItem(u8("前景 一\tmp4\t/视频/\t320\t240\t2.5"));
        w.MSFF->addItem(QStringLiteral("b\tmov\t/v/\t640\t360\t3"));
        w.MSFF->addItem(QStringLiteral("pic\tjpg\t/p/\t800\t600"));
        // Puts a result in column 6 of row 1, which the saved text shows as the seventh field of
        // the first line.
        w.MSFF->setTextMatrix(1, 6, u8("画中画OK！1.5Mb；00:00:03"));
        w.MSFF->setRow(2);
        // With RebootMe set, Form_Unload saves the lists and closes without showing the question.
        w.RebootMe = true;

        EXPECT_TRUE(w.Form_Unload());
        EXPECT_TRUE(ui.ui.messages.isEmpty());

        // Each row is written with seven fields, with empty cells kept and a tab after the last,
        // so the 5-field row ends in three tabs.
        const QByteArray expected =
            u8("前景 一\tmp4\t/视频/\t320\t240\t2.5\t画中画OK！1.5Mb；00:00:03\t\r\n").toUtf8()
            + "b\tmov\t/v/\t640\t360\t3\t\t\r\n" + "pic\tjpg\t/p/\t800\t600\t\t\t\r\n";
        EXPECT_EQ(readAll(temp + "/ListF.txt"), expected);
        EXPECT_EQ(readAll(temp + "/ListB.txt"), QByteArray());
        // The chosen row 2 is stored as DoFi, and the empty background list stores 0.
        EXPECT_EQ(settings::get(QStringLiteral("DoFi")), QStringLiteral("2"));
        EXPECT_EQ(settings::get(QStringLiteral("DoBi")), QStringLiteral("0"));
        fore = resume::gridRows(w.MSFF);
        back = resume::gridRows(w.MSFB);
    }
    // Reading the lists into a new window must give the same rows, and the foreground label shows
    // its tag followed by the row count 3.
    FPub again;
    again.LoadResumeLists();
    EXPECT_EQ(resume::gridRows(again.MSFF), fore);
    EXPECT_EQ(resume::gridRows(again.MSFB), back);
    EXPECT_EQ(again.LFor->text(), tagOf(again.LFor) + "3");
}

TEST(Shutdown, ListsThatCannotBeSavedKeepTheWindowForAResume)
{
    // A restart would resume from whatever older lists lie in the temp
    // folder; without fresh ones the window stays and RebootMe is dropped.
    const QByteArray oldTemp = qgetenv("TEMP");
    // Points the temp folder at a path that cannot be created, so saving the lists fails.
    qputenv("TEMP", "/proc/tandemix-no-such-folder");
    ScopedScriptedUi ui;
    FPub w;
    w.MSFF->addItem(QStringLiteral("a\tmp4\t/v/\t320\t240\t2"));
    w.RebootMe = true;
    const bool closed = w.Form_Unload();
    qputenv("TEMP", oldTemp);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(w.RebootMe);
    EXPECT_FALSE(w.StopRequested);
    EXPECT_TRUE(ui.ui.messages.isEmpty());
}

TEST(Shutdown, ResumeFormatKeepsColumnsInPlace)
{
    struct Case
    {
        QList<QStringList> rows;
        QByteArray text;
    } cases[] = {
        {{}, ""},
        {{{"a", "", "c"}}, "a\t\tc\t\r\n"},
        {{{"tab\there", "cr\rlf\n"}}, "tab here\tcr lf \t\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resume::format(c.rows), c.text);
    EXPECT_FALSE(resume::storable(QStringLiteral("a\tb")));
    EXPECT_TRUE(resume::storable(u8("普通 名字")));
    // Splits on CRLF or on LF alone; the blank line gives an empty entry, but the final line break
    // does not add one.
    EXPECT_EQ(resume::lines("x\t\r\ny\t\n\r\n"), (QStringList{"x\t", "y\t", ""}));
}

TEST(Shutdown, AboutMessage)
{
    ScopedScriptedUi ui;
    FPub w;
    w.CmdAbout->click();
    ASSERT_EQ(ui.ui.messages.size(), 1);
    // The about text uses CRLF line breaks, giving exactly three lines; only the middle one is
    // compared.
    const QStringList lines = ui.ui.messages[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], u8("如果本机本系统在获取视频的尺寸时异常，请尝试将本机本系统的语言改成英文/美语。"));
    EXPECT_EQ(ui.ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.ui.messages[0].title, u8("消息"));
}
