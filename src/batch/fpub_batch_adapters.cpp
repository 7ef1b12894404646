// TEMPORARY ADAPTERS: see fpub_batch_adapters.h. Each goes when the real
// function it stands in for is on main.
#include "batch/fpub_batch_adapters.h"

#include <MediaInfo/MediaInfo.h>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>

#include "app/fpub.h"
#include "platform/numbers.h"
#include "platform/process_registry.h"
#include "platform/tokenizer.h"
#include "toolrun/tool_start.h"

namespace batch_adapters {

void runToolJob(FPub &w, const QString &workDir, const QString &args, const QString &outFile,
                const QString &stage, const QString &toolName, const QDateTime &itemStart,
                const QString &, FlexGrid *grid, int statusCol, int row, double, bool force)
{
    if (grid && row == 0)
        row = grid->row();
    if (!force && !w.batchRunning())
        return;
    w.JobStatusText = stage + QStringLiteral("...");
    w.PipeFailed = false;
    w.PipeOutput.clear();
    if (grid)
        grid->setTextMatrix(row, 6, stage + QStringLiteral("..."));
    if (!outFile.isEmpty())
        QFile::remove(outFile);
    w.PipeDone = false;
    QPointer<QProcess> p = procs::start(toolName, stagedToolPath(workDir, toolName),
                                        splitCommandText(args), workDir, true);
    if (!p) {
        w.PipeFailed = true;
    } else {
        w.Timer1->start();
        QEventLoop loop;
        QObject::connect(p, &QProcess::readyRead, &loop, [&w, p] {
            if (p)
                w.PipeOutput = QString::fromLocal8Bit(p->readAll());
        });
        QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
        if (p->state() != QProcess::NotRunning)
            loop.exec();
        w.Timer1->stop();
    }
    w.PipeDone = true;
    QString done = stage;
    done.remove(u'中');
    if (grid)
        grid->setTextMatrix(row, statusCol, done + QStringLiteral("OK！") + num::fileMegabytes(outFile) +
                                                QStringLiteral("Mb；") + w.ElapsedText(itemStart));
}

double getMediaDuration(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return 0;
    MediaInfoLib::MediaInfo mi;
    if (mi.Open(path.toStdWString()) == 0)
        return 0;
    const std::wstring ms = mi.Get(MediaInfoLib::Stream_General, 0, L"Duration");
    mi.Close();
    bool ok = false;
    const double v = QString::fromStdWString(ms).toDouble(&ok);
    return ok && v > 0 ? v / 1000.0 : 0;
}

QString finishCmdLine(FPub &w, QString &c, bool reencode, bool accelerate)
{
    if (accelerate && w.ChSpeed->isChecked()) {
        const int k = w.CmbSpeed->currentIndex();
        if (k == 1)
            c = QStringLiteral("-c:v h264_qsv  -noautorotate  ") + c;
        else if (k == 2)
            c = QStringLiteral(" -c:v h264_cuvid   -noautorotate ") + c;
        if ((k == 1 || k == 2) && reencode)
            c.replace(QStringLiteral(" -y "), QStringLiteral(" -y -c:v mpeg4 "));
    }
    qsizetype len;
    do {
        len = c.size();
        c.replace(QStringLiteral(",,"), QStringLiteral(","));
        c.replace(QStringLiteral(", ,"), QStringLiteral(","));
    } while (c.size() != len);
    for (int i = 0; i < 11; ++i)
        c.replace(QStringLiteral("-filter_complex \","), QStringLiteral("-filter_complex \""));
    for (int i = 0; i < 11; ++i)
        c.replace(QStringLiteral(",\""), QStringLiteral("\""));
    c.replace(QStringLiteral("-filter_complex \"\""), QString());
    c.replace(QStringLiteral("\"\" -"), QStringLiteral(" -"));
    return c;
}

void getPosXY(FPub &w, int &x, int &y, int position, int srcW, int srcH, int picW, int picH,
              double px, double py)
{
    const double dx = double(srcW) - picW;
    const double dy = double(srcH) - picH;
    const bool mode2 = w.CmbMatch->currentIndex() == 2;
    auto r = [](double v) { return int(num::roundEven(v)); };
    switch (position) {
    case 0: x = 0; y = 0; break;
    case 1: x = r(dx / 2); y = mode2 ? r(dy / 2) : 0; break;
    case 2: x = r(dx); y = 0; break;
    case 3: x = 0; y = r(dy); break;
    case 4: x = r(dx / 2); y = r(dy); break;
    case 5: x = r(dx); y = r(dy); break;
    case 6: x = r(dx / 2); y = r(dy / 2); break;
    case 7: x = r(QRandomGenerator::global()->generateDouble() * dx);
            y = r(QRandomGenerator::global()->generateDouble() * dy); break;
    case 8: x = r(dx * px / 100); y = r(dy * py / 100); break;
    default: break;
    }
}

void saveOptions(FPub &) {}

bool farBlurToJpeg(const QString &source, const QString &target, int strength, int quality)
{
    QImage img(source);
    if (img.isNull())
        return false;
    // A cheap stand-in blur: down and up again with smoothing.
    const int f = qMax(1, strength / 2 + 1);
    const QSize full = img.size();
    QImage small = img.scaled(qMax(1, full.width() / f), qMax(1, full.height() / f), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    const QImage out = small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out.save(target, "JPEG", quality);
}

bool checkSampleCount(FPub &, int)
{
    return true;
}

} // namespace batch_adapters
