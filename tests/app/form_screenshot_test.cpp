// Pictures of every option page, for a person to look at the layout. Runs
// only when TANDEMIX_SCREENSHOT_DIR names a folder, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb and a 1366x768 screen.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/fpub.h"
#include "platform/ui_services.h"

TEST(FormScreenshot, EveryTab)
{
    const QString dir = qEnvironmentVariable("TANDEMIX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TANDEMIX_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    ScopedScriptedUi ui;
    FPub w;
    if (qEnvironmentVariableIsSet("TANDEMIX_SCREENSHOT_LOAD"))
        w.Form_Load();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    w.move(avail.topLeft());
    w.resize(qMin(avail.width(), 1366), qMin(avail.height(), 768));
    w.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    for (int t = 0; t < w.SSTab1->count(); ++t) {
        w.SSTab1->setTab(t);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString path = QStringLiteral("%1/tab%2.png").arg(dir).arg(t);
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
        w.Frame2->grab().save(QStringLiteral("%1/options%2.png").arg(dir).arg(t));
    }
    std::printf("window %dx%d, minimum %dx%d\n", w.width(), w.height(),
                w.minimumSizeHint().width(), w.minimumSizeHint().height());
}
