/*
 * Prepares the process environment for a benchmark: UTF-8 character handling, the offscreen
 * platform, the ffmpeg media backend, and config, data and temp folders under root, with
 * TANDEMIX_TEST_HOME naming root for later processes.
 */
#include "support/private_home.h"

#include <QDir>

#include <clocale>

namespace privatehome {

void use(const QString &root, const QStringList &moreFolders)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    for (const QString &d : QStringList{QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("tmp")} +
                                moreFolders)
        QDir().mkpath(root + u'/' + d);
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("TEMP", (root + QStringLiteral("/tmp")).toUtf8());
    qputenv("TANDEMIX_TEST_HOME", root.toUtf8());
}

} // namespace privatehome
