// The update button end to end: the version text is fetched again, the
// published package downloaded and checked, its files swapped into the
// program folder and the new program started; every failure leaves the
// program folder exactly as it was.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/fpub.h"
#include "app/utf8_text.h"
#include "platform/ui_services.h"
#include "support/env_override.h"
#include "support/rar_writer.h"
#include "support/tiny_http.h"
#include "update/fpub_download_window.h"
#include "update_fixtures.h"

using rar::Entry;

namespace {

// Counters and last arguments recorded by the end and restart hooks set on the window, so a case
// can see whether the program would have ended or restarted without doing either; UpdateRun resets
// them.
int g_ends = 0;
int g_restarts = 0;
QString g_program, g_folder;
QStringList g_args;

void countEnd()
{
    ++g_ends;
}
void recordRestart(const QString &program, const QStringList &args, const QString &folder)
{
    ++g_restarts;
    g_program = program;
    g_args = args;
    g_folder = folder;
}

// Scripted answers, with a look at each message as it is shown.
struct HookedUi : ScriptedUi
{
    // Runs before the scripted answer, so a case can act at the moment a given message appears.
    std::function<void(const QString &)> onMessage;
    MsgResult message(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                      MsgDefault defaultButton) override
    {
        if (onMessage)
            onMessage(text);
        return ScriptedUi::message(text, buttons, icon, title, defaultButton);
    }
};

// The title the window shows once start-up has found an update; press checks for it, and a failed
// update must restore it.
const QString kOffered = QString::fromUtf8("TandemixV1.0   发现有更新版本，建议及时更新！");

struct UpdateRun
{
    // The constructor installs this UI, so every message the window shows passes through it.
    HookedUi ui;
    QTemporaryDir root;
    QString prog = root.path() + "/prog";
    QString work = root.path() + "/work";
    TinyHttp http;
    // Declared after http, so its base address already exists. Both overrides are built before w,
    // since members are built in declaration order, so the window is created with them in place.
    EnvOverride url{"TANDEMIX_UPDATE_URL", http.base().toUtf8()};
    EnvOverride stall{"TANDEMIX_UPDATE_STALL_MS", "400"};
    FPub w;

    UpdateRun()
    {
        UiServices::install(&ui);
        g_ends = g_restarts = 0;
        g_program.clear();
        g_folder.clear();
        g_args.clear();
        QDir().mkpath(work);
        updfix::makeProgramFolder(prog);
        w.WorkDir = work;
        w.ProgramDir = prog;
        w.ProgramFile = "Tandemix";
        // With an empty Program Files path the package goes beside the program unless a case sets
        // one.
        w.ProgramFilesDir.clear();
        // A zero pause keeps the run from waiting before the install.
        w.UpdatePauseSeconds = 0;
        // Restart and end go to the recording hooks instead of acting on the test process.
        w.RestartInstance = recordRestart;
        w.EndProgram = countEnd;
    }
    ~UpdateRun()
    {
        // Flushes windows queued with deleteLater while the scripted UI is still installed, and
        // only then removes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiServices::install(nullptr);
    }
    void serve(const QByteArray &versionText, const HttpAnswer &package)
    {
        HttpAnswer text;
        text.body = versionText;
        // Each route answers one of the two paths the window asks for; the package is always
        // served as application/octet-stream.
        http.routes.insert("/downs/Tandemix.txt", text);
        HttpAnswer rar = package;
        rar.type = "application/octet-stream";
        http.routes.insert("/downs/Tandemix.rar", rar);
    }
    // The version text names this package with its true hash and size, so only the package
    // contents decide the outcome.
    void serve(const QByteArray &package) { serve(updfix::versionText("082", package), {.body = package}); }
    // Start-up finds the update and offers it; then the button is pressed.
    void press()
    {
        // The start-up check reads the version text once, and the assertions confirm the update is
        // offered before the click.
        w.UpdateCheck();
        ASSERT_TRUE(ownEnabled(w.CmdUpdate));
        ASSERT_EQ(w.windowTitle(), kOffered);
        w.show();
        // Clearing the recorded messages and requested paths leaves only what the click causes,
        // such as the version text being fetched a second time.
        ui.clear();
        http.paths.clear();
        // The click runs the whole update before returning, and each case checks the results right
        // after press.
        w.CmdUpdate->click();
    }
};

} // namespace

TEST(Update, ThePublishedPackageReplacesTheProgramAndRestartsIt)
{
    // Runs once with the program in its own folder and once inside a Program Files folder, which
    // moves the package to the work folder.
    for (const bool underProgramFiles : {false, true}) {
        UpdateRun r;
        if (underProgramFiles) {
            r.w.IsWin7OrLater = true;
            r.w.ProgramFilesDir = r.root.path();
        }
        r.serve(updfix::samplePackage());
        r.press();
        const char *name = underProgramFiles ? "under program files" : "own folder";

        // The version text is fetched again before the package, although start-up already read it.
        EXPECT_EQ(r.http.paths, QList<QByteArray>({"/downs/Tandemix.txt", "/downs/Tandemix.rar"})) << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/Tandemix"), "new program") << name;
        // The archive gives Tandemix 0644, but it keeps the 0755 of the file it replaced.
        EXPECT_EQ(updfix::modeOf(r.prog + "/Tandemix"), 0755) << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/Tandemix.exe.bak"), "old program") << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/VUDAvazur"), "new worker") << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/a.txt"), "a") << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/b.txt"), "b") << name;
        EXPECT_EQ(updfix::readFile(r.prog + "/c.txt"), "c") << name;
        // The package stays where it was saved, for unpacking by hand.
        EXPECT_EQ(updfix::names(r.prog),
                  std::string("Tandemix Tandemix.exe.bak ") + (underProgramFiles ? "" : "Tandemix.rar ")
                      + "VUDAvazur a.txt b.txt c.txt settings-note.txt")
            << name;
        EXPECT_EQ(updfix::names(r.work), underProgramFiles ? "Tandemix.rar" : "") << name;
        EXPECT_EQ(updfix::names(r.root.path()), "prog work") << name;

        // The folder holding the package is opened, and under Program Files the program folder is
        // opened after it.
        EXPECT_EQ(r.ui.opened, underProgramFiles ? QStringList({r.work, r.prog}) : QStringList{r.prog})
            << name;
        ASSERT_EQ(r.ui.messages.size(), 1) << name;
        const QString last = underProgramFiles
                                 ? u8("复制到本程序安装目录下，再执行解压到当前文件夹下覆盖所有即可成功完成更新升级！")
                                 : u8("执行解压到当前文件夹下覆盖所有即可成功完成更新升级！");
        EXPECT_EQ(r.ui.messages[0].text,
                  u8("更新升级文件包下载完毕！\r\n单击【确定】后即将自动解压覆盖原文件以完成更新升级！\r\n"
                     "如果自动解压以完成更新升级失败，请人工右键选中的【Tandemix.rar】，\r\n")
                      + last)
            << name;
        EXPECT_EQ(r.ui.messages[0].icon, MsgIcon::Information);

        // One restart of the new program with "reboot" in its own folder, then one end of the
        // running program, with the window hidden.
        EXPECT_EQ(g_restarts, 1) << name;
        EXPECT_EQ(g_program, r.prog + "/Tandemix") << name;
        EXPECT_EQ(g_args, QStringList{"reboot"}) << name;
        EXPECT_EQ(g_folder, r.prog) << name;
        EXPECT_EQ(g_ends, 1) << name;
        EXPECT_TRUE(r.w.isHidden()) << name;
    }
}

TEST(Update, EveryFailureLeavesTheProgramFolderAsItWas)
{
    const QByteArray good = updfix::samplePackage();
    QByteArray altered = good;
    // Flips one bit in the middle byte, so the package keeps its size but not its hash.
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x20);
    QList<Entry> withLink = updfix::sampleEntries();
    withLink << Entry{"link", "/etc/passwd", Entry::Link, 0777};
    QList<Entry> noProgram = updfix::sampleEntries();
    noProgram.removeAt(1);
    QList<Entry> cannotStart = updfix::sampleEntries();
    // Replaces the program's content with a script whose interpreter does not exist, so starting
    // it fails after the swap.
    cannotStart[1].data = "#!/nonexistent/tandemix-interpreter\n";
    const auto text = [](const QByteArray &package) { return updfix::versionText("082", package); };

    // The two size cases publish one byte fewer and one byte more than the body served; a folder
    // in the way is created with an inner folder before the update.
    struct Case
    {
        const char *name;
        QByteArray versionText;
        HttpAnswer package;
        const char *folderInTheWay = nullptr;
        // Clears the restart hook so the window must start the new program itself, and only then
        // can the start fail.
        bool noRestartHook = false;
    } cases[] = {
        {"one-line version text", "082\r\n", {.body = good}},
        {"wrong hash", text(altered), {.body = good}},
        {"altered package", text(good), {.body = altered}},
        {"more bytes than published",
         updfix::versionText("082", good).replace(QByteArray::number(good.size()),
                                                  QByteArray::number(good.size() - 1)),
         {.body = good}},
        {"fewer bytes than published",
         updfix::versionText("082", good).replace(QByteArray::number(good.size()),
                                                  QByteArray::number(good.size() + 1)),
         {.body = good}},
        {"link entry", text(rar::stored(withLink)), {.body = rar::stored(withLink)}},
        {"no program file", text(rar::stored(noProgram)), {.body = rar::stored(noProgram)}},
        {"folder named like an entry", text(good), {.body = good}, "b.txt"},
        {"not an archive", text("no archive at all"), {.body = "no archive at all"}},
        {"cut body", text(good), {.body = good, .cutAt = good.size() / 2}},
        {"stalled body", text(good), {.body = good, .stallAt = good.size() / 2}},
        {"package missing", text(good), {.status = "404 Not Found", .body = "gone"}},
        {"new program cannot start", text(rar::stored(cannotStart)), {.body = rar::stored(cannotStart)},
         nullptr, true},
    };
    for (const Case &c : cases) {
        UpdateRun r;
        if (c.folderInTheWay)
            ASSERT_TRUE(QDir().mkpath(r.prog + "/" + c.folderInTheWay + "/inner")) << c.name;
        // An older backup with an unusual mode; the snapshot proves a failed install leaves it
        // unchanged.
        updfix::writeFile(r.prog + "/Tandemix.exe.bak", "older program", 0700);
        if (c.noRestartHook)
            r.w.RestartInstance = nullptr;
        r.serve(c.versionText, c.package);
        // Taken after all setup, so the only changes checked are those the update makes.
        const auto before = updfix::snapshot(r.prog);
        r.press();

        EXPECT_EQ(updfix::snapshot(r.prog), before) << c.name;
        // Nothing may remain in the work folder either.
        EXPECT_EQ(updfix::names(r.work), "") << c.name;
        ASSERT_FALSE(r.ui.messages.isEmpty()) << c.name;
        const ScriptedUi::Shown &m = r.ui.messages.last();
        EXPECT_EQ(m.text, u8("更新升级文件包下载失败，请稍后重试！")) << c.name;
        EXPECT_EQ(m.icon, MsgIcon::Exclamation) << c.name;
        EXPECT_EQ(m.buttons, MsgButtons::Ok) << c.name;
        EXPECT_EQ(m.title, u8("消息")) << c.name;
        EXPECT_FALSE(r.w.isHidden()) << c.name;
        // The window is visible again with the offer title and an enabled button, so the user can
        // try again.
        EXPECT_EQ(r.w.windowTitle(), kOffered) << c.name;
        EXPECT_TRUE(ownEnabled(r.w.CmdUpdate)) << c.name;
        EXPECT_EQ(g_restarts, 0) << c.name;
        EXPECT_EQ(g_ends, 0) << c.name;
    }
}

TEST(Update, OkToTheCancelQuestionEndsTheProgramAndChangesNothing)
{
    UpdateRun r;
    // A 400000-byte program, so the download is still running when the server pauses at 100000
    // bytes.
    const QByteArray big = rar::stored({{"Tandemix", QByteArray(400000, 'p'), Entry::File, 0755}});
    r.serve(updfix::versionText("082", big), {.body = big, .pauseAt = 100000});
    // The single scripted answer confirms the cancel question.
    r.ui.answers.push_back(MsgResult::Ok);
    // When the server pauses, the visible download window's Cancel button is clicked, which raises
    // the question that Ok confirms.
    r.http.onPause = [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<frmDnLoad *>(top); d && !d->isHidden())
                d->CmdCancel->click();
    };
    const auto before = updfix::snapshot(r.prog);
    r.press();
    // Confirming ends the program once, restarts nothing and leaves the folder unchanged, and the
    // cancel question is the only message.
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(g_restarts, 0);
    EXPECT_EQ(updfix::snapshot(r.prog), before);
    ASSERT_EQ(r.ui.messages.size(), 1);
    EXPECT_EQ(r.ui.messages[0].text, u8("取消下载？"));
}

TEST(Update, APackageThatVanishesBeforeTheInstallBringsTheWindowBack)
{
    UpdateRun r;
    r.serve(updfix::samplePackage());
    // Deletes the saved package while the completion message is shown, after the download check
    // but before the unpack.
    r.ui.onMessage = [&](const QString &text) {
        if (text.startsWith(u8("更新升级文件包下载完毕！")))
            QFile::remove(r.prog + "/Tandemix.rar");
    };
    const auto before = updfix::snapshot(r.prog);
    r.press();
    EXPECT_EQ(updfix::snapshot(r.prog), before);
    EXPECT_FALSE(r.w.isHidden());
    // The window comes back with the bare title, without the offer text, and no failure message
    // follows the completion message.
    EXPECT_EQ(r.w.windowTitle(), "TandemixV1.0");
    EXPECT_EQ(g_restarts, 0);
    EXPECT_EQ(g_ends, 0);
    EXPECT_EQ(r.ui.messages.size(), 1);
}
