#include "support/media_fixtures.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QUuid>
#include <cstdlib>

namespace fixtures {

static bool runTool(const QString &tool, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForStarted(10000))
        return false;
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool runFfmpeg(const QStringList &args, QString *output)
{
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-y")} + args,
                   output);
}

QString runFfprobe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool makeClip(const QString &path, int width, int height, double seconds, const QString &color,
              int toneHz, int fps)
{
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
                      .arg(color).arg(width).arg(height).arg(fps).arg(seconds)};
    if (toneHz > 0)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(toneHz).arg(seconds);
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
      << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (toneHz > 0)
        a << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    a << path;
    return runFfmpeg(a);
}

bool makeKeyedClip(const QString &path, int toneHz)
{
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=0x00FF00:s=320x240:r=25:d=2,drawbox=x=100:y=80:w=120:h=80:"
                                     "color=red:t=fill"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:duration=2").arg(toneHz), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                      QStringLiteral("aac"), QStringLiteral("-shortest"), path});
}

void makeListSamples(const QString &dir, QString &clip, QString &still)
{
    clip = dir + QStringLiteral("/clip.mp4");
    makeClip(clip, 160, 120, 2.5, QStringLiteral("blue"), 0, 20);
    still = dir + QStringLiteral("/still.jpg");
    makePicture(still, 64, 48, Qt::red);
}

bool makePicture(const QString &path, int width, int height, const QColor &color)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    return img.save(path);
}

double probeDuration(const QString &path)
{
    return runFfprobe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toDouble();
}

static int probeStreamInt(const QString &path, const QString &entry)
{
    return runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                       QStringLiteral("-show_entries"), QStringLiteral("stream=") + entry,
                       QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toInt();
}

int probeWidth(const QString &path) { return probeStreamInt(path, QStringLiteral("width")); }
int probeHeight(const QString &path) { return probeStreamInt(path, QStringLiteral("height")); }

bool hasAudio(const QString &path)
{
    return !runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("a"),
                        QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
                .isEmpty();
}

bool hasAttachedPicture(const QString &path)
{
    return runFfprobe({QStringLiteral("-show_entries"),
                       QStringLiteral("stream_disposition=attached_pic"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), path})
        .contains(u'1');
}

QImage frameImage(const QString &path, double atSeconds)
{
    const QString png = QDir::tempPath() + QStringLiteral("/px-") +
                        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    runFfmpeg({QStringLiteral("-ss"), QString::number(atSeconds), QStringLiteral("-i"), path,
               QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    QImage img(png);
    QFile::remove(png);
    return img;
}

QColor framePixel(const QString &path, double atSeconds, int x, int y)
{
    const QImage img = frameImage(path, atSeconds);
    if (img.isNull() || x >= img.width() || y >= img.height())
        return {};
    return img.pixelColor(x, y);
}

double toneHz(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
             QStringLiteral("-ss"), QStringLiteral("0.5"), QStringLiteral("-t"), QStringLiteral("1"),
             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
             QStringLiteral("16000"), QStringLiteral("-f"), QStringLiteral("s16le"),
             QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    const auto *s = reinterpret_cast<const qint16 *>(raw.constData());
    const qsizetype n = raw.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return n > 0 ? crossings / 2.0 / (double(n) / 16000.0) : 0.0;
}

bool nearColor(const QColor &c, const QColor &want, int tol)
{
    return c.isValid() && std::abs(c.red() - want.red()) <= tol &&
           std::abs(c.green() - want.green()) <= tol && std::abs(c.blue() - want.blue()) <= tol;
}

std::string colorText(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

QString freshDir(const QString &name)
{
    const QString base = qEnvironmentVariable("TANDEMIX_TEST_HOME");
    const QString d = (base.isEmpty() ? QDir::tempPath() : base) + u'/' + name + u'-' +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(d);
    return d;
}

} // namespace fixtures
