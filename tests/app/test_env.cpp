// Settings every window test needs before the application object exists.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool kTestEnvironment = [] {
    // The program picks Qt's ffmpeg media backend (src/main.cpp); the
    // GStreamer one crashes without a display pipeline.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
    // Start-up asks the update server; in tests a closed local port answers
    // at once. The version-check tests point it at their own server.
    if (qEnvironmentVariableIsEmpty("TANDEMIX_UPDATE_URL"))
        qputenv("TANDEMIX_UPDATE_URL", QByteArray("http://127.0.0.1:9"));
    return true;
}();
} // namespace
