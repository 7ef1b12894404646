#include <QApplication>

#include "app/fpub.h"
#include "app/ui_services_qt.h"
#include "toolrun/media_probe.h"

int main(int argc, char **argv)
{
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    // libmediainfo opens non-ASCII paths only under an UTF-8 character
    // type; the application object has just taken the environment's.
    ensureUtf8CharacterType();
    QApplication::setApplicationName(QStringLiteral("Tandemix"));
    QtUiServices ui;
    UiServices::install(&ui);

    FPub w;
    w.StartArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    w.Form_Load();
    if (w.ExitRequested) {
        // The user chose not to run a second copy.
        UiServices::install(nullptr);
        return 0;
    }
    w.show();
    const int rc = app.exec();
    UiServices::install(nullptr);
    return rc;
}
