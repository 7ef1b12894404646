// Whole batches of job mode 8 through the window with the real tool and
// the real worker program: every picture blended into every main video,
// in this process with one slot and by workers with three; stops, broken
// inputs and the single output step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>

#include "app/fpub.h"
#include "composition/blend_series.h"
#include "imaging/picture_helpers.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/random_source.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/process_checks.h"
#include "support/slow_disk.h"
#include "support/window_setup.h"

namespace {

using Media = fixtures::Clip;

Media clip(const QString &name, int w, int h, double s, const QString &lavfi, QColor colour, int tone)
{
    return fixtures::sharedClip(name, w, h, s, lavfi, colour, tone);
}

Media picture(const QString &name, QColor colour)
{
    Media m{name, fixtures::clipFolder() + u'/' + name + QStringLiteral(".png"), 120, 90, 0, colour, 0};
    if (!QFileInfo::exists(m.path))
        fixtures::makePicture(m.path, 120, 90, colour);
    return m;
}

const Media &mainBlue() { static Media m = clip("mb", 320, 240, 6, "blue", QColor(0, 0, 255), 440); return m; }
const Media &mainGreen() { static Media m = clip("mg", 240, 320, 5, "green", QColor(0, 128, 0), 660); return m; }
const Media &mainSilent() { static Media m = clip("ms", 320, 240, 2, "blue", QColor(0, 0, 255), 0); return m; }
const Media &mainGrey() { static Media m = clip("mgrey", 320, 240, 1, "0xC8C8C8", QColor(200, 200, 200), 440); return m; }
const Media &picRed() { static Media m = picture("pr", QColor(255, 0, 0)); return m; }
const Media &picYellow() { static Media m = picture("py", QColor(255, 255, 0)); return m; }
const Media &picWhite() { static Media m = picture("pw", QColor(255, 255, 255)); return m; }

bool near(const QColor &c, const QColor &want)
{
    return fixtures::nearColor(c, want, 45);
}

bool isOk(const QString &cell)
{
    return cell.startsWith(QStringLiteral("Ok！")) && cell.contains(QStringLiteral("秒；")) &&
           cell.endsWith(QStringLiteral("Mb"));
}

// Whether no process whose arguments name `text` is left, giving the
// signals of a stop a moment to arrive at the tools of the ended workers.
bool noneLeftWith(const QString &text)
{
    QDeadlineTimer grace(3000);
    while (!proccheck::withArgumentText(text).isEmpty() && !grace.hasExpired())
        QThread::msleep(20);
    return proccheck::withArgumentText(text).isEmpty();
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Pauses a worker and waits until it has stopped.
bool pauseWorker(qint64 pid)
{
    ::kill(pid_t(pid), SIGSTOP);
    const auto paused = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false; // gone
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) == "T";
    };
    QDeadlineTimer limit(5000);
    while (!paused() && !limit.hasExpired())
        QThread::usleep(200);
    return paused();
}

class BlendSeriesBatch : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        winsetup::fillIfEmpty(w->CmbMatch, {}, 8);
        {
            const QSignalBlocker block(w->CmbMixEffect);
            w->CmbMixEffect->setCurrentIndex(1); // "0-正常(叠加或透明度)"
        }
        winsetup::fillIfEmpty(w->CmbMixComp, winsetup::numbers(16, 51), 6);
        w->TMixTouM2->setText(QStringLiteral("100"));
        w->TMixTouM->setText(QStringLiteral("100"));
        w->TStart->setText(QStringLiteral("1"));
        w->TEnd->setText(QStringLiteral("4.5"));
        w->ChKeep->setChecked(false);
        w->ChOverFull->setChecked(false);
        w->ChRndToum->setChecked(false);
    }

    void setSlots(int n) { winsetup::fillIfEmpty(w->CmbThreaads, {}, n - 1); }
    void addMain(const Media &m) { winsetup::addMediaRow(w->MSFB, m.path, m.w, m.h, QString::number(m.seconds)); }
    void addPicture(const Media &p) { winsetup::addMediaRow(w->MSFF, p.path, p.w, p.h, QString()); }
    QString output(int j, int i) const { return out + QStringLiteral("/%1-%2.mp4").arg(j).arg(i); }

    // Calls `act` (once) when a cell of the picture list changes to a text
    // that `when` accepts; the action runs from the event loop, as a click
    // would.
    void onPictureText(const std::function<bool(int row, const QString &)> &when, const std::function<void()> &act)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [this, when, act, done](int r, int c) {
            if (*done || c != 6)
                return;
            if (when(r + 1, w->MSFF->textMatrix(r + 1, 6))) {
                *done = true;
                QTimer::singleShot(0, w.get(), act);
            }
        });
    }

    // One output against its main video and picture.
    void expectOutput(int j, int i, const Media &m, const Media &p)
    {
        const QString o = output(j, i);
        SCOPED_TRACE(o.toStdString());
        ASSERT_TRUE(QFileInfo::exists(o));
        EXPECT_EQ(fixtures::probeWidth(o), m.w);
        EXPECT_EQ(fixtures::probeHeight(o), m.h);
        EXPECT_NEAR(fixtures::probeDuration(o), m.seconds, 0.2);
        if (m.tone > 0)
            EXPECT_NEAR(fixtures::toneHz(o), m.tone, 40);
        else
            EXPECT_FALSE(fixtures::hasAudio(o));
        // Inside the blend window the picture's corner shows the picture,
        // before and after it the main video; away from the corner always
        // the main video.
        for (double t : {0.5, 2.5, 4.8}) {
            const QImage frame = fixtures::frameImage(o, t);
            ASSERT_FALSE(frame.isNull()) << t;
            const QColor corner = frame.pixelColor(10, 10);
            const QColor away = frame.pixelColor(200, 150);
            EXPECT_TRUE(near(corner, t == 2.5 ? p.colour : m.colour)) << t << " " << fixtures::colorText(corner);
            EXPECT_TRUE(near(away, m.colour)) << t << " " << fixtures::colorText(away);
        }
        EXPECT_EQ(fixtures::runFfprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                        QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,pix_fmt"),
                                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), o}),
                  QStringLiteral("h264,yuv420p"));
    }

    // Two main videos and three pictures, made and checked.
    void runSixOutputs(int slotCount)
    {
        setSlots(slotCount);
        addMain(mainBlue());
        addMain(mainGreen());
        for (const Media *p : {&picRed(), &picYellow(), &picWhite()})
            addPicture(*p);
        QStringList captionsAtOk;
        // (A cell also reports the painting of its row: only new texts count.)
        QHash<int, QString> last;
        QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int c) {
            const QString t = w->MSFF->textMatrix(r + 1, 6);
            if (c == 6 && t != last.value(r) && t.startsWith(QStringLiteral("Ok！")))
                captionsAtOk << w->windowTitle();
            if (c == 6)
                last[r] = t;
        });
        w->CmdDo_Click();

        QStringList want;
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= 3; ++i)
                want << QStringLiteral("%1-%2.mp4").arg(j).arg(i);
        EXPECT_EQ(filesIn(out), want);
        const Media *pics[] = {&picRed(), &picYellow(), &picWhite()};
        for (int i = 1; i <= 3; ++i) {
            expectOutput(1, i, mainBlue(), *pics[i - 1]);
            expectOutput(2, i, mainGreen(), *pics[i - 1]);
            EXPECT_TRUE(isOk(w->MSFF->textMatrix(i, 6))) << w->MSFF->textMatrix(i, 6).toStdString();
        }
        EXPECT_TRUE(w->Stb->panelText(5).startsWith(QStringLiteral("状态：处理完毕！共处理：6个；")))
            << w->Stb->panelText(5).toStdString();
        // The caption carries the batch's elapsed time after each output.
        EXPECT_EQ(captionsAtOk.size(), 6);
        for (const QString &c : captionsAtOk)
            EXPECT_TRUE(c.contains(QStringLiteral("共耗时：00:"))) << c.toStdString();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("TandemixV1.0"));
        EXPECT_FALSE(ownVisible(w->CmdStop));
        EXPECT_TRUE(procs::runningNames().isEmpty());
        EXPECT_TRUE(proccheck::withArgumentText(work).isEmpty());
    }

    // The outputs in the output folder all belong to rows that read "Ok".
    void expectOnlyOkOutputs(int j)
    {
        for (int i = 1; i < w->MSFF->rows(); ++i) {
            const QString cell = w->MSFF->textMatrix(i, 6);
            if (QFileInfo::exists(output(j, i)))
                EXPECT_TRUE(isOk(cell)) << i << " " << cell.toStdString();
        }
    }
};

} // namespace

TEST_F(BlendSeriesBatch, OneSlotMakesEveryOutputInProcess)
{
    runSixOutputs(1);
    EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_EQ(w->BatchDoneCount, 6);
}

TEST_F(BlendSeriesBatch, ThreeSlotsMakeEveryOutputInWorkers)
{
    for (int n = 1; n <= 3; ++n)
        runvalues::set(blendseries::slotStatusKey(n), QStringLiteral("Ok！旧"));
    runSixOutputs(3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(w->MSFF->textMatrix(i, 6), QStringLiteral("Ok！旧"));
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_TRUE(sui.ui.messages.last().text.startsWith(
        QStringLiteral("处理完毕！\r\n3线程模式，共处理：6个视频，平均每个视频耗时：")))
        << sui.ui.messages.last().text.toStdString();
    // No numbered copies of the worker program.
    EXPECT_TRUE(QDir(QCoreApplication::applicationDirPath())
                    .entryList({QStringLiteral("VUDAvazur?*.exe")}, QDir::Files)
                    .isEmpty());
}

TEST_F(BlendSeriesBatch, AWorkersRowSaysOkOnlyOnceItsOutputHasPassed)
{
    // A worker's last text can reach the store while its process is still
    // running. A worker at work is paused with that text in the store,
    // while the window looks at the running slot for over a second.
    setSlots(2);
    addMain(mainBlue());
    addPicture(picRed());
    const QString key = blendseries::slotStatusKey(1);
    qint64 pid = 0;
    QDateTime pausedAt;
    QString rowWhilePaused;
    bool resumed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto running = procs::running(blendseries::workerImageName(1));
        const QString text = runvalues::get(key);
        if (!pid && !running.isEmpty() && !text.isEmpty() && !text.startsWith(QStringLiteral("Ok！")) &&
            pauseWorker(running.first()->processId())) {
            pid = running.first()->processId();
            runvalues::set(key, QStringLiteral("Ok！6秒；0.1Mb；00:00:01；0.2Mb"));
            pausedAt = QDateTime::currentDateTime();
        } else if (pid && !resumed && pausedAt.msecsTo(QDateTime::currentDateTime()) > 1500) {
            rowWhilePaused = w->MSFF->textMatrix(1, 6);
            resumed = true;
            ::kill(pid_t(pid), SIGCONT);
        }
    });
    // Whenever the row says "Ok！", the output is there under its name.
    QStringList okWithoutOutput;
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int c) {
        const QString t = w->MSFF->textMatrix(r + 1, c);
        if (c == 6 && t.startsWith(QStringLiteral("Ok！")) && !QFileInfo::exists(output(1, r + 1)))
            okWithoutOutput << t;
    });
    poll.start(10);
    w->CmdDo_Click();
    poll.stop();
    ASSERT_TRUE(resumed);
    EXPECT_FALSE(rowWhilePaused.startsWith(QStringLiteral("Ok！"))) << rowWhilePaused.toStdString();
    EXPECT_TRUE(okWithoutOutput.isEmpty()) << okWithoutOutput.join(u'|').toStdString();
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    expectOutput(1, 1, mainBlue(), picRed());
}

TEST_F(BlendSeriesBatch, QualityValueReachesTheEncoderAndASilentVideoStaysSilent)
{
    setSlots(1);
    addMain(mainSilent());
    addPicture(picRed());
    QByteArray bytes[2];
    for (int k = 0; k < 2; ++k) {
        winsetup::fillIfEmpty(w->CmbMixComp, {}, k == 0 ? 0 : 35); // "16", "51"
        w->CmdDo_Click();
        ASSERT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
        QFile f(output(1, 1));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes[k] = f.readAll();
        EXPECT_FALSE(fixtures::hasAudio(output(1, 1)));
        EXPECT_NEAR(fixtures::probeDuration(output(1, 1)), 2.0, 0.2);
    }
    EXPECT_NE(bytes[0], bytes[1]);
    EXPECT_GT(bytes[0].size(), bytes[1].size());
}

TEST_F(BlendSeriesBatch, OddSidedMainVideoIsEncodedOnePixelLarger)
{
    const QString odd = fixtures::clipFolder() + QStringLiteral("/odd.mp4");
    ASSERT_TRUE(fixtures::makeOddSizedClip(odd, 321, 241, 2, QStringLiteral("blue"), 500));
    setSlots(1);
    winsetup::addMediaRow(w->MSFB, odd, 321, 241, QStringLiteral("2"));
    addPicture(picRed());
    w->CmdDo_Click();
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_EQ(fixtures::probeWidth(output(1, 1)), 322);
    EXPECT_EQ(fixtures::probeHeight(output(1, 1)), 242);
    EXPECT_NEAR(fixtures::toneHz(output(1, 1)), 500, 40);
}

TEST_F(BlendSeriesBatch, StopWithThreeSlotsEndsEveryWorkerAndKeepsOnlyFinishedOutputs)
{
    // A program of someone else's that happens to carry a worker's name.
    const QString decoyDir = fixtures::freshDir(QStringLiteral("decoy"));
    const QString decoy = decoyDir + QStringLiteral("/VUDAvazur1.exe");
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), decoy));
    QFile::setPermissions(decoy, QFile::permissions(decoy) | QFileDevice::ExeOwner);
    QProcess other;
    other.start(decoy, {QStringLiteral("120")});
    ASSERT_TRUE(other.waitForStarted());

    setSlots(3);
    addMain(mainBlue());
    addMain(mainGreen());
    for (const Media *p : {&picRed(), &picYellow(), &picWhite()})
        addPicture(*p);
    // Stopped while a worker is still short of its encode.
    const bool stopped = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); },
        [] {
            for (int n = 1; n <= 3; ++n) {
                const QString t = runvalues::get(blendseries::slotStatusKey(n));
                if (procs::isRunning(blendseries::workerImageName(n)) &&
                    (t.startsWith(QStringLiteral("正片叠底中")) || t.startsWith(QStringLiteral("压制临时视频中"))))
                    return true;
            }
            return false;
        },
        [&] { w->CmdStop_Click(); }, 20);
    ASSERT_TRUE(stopped);

    // Nothing of the run is left, whatever its name; the other program is.
    EXPECT_TRUE(noneLeftWith(work));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();

    EXPECT_FALSE(QFileInfo::exists(output(2, 1)));
    expectOnlyOkOutputs(1);
    int stoppedRows = 0;
    for (int i = 1; i <= 3; ++i)
        stoppedRows += w->MSFF->textMatrix(i, 6) == blendseries::kStopped;
    EXPECT_GE(stoppedRows, 1);
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("1"));
}

TEST_F(BlendSeriesBatch, StopEndsEveryWorkerWhileAnotherProcessHoldsTheStore)
{
    // Another process holds the settings store's lock (a worker paused by
    // its user, or one stuck flushing to a stalled disk) as Stop is
    // pressed with four slots running: every worker and its tool still
    // end, while the lock is held, and the window goes on.
    setSlots(4);
    addMain(mainBlue());
    for (const Media *p : {&picRed(), &picYellow(), &picWhite(), &picRed()})
        addPicture(*p);
    const QByteArray lock = QFile::encodeName(settings::filePath() + QStringLiteral(".lock"));
    pid_t holder = -1;
    int go = -1;
    bool heldThroughStop = false, noneLeft = false;
    QStringList runningAfterStop;
    const bool stopped = winsetup::actOnceDuring(
        [&] { w->CmdDo_Click(); },
        [] {
            int running = 0;
            for (int n = 1; n <= 4; ++n)
                running += procs::isRunning(blendseries::workerImageName(n));
            return running >= 2;
        },
        [&] {
            int ready[2], release[2];
            if (::pipe(ready) != 0 || ::pipe(release) != 0)
                return;
            holder = ::fork();
            if (holder == 0) {
                ::close(ready[0]);
                ::close(release[1]);
                const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "h", 1) != 1)
                    ::_exit(2);
                // Held until the test lets go, or until it is clear that the
                // stop waited for it.
                pollfd told{release[0], POLLIN, 0};
                ::_exit(::poll(&told, 1, 20000) == 1 ? 0 : 3);
            }
            ::close(ready[1]);
            ::close(release[0]);
            go = release[1];
            char b = 0;
            if (holder < 0 || ::read(ready[0], &b, 1) != 1)
                return;
            ::close(ready[0]);
            sui.ui.answers = {MsgResult::Ok, MsgResult::Cancel};
            w->CmdStop_Click();
            runningAfterStop = procs::runningNames();
            noneLeft = noneLeftWith(work);
            heldThroughStop = ::waitpid(holder, nullptr, WNOHANG) == 0;
        });
    if (go >= 0)
        ::close(go);
    int status = 0;
    if (holder > 0)
        ::waitpid(holder, &status, 0);
    ASSERT_TRUE(stopped);
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(heldThroughStop);
    EXPECT_TRUE(runningAfterStop.isEmpty()) << runningAfterStop.join(u' ').toStdString();
    EXPECT_TRUE(noneLeft);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(procs::runningNames().isEmpty());
    expectOnlyOkOutputs(1);
}

TEST_F(BlendSeriesBatch, AWorkersOkIsTakenWhenTheStoreCouldNotBeReadAtItsEnd)
{
    // Just as the worker ends, the window cannot open any file for a
    // moment (no descriptor left): the read of its last word fails. That
    // is no word at all, and the store is read again; the job is not
    // failed, and its output is not deleted.
    setSlots(2);
    addMain(mainBlue());
    addPicture(picRed());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    bool blocked = false;
    QTimer poll;
    QPointer<QProcess> watched;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<QProcess *> workers = procs::running(blendseries::workerImageName(1));
        if (watched || workers.isEmpty())
            return;
        watched = workers.first();
        QObject::connect(watched, &QProcess::finished, w.get(), [&] {
            // The lowest free descriptor becomes the limit: nothing opens
            // until it is put back.
            const int lowest = ::open("/dev/null", O_RDONLY);
            if (lowest < 0)
                return;
            ::close(lowest);
            rlimit none = saved;
            none.rlim_cur = rlim_t(lowest);
            blocked = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
            QTimer::singleShot(300, w.get(), [&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
        });
    });
    poll.start(5);
    w->CmdDo_Click();
    poll.stop();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    expectOutput(1, 1, mainBlue(), picRed());
}

TEST_F(BlendSeriesBatch, StopDuringTheExtractionLeavesNoOkOrProgressText)
{
    for (int slotCount : {1, 3}) {
        SCOPED_TRACE(slotCount);
        w->MSFB->clearRows();
        w->MSFF->clearRows();
        setSlots(slotCount);
        addMain(mainBlue());
        addPicture(picRed());
        addPicture(picYellow());
        // Stopped while the tool is writing the frames.
        const bool stopped = winsetup::actOnceDuring(
            [&] { w->CmdDo_Click(); },
            [&] {
                return procs::isRunning(QStringLiteral("RorIredi.exe")) &&
                       QDir(work + QStringLiteral("/Src")).entryList({QStringLiteral("*.bmp")}).size() > 3;
            },
            [&] { w->CmdStop_Click(); });
        ASSERT_TRUE(stopped);
        EXPECT_EQ(w->MSFB->textMatrix(1, 6), blendseries::kStopped);
        EXPECT_EQ(w->MSFF->textMatrix(1, 6), QString());
        EXPECT_EQ(w->MSFF->textMatrix(2, 6), QString());
        EXPECT_TRUE(filesIn(out).isEmpty());
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

TEST_F(BlendSeriesBatch, StopDuringTheAviStepEncodesNothing)
{
    setSlots(1);
    addMain(mainGreen());
    addPicture(picRed());
    QStringList texts;
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(),
                     [&](int r, int c) { texts << w->MSFF->textMatrix(r + 1, c); });
    onPictureText([](int, const QString &t) { return t.startsWith(QStringLiteral("压制临时视频中...2/")); },
                  [this] { w->CmdStop_Click(); });
    w->CmdDo_Click();
    EXPECT_EQ(w->MSFF->textMatrix(1, 6), blendseries::kStopped);
    EXPECT_FALSE(QFileInfo::exists(output(1, 1)));
    for (const QString &t : texts)
        EXPECT_FALSE(t.startsWith(blendseries::kEncodeStage)) << t.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Avi.avi")));
}

TEST_F(BlendSeriesBatch, OutputPathTakenByAFolderFailsOnlyThatRow)
{
    setSlots(3);
    ASSERT_TRUE(QDir().mkpath(output(2, 1)));
    addMain(mainBlue());
    addMain(mainGreen());
    addPicture(picRed());
    w->CmdDo_Click();
    EXPECT_FALSE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(QFileInfo(output(2, 1)).isDir());
    expectOutput(1, 1, mainBlue(), picRed());
}

TEST_F(BlendSeriesBatch, ShortExtractionFailsItsMainVideoAndTheNextIsMade)
{
    setSlots(1);
    winsetup::addMediaRow(w->MSFB, mainBlue().path, 320, 240, QStringLiteral("9")); // 3 s too long
    addMain(mainGreen());
    addPicture(picRed());
    w->CmdDo_Click();
    EXPECT_TRUE(w->MSFB->textMatrix(1, 6).startsWith(QStringLiteral("失败；视频预处理不完整 1")))
        << w->MSFB->textMatrix(1, 6).toStdString();
    EXPECT_TRUE(w->MSFB->textMatrix(1, 6).endsWith(QStringLiteral("/152")));
    EXPECT_FALSE(QFileInfo::exists(output(1, 1)));
    expectOutput(2, 1, mainGreen(), picRed());
}

TEST_F(BlendSeriesBatch, SoundLongerOrShorterThanThePicturesIsMadeWhole)
{
    // Pictures of 3 s with sound of 6 s, and of 4 s with sound of 2 s.
    struct Main
    {
        const char *name;
        double video, sound;
    };
    const Main mains[] = {{"longsound", 3, 6}, {"shortsound", 4, 2}};
    for (const Main &m : mains) {
        const QString p = fixtures::clipFolder() + QStringLiteral("/%1.mp4").arg(QLatin1String(m.name));
        ASSERT_TRUE(fixtures::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=blue:s=320x240:r=25:d=%1").arg(m.video), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(m.sound),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-y"), p}));
        winsetup::addMediaRow(w->MSFB, p, 320, 240, QString::number(std::max(m.video, m.sound)));
    }
    setSlots(1);
    addPicture(picRed());
    w->CmdDo_Click();
    for (int j = 1; j <= 2; ++j) {
        SCOPED_TRACE(mains[j - 1].name);
        EXPECT_FALSE(w->MSFB->textMatrix(j, 6).startsWith(QStringLiteral("失败"))) << w->MSFB->textMatrix(j, 6).toStdString();
        ASSERT_TRUE(QFileInfo::exists(output(j, 1)));
        // The output lasts as long as the main video, sound and all.
        EXPECT_NEAR(fixtures::probeDuration(output(j, 1)), std::max(mains[j - 1].video, mains[j - 1].sound), 0.3);
        EXPECT_NEAR(fixtures::probeAudioDuration(output(j, 1)), mains[j - 1].sound, 0.3);
        EXPECT_TRUE(near(fixtures::framePixel(output(j, 1), 2.5, 10, 10), picRed().colour));
    }
}

TEST_F(BlendSeriesBatch, UnreadableFirstPictureLeavesTheOthersWhole)
{
    setSlots(1);
    const QString bad = fixtures::freshDir(QStringLiteral("bad")) + QStringLiteral("/broken.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture here");
    f.close();
    // Random opacities between 60 and 80.
    w->TMixTouM2->setText(QStringLiteral("80"));
    w->TMixTouM->setText(QStringLiteral("60"));
    w->ChRndToum->setChecked(true);
    QList<int> opacities;
    QObject::connect(w->TMixTouM, &QLineEdit::textChanged, w.get(),
                     [&](const QString &t) { opacities << t.toInt(); });
    addMain(mainGreen());
    winsetup::addMediaRow(w->MSFF, bad, 120, 90, QString());
    addPicture(picYellow());
    addPicture(picWhite());
    w->CmdDo_Click();
    // Nothing else is wrong: the row says the picture does not read.
    EXPECT_EQ(w->MSFF->textMatrix(1, 6), blendseries::kFailed + QStringLiteral("；无法读取图片：broken.png"));
    EXPECT_FALSE(QFileInfo::exists(output(1, 1)));
    for (int i = 2; i <= 3; ++i) {
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(i, 6))) << w->MSFF->textMatrix(i, 6).toStdString();
        EXPECT_NEAR(fixtures::probeDuration(output(1, i)), mainGreen().seconds, 0.2);
    }
    EXPECT_FALSE(opacities.isEmpty());
    for (int o : opacities) {
        EXPECT_GE(o, 60);
        EXPECT_LE(o, 80);
    }
    EXPECT_EQ(w->TMixTouM2->text(), QStringLiteral("80"));
}

TEST_F(BlendSeriesBatch, FrameBrokenBetweenPicturesFailsTheSecondOutput)
{
    setSlots(1);
    addMain(mainGreen());
    addPicture(picRed());
    addPicture(picYellow());
    bool broken = false;
    QObject::connect(w->MSFF, &QTableWidget::cellChanged, w.get(), [&](int r, int c) {
        if (!broken && r == 0 && c == 6 && w->MSFF->textMatrix(1, 6).startsWith(QStringLiteral("Ok！"))) {
            broken = true;
            QFile frame(work + QStringLiteral("/Src/000000050.bmp"));
            ASSERT_TRUE(frame.open(QIODevice::WriteOnly | QIODevice::Truncate));
            frame.write("BMbroken");
        }
    });
    w->CmdDo_Click();
    ASSERT_TRUE(broken);
    expectOutput(1, 1, mainGreen(), picRed());
    EXPECT_TRUE(w->MSFF->textMatrix(2, 6).startsWith(QStringLiteral("失败；正片叠底失败 50/")))
        << w->MSFF->textMatrix(2, 6).toStdString();
    EXPECT_FALSE(QFileInfo::exists(output(1, 2)));
}

TEST_F(BlendSeriesBatch, TheHandedPictureIsBlendedWhateverItsName)
{
    // Frames and sound as a batch leaves them, and a "For2.png" of another
    // colour beside them.
    const Media &m = mainGreen();
    addMain(m);
    addPicture(picYellow());
    QDir().mkpath(work + QStringLiteral("/Src"));
    ASSERT_TRUE(fixtures::runFfmpeg(
        {QStringLiteral("-i"), m.path, QStringLiteral("-r"), QStringLiteral("18"), QStringLiteral("-an"),
         work + QStringLiteral("/Src/%09d.bmp")}));
    ASSERT_TRUE(fixtures::makePicture(work + QStringLiteral("/For2.png"), 120, 90, QColor(255, 0, 0)));
    const int frames = int(QDir(work + QStringLiteral("/Src")).entryList({QStringLiteral("*.bmp")}).size());
    w->CmdStop->setVisible(true);
    w->CmdStop->setEnabled(true); // a batch is running
    bool made = false;
    w->BlendPictureIntoVideo(m.path, picYellow().path, output(1, 1), m.w, m.h, m.seconds, 1,
                             QDateTime::currentDateTime(), 100, QStringLiteral("png"), frames, 25, made);
    EXPECT_TRUE(made);
    EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
    const QColor in = fixtures::framePixel(output(1, 1), 2.5, 10, 10);
    EXPECT_TRUE(near(in, picYellow().colour)) << fixtures::colorText(in);
    EXPECT_FALSE(fixtures::hasAudio(output(1, 1))); // no "Audio.mp3" was extracted
}

TEST_F(BlendSeriesBatch, MainVideoWithoutANumberSizeEndsWithTheUnknownErrorAndUnloads)
{
    setSlots(1);
    winsetup::addMediaRow(w->MSFB, mainGreen().path, 240, 320, QString::number(mainGreen().seconds));
    w->MSFB->setTextMatrix(1, 3, QStringLiteral("宽"));
    addPicture(picRed());
    w->CmdDo_Click();
    const QStringList texts = sui.ui.texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("未知错误，请关闭程序，重启程序之后再行重试！"));
    EXPECT_EQ(texts[1], QStringLiteral("关闭程序？"));
    EXPECT_FALSE(texts.contains(QStringLiteral("处理完毕！\r\n要打开输出目录吗？")));
    EXPECT_TRUE(filesIn(out).isEmpty());
}

namespace {

// A picture over a grey frame: clear on the left, half on the middle, opaque
// on the right, in the PNG layouts users have.
struct SeeThroughCase
{
    int slotCount;
    QStringList kinds;
};

void PrintTo(const SeeThroughCase &c, std::ostream *os)
{
    *os << c.slotCount << " slots, " << c.kinds.join(u' ').toStdString();
}

class SeeThroughBlend : public BlendSeriesBatch, public ::testing::WithParamInterface<SeeThroughCase>
{
};

// Multiply at `opacity` of foreground value f over background value b,
// then weighed by alpha / 255.
double multiplied(int f, int b, int opacity, int alpha)
{
    const double full = b + (std::round(f * b / 255.0) - b) * opacity / 100.0;
    return b + (full - b) * alpha / 255.0;
}

} // namespace

TEST_P(SeeThroughBlend, ClearPartsLeaveTheFrameAndHalfPartsBlendHalfway)
{
    const SeeThroughCase &c = GetParam();
    setSlots(c.slotCount);
    addMain(mainGrey());
    QList<QColor> colours;
    for (const QString &kind : c.kinds) {
        // 160x120, fitted to cover the frame: every band twice as wide.
        const QColor colour = kind == QStringLiteral("greyalpha") ? QColor(90, 90, 90) : QColor(40, 90, 160);
        const QString path = fixtures::clipFolder() + QStringLiteral("/see-%1.png").arg(kind);
        ASSERT_TRUE(fixtures::makeSeeThroughPicture(path, 160, 120, colour, kind));
        winsetup::addMediaRow(w->MSFF, path, 160, 120, QString());
        colours << colour;
    }
    {
        const QSignalBlocker block(w->CmbMixEffect);
        w->CmbMixEffect->setCurrentIndex(3); // "2-正片叠底"
    }
    w->TMixTouM->setText(QStringLiteral("60"));
    w->TStart->setText(QStringLiteral("0"));
    w->TEnd->setText(QStringLiteral("10"));
    w->ChKeep->setChecked(true);
    w->ChOverFull->setChecked(true);
    w->CmdDo_Click();

    for (int i = 1; i <= c.kinds.size(); ++i) {
        SCOPED_TRACE(c.kinds[i - 1].toStdString());
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(i, 6))) << w->MSFF->textMatrix(i, 6).toStdString();
        const QImage frame = fixtures::frameImage(output(1, i), 0.5);
        ASSERT_FALSE(frame.isNull());
        const QColor colour = colours[i - 1];
        const int f[3] = {colour.red(), colour.green(), colour.blue()};
        for (int band = 0; band < 3; ++band) {
            const QColor got = frame.pixelColor(50 + 110 * band, 120);
            const int alpha = band == 0 ? 0 : (band == 1 ? 128 : 255);
            const QColor want(int(std::lround(multiplied(f[0], 200, 60, alpha))),
                              int(std::lround(multiplied(f[1], 200, 60, alpha))),
                              int(std::lround(multiplied(f[2], 200, 60, alpha))));
            EXPECT_TRUE(fixtures::nearColor(got, want, 6))
                << "band " << band << " got " << fixtures::colorText(got) << " want " << fixtures::colorText(want);
        }
    }
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Slots, SeeThroughBlend,
                         ::testing::Values(SeeThroughCase{1, {QStringLiteral("rgba")}},
                                           SeeThroughCase{2, {QStringLiteral("rgba"), QStringLiteral("palette"),
                                                              QStringLiteral("rgba64"),
                                                              QStringLiteral("greyalpha")}}),
                         [](const ::testing::TestParamInfo<SeeThroughCase> &info) {
                             return "Slots" + std::to_string(info.param.slotCount);
                         });

namespace {

// What happens to the jobs of a batch, in one slot or four worker slots.
// StopWhileWriting stops while a worker is still writing its AVI file
// (under the writer's temporary name).
enum class SlotEnd { AllMade, Stop, StopWhileWriting, KillOneWorker, OneJobFails };
struct CleanupCase
{
    int slotCount;
    SlotEnd end;
};

void PrintTo(const CleanupCase &c, std::ostream *os)
{
    *os << c.slotCount << " slots, end " << int(c.end);
}

class SlotCleanup : public BlendSeriesBatch, public ::testing::WithParamInterface<CleanupCase>
{
protected:
    // The AVI files and the per-job pictures of the slots in the work
    // folder (frame folders are left out: they stay for the main video).
    QStringList jobFiles() const
    {
        QStringList found;
        for (const QString &f : QDir(work).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            if (f.contains(QStringLiteral(".avi"), Qt::CaseInsensitive) || f.endsWith(QStringLiteral("3.png")) ||
                f.endsWith(QStringLiteral("For2.png")))
                found << f;
        return found;
    }
    // Whether a worker is writing an AVI file: its temporary is there.
    bool aviBeingWritten() const
    {
        for (const QString &f : QDir(work).entryList(QDir::Files | QDir::Hidden))
            if (f.startsWith(u'.') && f.contains(QStringLiteral(".avi.")))
                return true;
        return false;
    }
    // The first slot whose AVI file is there (0: the one-slot file), -1
    // when none is.
    int slotWithAvi() const
    {
        for (int n = 0; n <= 4; ++n)
            if (QFileInfo::exists(blendseries::slotAviFile(work, n)))
                return n;
        return -1;
    }
};

} // namespace

std::string cleanupCaseName(const ::testing::TestParamInfo<CleanupCase> &info)
{
    const char *end = "";
    switch (info.param.end) {
    case SlotEnd::AllMade: end = "AllMade"; break;
    case SlotEnd::Stop: end = "Stop"; break;
    case SlotEnd::StopWhileWriting: end = "StopWhileWriting"; break;
    case SlotEnd::KillOneWorker: end = "KillOneWorker"; break;
    case SlotEnd::OneJobFails: end = "OneJobFails"; break;
    }
    return "Slots" + std::to_string(info.param.slotCount) + end;
}

TEST_P(SlotCleanup, NoAviOrJobPictureIsLeftBehindAndNothingRuns)
{
    const SlotEnd end = GetParam().end;
    setSlots(GetParam().slotCount);
    w->TStart->setText(QStringLiteral("0"));
    w->TEnd->setText(QStringLiteral("10"));
    w->ChKeep->setChecked(true); // every job gets a fitted picture of its slot
    addMain(mainBlue());
    const Media *pics[] = {&picRed(), &picYellow(), &picWhite()};
    for (int i = 0; i < 6; ++i)
        addPicture(*pics[i % 3]);
    if (end == SlotEnd::OneJobFails)
        ASSERT_TRUE(QDir().mkpath(output(1, 2))); // its encode cannot write the output

    // Stop, or kill a worker, while a slot's AVI file is there.
    bool acted = false;
    int killedRow = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!acted && end == SlotEnd::StopWhileWriting && aviBeingWritten()) {
            acted = true;
            w->CmdStop_Click();
        }
        const int n = slotWithAvi();
        if (acted || n < 0)
            return;
        if (end == SlotEnd::Stop) {
            acted = true;
            w->CmdStop_Click();
        } else if (end == SlotEnd::KillOneWorker) {
            const QList<QProcess *> workers = procs::running(blendseries::workerImageName(n));
            if (workers.isEmpty())
                return;
            acted = true;
            // Field 14 of the job line is the picture's row.
            killedRow = workers.first()->arguments().join(u' ').split(u'\t').value(13).toInt();
            ::kill(pid_t(workers.first()->processId()), SIGKILL);
        }
    });
    const bool acts = end == SlotEnd::Stop || end == SlotEnd::StopWhileWriting || end == SlotEnd::KillOneWorker;
    if (acts)
        poll.start(end == SlotEnd::StopWhileWriting ? 2 : 10);
    w->CmdDo_Click();
    poll.stop();
    if (acts)
        ASSERT_TRUE(acted);

    EXPECT_EQ(jobFiles(), QStringList());
    EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
    EXPECT_TRUE(noneLeftWith(work));
    // A row reads "Ok" only beside its output, and no row is left with
    // the text of a step in progress.
    int made = 0;
    for (int i = 1; i <= 6; ++i) {
        const QString cell = w->MSFF->textMatrix(i, 6);
        SCOPED_TRACE(i);
        EXPECT_EQ(isOk(cell), QFileInfo(output(1, i)).isFile()) << cell.toStdString();
        EXPECT_TRUE(cell.isEmpty() || isOk(cell) || cell.startsWith(QStringLiteral("失败")) ||
                    cell.startsWith(QStringLiteral("异常")))
            << cell.toStdString();
        made += isOk(cell);
    }
    switch (end) {
    case SlotEnd::AllMade:
        EXPECT_EQ(made, 6);
        break;
    case SlotEnd::Stop:
    case SlotEnd::StopWhileWriting:
        EXPECT_LT(made, 6);
        break;
    case SlotEnd::KillOneWorker:
        EXPECT_EQ(made, 5);
        // Nothing else went wrong: the row names the worker's end.
        EXPECT_EQ(w->MSFF->textMatrix(killedRow, 6), QStringLiteral("失败；进程被意外终止")) << killedRow;
        break;
    case SlotEnd::OneJobFails:
        EXPECT_EQ(made, 5);
        EXPECT_FALSE(isOk(w->MSFF->textMatrix(2, 6)));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, SlotCleanup,
                         ::testing::Values(CleanupCase{4, SlotEnd::AllMade}, CleanupCase{4, SlotEnd::Stop},
                                           CleanupCase{4, SlotEnd::StopWhileWriting},
                                           CleanupCase{4, SlotEnd::KillOneWorker},
                                           CleanupCase{4, SlotEnd::OneJobFails}, CleanupCase{1, SlotEnd::Stop},
                                           CleanupCase{1, SlotEnd::OneJobFails}),
                         cleanupCaseName);

TEST_F(BlendSeriesBatch, PhonePhotosAreBlendedUpright)
{
    // Photos shown 120x90 (the sideways ones stored 90x120) with the EXIF
    // orientation that shows them upright, added through the dialog as a
    // user adds them: in this process (one slot, laid at their own size)
    // and in the workers (two slots, fitted to the video).
    const Media main = clip("mphone", 320, 240, 4, "blue", QColor(0, 0, 255), 0);
    w->TStart->setText(QStringLiteral("0.5"));
    w->TEnd->setText(QStringLiteral("3.6"));
    const QString dir = fixtures::freshDir(QStringLiteral("blend-phone"));
    const int orientations[] = {2, 3, 5, 6, 8};
    QStringList photos;
    for (int o : orientations)
        photos << fixtures::phonePhoto(dir, QStringLiteral("photo"), o, 120, 90);
    struct Run { int slotCount; bool keep; QRect box; };
    for (const Run &run : {Run{1, false, QRect(0, 0, 120, 90)}, Run{2, true, QRect(0, 0, 320, 240)}}) {
        SCOPED_TRACE(testing::Message() << run.slotCount << " slots");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        setSlots(run.slotCount);
        w->ChKeep->setChecked(run.keep);
        addMain(main);
        sui.ui.fileAnswers.push_back(photos);
        w->CmdAddFor_Click();
        sui.ui.clear();
        ASSERT_EQ(w->MSFF->rows(), 6);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(w->MSFF->textMatrix(i, 3), QStringLiteral("120")) << i;
            EXPECT_EQ(w->MSFF->textMatrix(i, 4), QStringLiteral("90")) << i;
        }
        w->CmdDo_Click();
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientations[i - 1]);
            EXPECT_TRUE(isOk(w->MSFF->textMatrix(i, 6))) << w->MSFF->textMatrix(i, 6).toStdString();
            const QImage frame = fixtures::frameImage(output(1, i), 2);
            ASSERT_EQ(frame.size(), QSize(320, 240));
            EXPECT_EQ(fixtures::quartersMismatch(frame, run.box), "");
        }
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

TEST_F(BlendSeriesBatch, APhotoBeyondTheFrameGoesOnAsItsShownPartOnly)
{
    // Photos shown 400x300 (one stored as it is shown, two stored on their
    // side with the EXIF orientations 6 and 8) laid at their own size on a
    // 320x240 main video: the opacity step writes only the 320x240 part
    // that shows, in this process (one slot) and for the workers (two
    // slots), and the outputs are those of the same photos cut by hand
    // beforehand, frame for frame.
    const Media main = clip("mphone", 320, 240, 4, "blue", QColor(0, 0, 255), 0);
    w->TStart->setText(QStringLiteral("0.5"));
    w->TEnd->setText(QStringLiteral("3.6"));
    w->TMixTouM2->setText(QStringLiteral("60"));
    w->TMixTouM->setText(QStringLiteral("60"));
    const QString dir = fixtures::freshDir(QStringLiteral("blend-shown-part"));
    const QImage shown = pics::gradient(400, 300);
    QStringList photos, byHand;
    for (int o : {0, 6, 8}) {
        const QString p = dir + QStringLiteral("/photo o%1.jpg").arg(o);
        ASSERT_TRUE(fixtures::makeOrientedJpeg(p, shown, o));
        photos << p;
        const QString cut = dir + QStringLiteral("/cut o%1.png").arg(o);
        ASSERT_TRUE(pictureio::readPicture(p).copy(0, 0, 320, 240).save(cut));
        byHand << cut;
    }
    // The pictures of the opacity step ("For2.png", a slot's number before
    // it), seen while the batch runs.
    QStringList written;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const QString &f : QDir(w->WorkDir).entryList({QStringLiteral("*For2.png")}, QDir::Files)) {
            const QSize size = QImageReader(w->WorkDir + u'/' + f).size();
            const QString text = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            if (size.isValid() && !written.contains(text))
                written << text;
        }
    });
    const auto frames = [&](const QStringList &pictures) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        addMain(main);
        for (const QString &p : pictures)
            winsetup::addMediaRow(w->MSFF, p, 400, 300, QString());
        watch.start(5);
        w->CmdDo_Click();
        watch.stop();
        QList<QImage> made;
        for (int i = 1; i <= pictures.size(); ++i) {
            EXPECT_TRUE(isOk(w->MSFF->textMatrix(i, 6))) << w->MSFF->textMatrix(i, 6).toStdString();
            for (double t : {1.0, 2.5})
                made << fixtures::frameImage(output(1, i), t);
        }
        return made;
    };
    for (int slotCount : {1, 2}) {
        SCOPED_TRACE(testing::Message() << slotCount << " slots");
        setSlots(slotCount);
        written.clear();
        const QList<QImage> fromPhotos = frames(photos);
        EXPECT_EQ(written.join(QStringLiteral(", ")).toStdString(), "320x240");
        const QList<QImage> fromCut = frames(byHand);
        ASSERT_EQ(fromPhotos.size(), fromCut.size());
        for (int k = 0; k < fromPhotos.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "photo " << k / 2 + 1 << ", frame " << k % 2 + 1);
            ASSERT_EQ(fromPhotos[k].size(), QSize(320, 240));
            EXPECT_TRUE(fromPhotos[k] == fromCut[k]);
        }
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

TEST_F(BlendSeriesBatch, MainVideoWithNonSquarePixelsKeepsItsShape)
{
    // A main video stored 480x360 whose pixels are 4:3, shown 640x360, with
    // a box drawn 90x120 in stored pixels: a 120x120 square as shown. It is
    // listed by the probe, as the lists list it, and blended in this
    // process (one slot) and by workers (two slots).
    const QString wide = fixtures::clipFolder() + QStringLiteral("/mwide.mp4");
    if (!QFileInfo::exists(wide))
        ASSERT_TRUE(fixtures::makeNonSquareClip(wide, 480, 360, QStringLiteral("4/3"), 4, QStringLiteral("blue"),
                                                QRect(240, 120, 90, 120), QStringLiteral("red"), 440));
    w->TStart->setText(QStringLiteral("0.5"));
    w->TEnd->setText(QStringLiteral("3.6"));
    for (int slotCount : {1, 2}) {
        SCOPED_TRACE(testing::Message() << slotCount << " slots");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        setSlots(slotCount);
        winsetup::addProbedRow(w->MSFB, wide, QStringLiteral("4"));
        ASSERT_EQ(w->MSFB->textMatrix(1, 3), QStringLiteral("640"));
        ASSERT_EQ(w->MSFB->textMatrix(1, 4), QStringLiteral("360"));
        addPicture(picYellow());
        w->CmdDo_Click();
        const QString o = output(1, 1);
        ASSERT_TRUE(QFileInfo::exists(o)) << w->MSFB->textMatrix(1, 6).toStdString();
        EXPECT_TRUE(isOk(w->MSFF->textMatrix(1, 6))) << w->MSFF->textMatrix(1, 6).toStdString();
        EXPECT_EQ(fixtures::probeWidth(o), 640);
        EXPECT_EQ(fixtures::probeHeight(o), 360);
        // Square pixels: stated so, or not stated (which players take as
        // square).
        const QString sar = fixtures::probeSampleAspect(o);
        EXPECT_TRUE(sar == QStringLiteral("1:1") || sar == QStringLiteral("0:1") || sar == QStringLiteral("N/A"))
            << sar.toStdString();
        EXPECT_NEAR(fixtures::toneHz(o), 440, 40);
        for (double t : {0.2, 2.0}) {
            const QImage frame = fixtures::frameImage(o, t);
            ASSERT_EQ(frame.size(), QSize(640, 360)) << t;
            const QRect red = fixtures::colourBox(frame, QColor(255, 0, 0), 90);
            EXPECT_NEAR(red.width(), 120, 3) << t << " " << red.width() << "x" << red.height();
            EXPECT_NEAR(red.height(), 120, 3) << t << " " << red.width() << "x" << red.height();
            EXPECT_NEAR(red.left(), 320, 3) << t;
            // In the blend window the picture lies in the corner.
            if (t == 2.0)
                EXPECT_TRUE(near(frame.pixelColor(10, 10), picYellow().colour))
                    << fixtures::colorText(frame.pixelColor(10, 10));
        }
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}

namespace {

class SeriesFailures : public BlendSeriesBatch, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(SeriesFailures, LateStartingClipsAreMadeWholeAndEveryFailureStaysShownAndCounted)
{
    // Main videos as a user adds them: an MKV and an MP4 whose timestamps
    // start at 10 s, a clip that stops decoding after five frames, a plain
    // clip. The output of the first main video with the second picture has
    // its name taken by a folder.
    const int slotCount = GetParam();
    const QString dir = fixtures::freshDir(QStringLiteral("series-failures"));
    const QString lateMkv = dir + QStringLiteral("/late.mkv"), lateMp4 = dir + QStringLiteral("/late.mp4"),
                  damaged = dir + QStringLiteral("/damaged.mkv");
    ASSERT_TRUE(fixtures::makeLateStartClip(lateMkv, 320, 240, 3, QStringLiteral("blue"), 440, 10));
    ASSERT_TRUE(fixtures::makeLateStartClip(lateMp4, 320, 240, 3, QStringLiteral("blue"), 660, 10));
    ASSERT_TRUE(fixtures::makeDamagedClip(damaged, 320, 240, 3, 25, 5, QStringLiteral("blue")));
    setSlots(slotCount);
    sui.ui.fileAnswers.push_back({lateMkv, lateMp4, damaged, mainGreen().path});
    w->CmdAddBack_Click();
    ASSERT_EQ(w->MSFB->rows(), 5) << sui.ui.texts().join(u'|').toStdString();
    const QStringList mains{lateMkv, lateMp4, damaged, mainGreen().path};
    for (int j = 1; j <= 4; ++j)
        ASSERT_EQ(w->MSFB->rowPath(j), mains[j - 1]);
    // Listed at the length of their streams, not with the 10 s before them.
    for (int j = 1; j <= 2; ++j)
        EXPECT_NEAR(w->MSFB->textMatrix(j, 5).toDouble(), 3, 0.1) << w->MSFB->textMatrix(j, 5).toStdString();
    addPicture(picRed());
    addPicture(picYellow());
    ASSERT_TRUE(QDir().mkpath(output(1, 2)));
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    w->CmdDo_Click();

    // The late clips are made whole, the picture inside the blend window.
    const int tones[] = {440, 660};
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) {
            if (j == 1 && i == 2)
                continue;
            const QString o = output(j, i);
            SCOPED_TRACE(o.toStdString());
            ASSERT_TRUE(QFileInfo(o).isFile());
            EXPECT_NEAR(fixtures::probeDuration(o), 3, 0.3);
            EXPECT_NEAR(fixtures::toneHz(o), tones[j - 1], 40);
            EXPECT_TRUE(near(fixtures::framePixel(o, 2.5, 10, 10), i == 1 ? picRed().colour : picYellow().colour));
            EXPECT_TRUE(near(fixtures::framePixel(o, 0.5, 10, 10), QColor(0, 0, 255)));
        }
    expectOutput(4, 1, mainGreen(), picRed());
    expectOutput(4, 2, mainGreen(), picYellow());
    EXPECT_TRUE(QFileInfo(output(1, 2)).isDir());
    for (int i = 1; i <= 2; ++i)
        EXPECT_FALSE(QFileInfo::exists(output(3, i)));

    // Every failure is still on a row when the batch has ended: the main
    // videos' rows name their failed outputs, after their own text.
    const QString first = w->MSFB->textMatrix(1, 6);
    EXPECT_TRUE(first.startsWith(QStringLiteral("视频预处理OK！"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("；1个视频生成失败"))) << first.toStdString();
    EXPECT_TRUE(w->MSFB->textMatrix(3, 6).startsWith(QStringLiteral("失败"))) << w->MSFB->textMatrix(3, 6).toStdString();
    for (int j : {2, 4})
        EXPECT_FALSE(w->MSFB->textMatrix(j, 6).contains(QStringLiteral("失败"))) << w->MSFB->textMatrix(j, 6).toStdString();

    // The closing message and the summary count what was made and what
    // failed (both pictures of the damaged main video, and the one output).
    EXPECT_EQ(w->BatchOutputCount, 5);
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    const QString closing = sui.ui.messages.last().text;
    if (slotCount == 1)
        EXPECT_EQ(closing, QStringLiteral("处理完毕！\r\n共生成：5个视频；3个视频生成失败。\r\n要打开输出目录吗？"));
    else
        EXPECT_TRUE(closing.startsWith(QStringLiteral("处理完毕！\r\n3线程模式，共处理：5个视频，平均每个视频耗时：")) &&
                    closing.endsWith(QStringLiteral("秒；3个视频生成失败。\r\n要打开输出目录吗？")))
            << closing.toStdString();
    EXPECT_TRUE(w->Stb->panelText(5).startsWith(QStringLiteral("状态：处理完毕！共处理：5个；失败：3个；共耗时：")))
        << w->Stb->panelText(5).toStdString();
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Slots, SeriesFailures, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Slots" + std::to_string(info.param);
                         });

namespace {

class SlowDiskSlots : public BlendSeriesBatch, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(SlowDiskSlots, EveryOutputIsMadeWhenTheSettingsDiskFlushesSlowly)
{
    // The settings file lies on a disk whose every flush takes 0.4 to 1.5 s
    // (a USB stick, a network home folder, a busy disk), for the window and
    // for every worker. As many workers as slots run at once, and each job
    // is short, so slots are cleared and workers report all the time: none
    // of that may turn into a failed job or a refused batch.
    const int slotCount = GetParam();
    SlowDisk disk(400, 1500);
    setSlots(slotCount);
    w->TStart->setText(QStringLiteral("0"));
    w->TEnd->setText(QStringLiteral("10"));
    const Media main = clip("mslow", 160, 120, 1, "blue", QColor(0, 0, 255), 440);
    addMain(main);
    const Media *pics[] = {&picRed(), &picYellow(), &picWhite()};
    const int pictures = slotCount + slotCount / 2;
    for (int i = 0; i < pictures; ++i)
        addPicture(*pics[i % 3]);
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();

    int made = 0;
    for (int i = 1; i <= pictures; ++i) {
        const QString cell = w->MSFF->textMatrix(i, 6);
        EXPECT_TRUE(isOk(cell)) << i << " " << cell.toStdString();
        made += isOk(cell) && QFileInfo(output(1, i)).isFile();
    }
    std::printf("%d slots on a slow disk: %d of %d outputs made\n", slotCount, made, pictures);
    EXPECT_EQ(made, pictures);
    ASSERT_FALSE(sui.ui.messages.isEmpty());
    EXPECT_TRUE(sui.ui.messages.last().text.startsWith(
        QStringLiteral("处理完毕！\r\n%1线程模式，共处理：%2个视频").arg(slotCount).arg(pictures)))
        << sui.ui.messages.last().text.toStdString();
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Slots, SlowDiskSlots, ::testing::Values(4, 30),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Slots" + std::to_string(info.param);
                         });
