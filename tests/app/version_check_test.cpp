// The start-up version check against a small local HTTP server.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "app/back_color.h"
#include "app/fpub.h"
#include "platform/ui_services.h"
#include "support/env_override.h"
#include "support/tiny_http.h"
#include "update/download.h"

// Each case sets how the local server answers and whether an update should be offered. An offer
// needs status 200, a text/plain type (a charset is allowed) and a first line that differs from
// "081" after spaces and line ends are trimmed. A tab is not trimmed and an empty body counts as
// different; any other status, a non-text type or no answer is never an offer.
TEST(VersionCheck, OffersAnUpdateOnlyForADifferentVersionText)
{
    struct Case
    {
        const char *name;
        QByteArray status, type, body;
        // The server takes the request but never replies, so only the time limit ends the check.
        bool silent;
        bool offered;
    } cases[] = {
        {"same", "200 OK", "text/plain", "081\r\nnotes\r\n", false, false},
        {"same with blanks", "200 OK", "text/plain; charset=utf-8", "  081  \n", false, false},
        {"newer", "200 OK", "text/plain", "082\r\n", false, true},
        {"newer with hash and size", "200 OK", "text/plain",
         "082\n" + QByteArray(64, 'a') + "\n1234\n", false, true},
        {"same with hash and size", "200 OK", "text/plain",
         "081\r\n" + QByteArray(64, 'a') + "\r\n1234\r\n", false, false},
        {"older", "200 OK", "text/plain", "080", false, true},
        {"suffix", "200 OK", "text/plain", "081a", false, true},
        {"tab is text", "200 OK", "text/plain", "081\t", false, true},
        {"empty text", "200 OK", "text/plain", "", false, true},
        {"not found", "404 Not Found", "text/plain", "082", false, false},
        {"server error", "500 Internal Server Error", "text/html", "<html>", false, false},
        {"binary", "200 OK", "application/octet-stream", QByteArray("\x7f" "ELF\0\1", 6), false, false},
        {"no answer", "200 OK", "text/plain", "082", true, false},
    };
    // Keeps the silent case to 400 ms instead of the default wait.
    const EnvOverride limit("TANDEMIX_UPDATE_TIMEOUT_MS", "400");
    for (const Case &c : cases) {
        TinyHttp http;
        http.status = c.status;
        http.type = c.type;
        http.body = c.body;
        http.silent = c.silent;
        // A new server per case, so its one recorded request belongs to this case alone.
        const EnvOverride url("TANDEMIX_UPDATE_URL", http.base().toUtf8());
        QTemporaryDir work;
        ScopedScriptedUi ui;
        FPub w;
        // A fresh work folder, so the check at 473 would see any file the download left behind.
        w.WorkDir = work.path();
        w.UpdateCheck();

        ASSERT_EQ(http.paths.size(), 1) << c.name;
        EXPECT_EQ(http.paths[0], QByteArray("/downs/Tandemix.txt")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(work.path() + "/Info.txt")) << c.name;
        EXPECT_TRUE(ui.ui.messages.isEmpty()) << c.name;
        // An offer shows as an enabled update button, with the start button hidden and the stop
        // button visible in its place.
        EXPECT_EQ(ownEnabled(w.CmdUpdate), c.offered) << c.name;
        EXPECT_EQ(ownVisible(w.CmdDo), !c.offered) << c.name;
        EXPECT_EQ(ownVisible(w.CmdStop), c.offered) << c.name;
        if (c.offered) {
            EXPECT_EQ(w.windowTitle(), u8("TandemixV1.0   发现有更新版本，建议及时更新！"));
            EXPECT_EQ(backColor(w.CmdUpdate), QColor(0, 255, 0));
            // The stop button only fills the start button's spot: it stays disabled and takes the
            // start button's colour.
            EXPECT_FALSE(ownEnabled(w.CmdStop));
            EXPECT_EQ(backColor(w.CmdStop), backColor(w.CmdDo));
        } else {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("TandemixV1.0")) << c.name;
        }
    }
}

// Start-up sends one request and, once 300 ms pass unanswered, finishes loading with no message
// and no offer.
TEST(VersionCheck, StartupAsksOnceAndGoesOnWhenNobodyAnswers)
{
    TinyHttp http;
    http.silent = true;
    const EnvOverride url("TANDEMIX_UPDATE_URL", http.base().toUtf8());
    const EnvOverride limit("TANDEMIX_UPDATE_TIMEOUT_MS", "300");
    ScopedScriptedUi ui;
    FPub w;
    w.Form_Load();
    EXPECT_EQ(http.paths.size(), 1);
    EXPECT_FALSE(ownEnabled(w.CmdUpdate));
    EXPECT_TRUE(ownVisible(w.CmdDo));
    EXPECT_TRUE(ui.ui.messages.isEmpty());
}

TEST(VersionCheck, DownloadLeavesNoFileOnFailureAndKeepsAnOldOne)
{
    TinyHttp http;
    http.status = "404 Not Found";
    QTemporaryDir dir;
    const QString file = dir.path() + "/Info.txt";
    // A 404 or an unusable address returns false and creates no file.
    EXPECT_FALSE(DownloadUrlToFile(http.base() + "/x.txt", file, 2000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(DownloadUrlToFile(QStringLiteral("not an address"), file, 2000));

    http.status = "200 OK";
    http.body = "text";
    EXPECT_TRUE(DownloadUrlToFile(http.base() + "/x.txt", file, 2000));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("text"));
    f.close();
    http.type = "image/png";
    // A later failed download with a non-text type leaves the earlier contents in place.
    EXPECT_FALSE(DownloadUrlToFile(http.base() + "/x.txt", file, 2000));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("text"));
}

TEST(VersionCheck, BaseAddressComesFromTheEnvironmentInTests)
{
    const EnvOverride url("TANDEMIX_UPDATE_URL", "http://host:8/");
    EXPECT_EQ(update::fileUrl(QStringLiteral("Tandemix"), QStringLiteral(".txt")),
              QStringLiteral("http://host:8/downs/Tandemix.txt"));
    // Only the first line counts: "  081 \r\n082" yields "081".
    EXPECT_EQ(update::firstLineTrimmed("  081 \r\n082"), QStringLiteral("081"));
}

TEST(VersionCheck, BaseAddressIsTheBuildsUnlessTheEnvironmentGivesOne)
{
    // An empty variable counts as none.
    const EnvOverride url("TANDEMIX_UPDATE_URL", "");
    // The built-in address is compared with all trailing slashes removed, as baseUrl returns it.
    QString built = QStringLiteral(TANDEMIX_DEFAULT_UPDATE_URL);
    while (built.endsWith(u'/'))
        built.chop(1);
    EXPECT_EQ(update::baseUrl(), built);
    EXPECT_EQ(update::fileUrl(QStringLiteral("Tandemix"), QStringLiteral(".rar")),
              built + QStringLiteral("/downs/Tandemix.rar"));
}
