// Shared main of the test programs: a QApplication on the offscreen
// platform, with the settings store, the data folder and the temp folder
// moved into a private folder so that tests never touch the user's files.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // The same media backend as the program; the default one crashes when
    // the window's player is created without a desktop session.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Start-up asks the update server; in tests a closed local port answers
    // at once. The version-check tests point it at their own server.
    if (qEnvironmentVariableIsEmpty("TANDEMIX_UPDATE_URL"))
        qputenv("TANDEMIX_UPDATE_URL", "http://127.0.0.1:9");
    // A death test's child is this program started again: it inherits the
    // parent's private folder and ends without cleaning up, so it must not
    // make (and leave behind) a folder of its own.
    const QString inherited = qEnvironmentVariable("TANDEMIX_TEST_HOME");
    const bool ownHome = inherited.isEmpty() || !QDir(inherited).exists();
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-test-XXXXXX"));
    if (ownHome && !home.isValid())
        return 2;
    if (!ownHome)
        home.remove();
    const QString h = ownHome ? home.path() : inherited;
    QDir().mkpath(h + QStringLiteral("/config"));
    QDir().mkpath(h + QStringLiteral("/data"));
    QDir().mkpath(h + QStringLiteral("/tmp"));
    qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (h + QStringLiteral("/data")).toUtf8());
    qputenv("TEMP", (h + QStringLiteral("/tmp")).toUtf8());
    // The running values of the batches, which would otherwise go to the
    // machine's shared memory folder and outlive the test.
    QDir().mkpath(h + QStringLiteral("/run"));
    QFile::setPermissions(h + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (h + QStringLiteral("/run")).toUtf8());
    qunsetenv("PROGRAMDATA");
    qunsetenv("programdata");
    qputenv("TANDEMIX_TEST_HOME", h.toUtf8());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandemix"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
