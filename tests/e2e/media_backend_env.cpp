// The main window holds a media player; like the program itself, the window
// tests use Qt's ffmpeg media backend (the GStreamer one crashes on the
// offscreen platform). Set before the application object is made.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool g_backendSet = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
    return true;
}();
} // namespace
