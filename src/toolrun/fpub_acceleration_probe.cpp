// The acceleration probe: which hardware encoder works on this machine.
#include "app/fpub.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>


#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "toolrun/command_finish.h"
#include "toolrun/media_probe.h"
#include "toolrun/short_step.h"
#include "toolrun/tool_start.h"

namespace {

const QString kProbeTool = QStringLiteral("RorIredi64.exe");

// Settings flags as the desktop stores them ("1", "-1", "True").
bool storedFlag(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v != 0;
}

} // namespace

void FPub::CmdTest_Click()
{
    if (AccProbeRunning)
        return;
    bool busyPointer = false;
    bool windowOff = false;
    [&] {
        if (HwAccelProbed)
            return;
        const QString accelerate = settings::get(QStringLiteral("Accelerate"));
        HwAccelProbed = storedFlag(accelerate);
        const QString accs = settings::get(QStringLiteral("Accs"));
        const QString shutAcc = settings::get(QStringLiteral("ShutAcc")).trimmed();
        bool shutNumeric = false;
        if (!shutAcc.isEmpty() && shutAcc.toDouble(&shutNumeric) == 0 && shutNumeric)
            return;
        if (!(accs.isEmpty() || (accelerate.isEmpty() && !HwAccelProbed)))
            return;

        // The probe encodes the selected foreground file. Without a video
        // longer than the one second a test must reach (a picture, a short
        // clip, no row) every test fails whatever the machine can do, and
        // storing that would lock the option for good.
        QString input;
        if (!MSFF->isEmptyList()) {
            int r = MSFF->row();
            if (r < 1 || r >= MSFF->rows())
                r = 1;
            input = MSFF->rowPath(r);
        }
        if (input.isEmpty() || !QFileInfo(input).isFile() || !(GetMediaDuration(input) > 1)) {
            msgBox(QStringLiteral("请先添加前景视频文件入列表！"), MsgButtons::Ok,
                   MsgIcon::Critical, kMsgTitle);
            return;
        }

        AccProbeRunning = true;
        setEnabled(false);
        windowOff = true;
        setWindowTitle(tagText() + QStringLiteral("  硬件加速功能检测中，请耐心等候大约20秒..."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyPointer = true;

        // Start-up sets the work folder; never write beside the root.
        const QString work = WorkDir.isEmpty() ? folders::workDir() : WorkDir;
        folders::makePath(work);
        const QString output = work + QStringLiteral("/Acc.mp4");
        const QString q = QStringLiteral("\"");
        if (!QFileInfo::exists(stagedToolPath(work, kProbeTool)))
            stageVideoTool(work, kProbeTool);

        const QStringList tests = {
            QStringLiteral("-c:v h264_qsv  -noautorotate  ") + QStringLiteral(" -ss 0 -t 3  -i ") + q
                + input + q + QStringLiteral(" -vf ") + q + QStringLiteral("transpose=1") + q
                + QStringLiteral(" -s 720:1280 -r 25 -b:v 10000k -an -q:v 0 ")
                + QStringLiteral("  -c:v h264_qsv ") + QStringLiteral(" -y ") + ThreadsArg
                + u' ' + q + output + q,
            QStringLiteral(" -c:v h264_cuvid   -noautorotate ") + QStringLiteral(" -ss 0 -t 3  -i ")
                + q + input + q + QStringLiteral("  -vf ") + q + QStringLiteral("transpose=1") + q
                + QStringLiteral(" -s 720:1280 -r 25 -b:v 10000k -an -q:v 0 ")
                + QStringLiteral(" -c:v h264_nvenc ") + QStringLiteral(" -y ") + ThreadsArg
                + u' ' + q + output + q,
        };
        for (int i = 0; i < tests.size(); ++i) {
            // A file left by an earlier run must not pass for this one.
            QFile::remove(output);
            // A probe encode that outlives its limit is ended before the
            // next one starts, so its late output cannot pass for the next one.
            ShortStepWait wait;
            wait.limitMs = AccProbeLimitMs;
            const bool started = runShortStep(work, kProbeTool, tests[i], wait).started;
            if (started && QFileInfo::exists(output) && GetMediaDuration(output) > 1) {
                HwAccelProbed = true;
                HwAccelIndex = i + 1;
                break;
            }
        }

        CmbSpeed->setEnabled(true);
        setTag(CmbSpeed, QString::number(HwAccelIndex));
        // The flag that the probe was made and the encoder it found go in
        // one write: the flag alone would have the next start take the
        // probe as made, with no acceleration; neither, and it probes again.
        settings::setMany({{QStringLiteral("AccIndex"), QString::number(HwAccelIndex)},
                           {QStringLiteral("CanAcc"), QStringLiteral("1")}});
    }();

    CmdTest->setEnabled(!HwAccelProbed);
    if (windowOff)
        setEnabled(true);
    if (busyPointer)
        QApplication::restoreOverrideCursor();
    setWindowTitle(tagText());
    AccProbeRunning = false;
}
