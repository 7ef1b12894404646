// A second copy of the program: the question, and what each answer does.
// The "other copy" is this test program run again, holding the lock.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

#include "app/utf8_text.h"
#include "app/fpub.h"
#include "app/single_instance.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"

namespace {

// Starts another copy that holds the lock at `path` until it is ended; it
// has a tool of its own running, whose process id goes to `tool`.
std::unique_ptr<QProcess> startLockHolder(const QString &path, qint64 *tool = nullptr)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TANDEMIX_HOLD_LOCK"), path);
    if (tool)
        env.insert(QStringLiteral("TANDEMIX_HOLD_TOOL"), QStringLiteral("1"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=SingleInstanceHelper.HoldLock")});
    QByteArray out;
    const QDeadlineTimer limit(15000);
    while (!out.contains("LOCKED") && !limit.hasExpired() && p->state() != QProcess::NotRunning) {
        p->waitForReadyRead(int(limit.remainingTime()));
        out += p->readAll();
    }
    EXPECT_TRUE(out.contains("LOCKED")) << out.toStdString();
    if (tool) {
        const qsizetype at = out.indexOf("TOOL ");
        *tool = at < 0 ? 0 : out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toLongLong();
    }
    return p;
}

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 || s.mid(close + 2, 1) == "Z";
}

} // namespace

// Runs only inside the copy that startLockHolder() starts.
TEST(SingleInstanceHelper, HoldLock)
{
    const QString path = qEnvironmentVariable("TANDEMIX_HOLD_LOCK");
    if (path.isEmpty())
        GTEST_SKIP() << "only run as the other copy";
    auto lock = instance::tryTake(path);
    ASSERT_TRUE(lock);
    // When asked, a tool of this copy, in its own process group as the
    // program starts its tools.
    if (qEnvironmentVariableIsSet("TANDEMIX_HOLD_TOOL")) {
        const qint64 tool = procs::start(QStringLiteral("RorIredi.exe"), QStringLiteral("sleep"),
                                         {QStringLiteral("120")}, QString(), false)
                                ->processId();
        std::printf("TOOL %lld\n", tool);
    }
    std::printf("LOCKED\n");
    std::fflush(stdout);
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(SingleInstance, LockIsPerUserInTheTempFolderAndTakenOverFromTheDead)
{
    const QString path = instance::lockPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Tandemix-%1.lock").arg(::getuid())));
    {
        auto first = instance::tryTake(path);
        ASSERT_TRUE(first);
        EXPECT_EQ(instance::holderPid(path), qint64(::getpid()));
        // Ourselves is never "another copy".
        EXPECT_FALSE(instance::isOtherCopy(::getpid()));
        EXPECT_FALSE(instance::endOtherCopy(::getpid()));
    }
    // A lock left behind by a process that has gone is taken over.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nTandemix\n" + QByteArray(QSysInfo::machineHostName().toUtf8()) + "\n");
    stale.close();
    EXPECT_TRUE(instance::tryTake(path));
}

TEST(SingleInstance, YesGivesUpThisCopy)
{
    auto other = startLockHolder(instance::lockPath());
    ScopedScriptedUi ui;
    ui.ui.answers.push_back(MsgResult::Yes);
    FPub w;
    w.Form_Load();

    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_EQ(ui.ui.messages[0].text, u8("是——放弃重复运行\r\n否——上次未正常成功关闭，强制关闭"));
    EXPECT_EQ(ui.ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.ui.messages[0].title, u8("消息"));
    EXPECT_TRUE(w.ExitRequested);
    EXPECT_EQ(w.MsgAnswer, int(MsgResult::Yes));
    // Start-up stopped there: no work folder yet, the other copy untouched.
    EXPECT_TRUE(w.WorkDir.isEmpty());
    EXPECT_EQ(other->state(), QProcess::Running);
    other->kill();
    other->waitForFinished(5000);
}

TEST(SingleInstance, NoEndsTheOtherCopyAndGoesOn)
{
    const QString path = instance::lockPath();
    qint64 tool = 0;
    auto other = startLockHolder(path, &tool);
    ASSERT_GT(tool, 0);
    const qint64 otherPid = other->processId();
    EXPECT_EQ(instance::holderPid(path), otherPid);
    EXPECT_TRUE(instance::isOtherCopy(otherPid));

    ScopedScriptedUi ui;
    ui.ui.answers.push_back(MsgResult::No);
    FPub w;
    w.Form_Load();

    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_FALSE(w.ExitRequested);
    if (other->state() != QProcess::NotRunning)
        other->waitForFinished(5000);
    EXPECT_EQ(other->state(), QProcess::NotRunning);
    EXPECT_EQ(other->exitStatus(), QProcess::CrashExit); // ended by a signal
    // Its tool does not run on without it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(tool); }, 5000));
    ::kill(pid_t(tool), SIGKILL);
    // This copy now holds the lock and finished its start-up.
    ASSERT_TRUE(w.InstanceLock);
    EXPECT_TRUE(w.InstanceLock->isLocked());
    EXPECT_EQ(instance::holderPid(path), qint64(::getpid()));
    EXPECT_FALSE(w.WorkDir.isEmpty());
}

TEST(SingleInstance, NoQuestionWhenAloneOrResuming)
{
    const struct
    {
        const char *arg;
        bool holderRuns;
    } cases[] = {{"", false}, {"1", true}, {"reboot", true}};
    for (const auto &c : cases) {
        std::unique_ptr<QProcess> other;
        if (c.holderRuns)
            other = startLockHolder(instance::lockPath());
        ScopedScriptedUi ui;
        FPub w;
        w.StartArgument = QString::fromLatin1(c.arg);
        w.Form_Load();
        // A resumed copy asks nothing; its batch ends with its finish.
        if (QString::fromLatin1(c.arg) == QStringLiteral("1")) {
            ASSERT_EQ(ui.ui.messages.size(), 1) << c.arg;
            EXPECT_TRUE(ui.ui.messages[0].text.startsWith(QStringLiteral("处理完毕！"))) << c.arg;
        } else {
            EXPECT_TRUE(ui.ui.messages.isEmpty()) << c.arg;
        }
        EXPECT_FALSE(w.ExitRequested) << c.arg;
        if (other) {
            EXPECT_EQ(other->state(), QProcess::Running) << c.arg;
            EXPECT_FALSE(w.InstanceLock) << c.arg;
            other->kill();
            other->waitForFinished(5000);
            // Once the copy that started this one has gone, the lock is ours.
            EXPECT_TRUE(QTest::qWaitFor([&] { return bool(w.InstanceLock); }, 10000)) << c.arg;
        } else {
            EXPECT_TRUE(w.InstanceLock) << c.arg;
        }
    }
}
