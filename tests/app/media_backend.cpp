// The window holds a media player; the program picks Qt's ffmpeg backend
// before anything else (src/main.cpp), and the window tests must do the
// same before the application object exists (the GStreamer backend crashes
// without a display pipeline).
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool kMediaBackendChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
    return true;
}();
} // namespace
