/*
 * Drives the main window's tool runs end to end. RunToolJob is started with a staged tool, backed
 * either by the machine's real ffmpeg or by a fake that logs each start and can be set to other
 * modes, while the fixture records every change to the status column of both lists. The tests
 * compare those texts, the window title, the returned ToolRunEnd and the kinds of start ("pipe" or
 * "null") with what each case needs, including retries, the plain-run fallback, stops and
 * time-outs. The monitor tick Timer1_Timer is also called by hand on prepared window state to pin
 * its percentages, sizes and elapsed times. A run goes ahead only while a batch is shown by a
 * visible, enabled stop button or when it is forced.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>
#include <memory>

#include "app/fpub.h"
#include "platform/numbers.h"
#include "platform/process_registry.h"
#include "platform/tokenizer.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/process_checks.h"
#include "toolrun/tool_start.h"

namespace {

const QString kTool = QStringLiteral("RorIredi.exe");
const QString kTool64 = QStringLiteral("RorIredi64.exe");
const QString kStage = QStringLiteral("画中画生成中");
const QString kTag = QStringLiteral("TandemixV1.0");

// The pattern is anchored at both ends, so the whole text must match.
bool matches(const QString &text, const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"))
        .match(text)
        .hasMatch();
}

// The program's usual ffmpeg for the duration of a test, whatever the
// environment says.
class RealTool
{
public:
    // Remembers whether TANDEMIX_FFMPEG was set and what it held, then unsets it for the test's
    // duration.
    RealTool() : m_had(qEnvironmentVariableIsSet("TANDEMIX_FFMPEG")), m_old(qgetenv("TANDEMIX_FFMPEG"))
    {
        qunsetenv("TANDEMIX_FFMPEG");
    }
    // Restores the old value only if there was one; a variable that was unset before stays unset.
    ~RealTool()
    {
        if (m_had)
            qputenv("TANDEMIX_FFMPEG", m_old);
    }

private:
    bool m_had;
    QByteArray m_old;
};

class ToolRunWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<FPub>();
        // Each test gets a fresh folder, and the work folder inside it has a non-ASCII name, so
        // such paths are exercised on every run.
        dir = fixtures::freshDir(QStringLiteral("toolrun"));
        work = dir + QStringLiteral("/Velmora视频画中画输出");
        QDir().mkpath(work);
        w->WorkDir = work;
        // Every new text of a status cell of either list, in order
        // ("F2:..." is row 2 of the foreground list). Selection colours
        // change cells too; only changed texts are kept.
        for (FlexGrid *g : {w->MSFF, w->MSFB}) {
            // cellChanged gives the zero-based table row; the text is read back with textMatrix at
            // r + 1 and keyed the same way, so the first data row records as "F1:".
            QObject::connect(g, &QTableWidget::cellChanged, g, [this, g](int r, int c) {
                if (c != 6)
                    return;
                const QString key = (g == w->MSFF ? QStringLiteral("F") : QStringLiteral("B")) +
                                    QString::number(r + 1) + u':';
                const QString text = g->textMatrix(r + 1, c);
                // A repeated text for the same cell is dropped, so each recorded entry is a real
                // change.
                if (lastText.value(key) == text)
                    return;
                lastText[key] = text;
                written << key + text;
            });
        }
    }
    void TearDown() override
    {
        // Processes left over from a failed test are ended before the window is destroyed.
        procs::killEverything(200);
        w.reset();
    }

    void stage()
    {
        // Both tool names are staged in the work folder, and each test runs one of them.
        ASSERT_TRUE(stageVideoTool(work, kTool));
        ASSERT_TRUE(stageVideoTool(work, kTool64));
    }
    // A batch runs while the stop button is shown and enabled.
    void simulateBatch(bool on)
    {
        w->CmdStop->setVisible(on);
        w->CmdStop->setEnabled(on);
    }
    void setBackup(bool on)
    {
        // The blocker keeps the check box's signals quiet, so only its state changes and none of
        // its handlers run.
        const QSignalBlocker block(w->ChBack);
        w->ChBack->setChecked(on);
    }
    void addRow(FlexGrid *g, const QString &name, const QString &duration)
    {
        // A list row is one tab-separated text: the name, "mp4", the folder with a trailing slash,
        // 320, 240 and the duration.
        g->addItem(name + QStringLiteral("\tmp4\t") + dir + QStringLiteral("/\t320\t240\t") +
                   duration + u'\t');
    }
    void run(const QString &args, const QString &out, bool force,
             const QString &tool = kTool)
    {
        // Writes to column 6 of row 1 of the foreground list, the cell the fixture records as
        // "F1:".
        w->RunToolJob(work, args, out, kStage, tool, QDateTime::currentDateTime(), QString(),
                      w->MSFF, 6, 1, 0, force);
    }
    // Returns the recorded texts of one cell in order, with the key prefix removed.
    QStringList cellTexts(const QString &prefix) const
    {
        QStringList out;
        for (const QString &t : written)
            if (t.startsWith(prefix))
                out << t.mid(prefix.size());
        return out;
    }

    ScopedScriptedUi scripted;
    std::unique_ptr<FPub> w;
    QString dir, work;
    QStringList written;
    // Last recorded text for each cell key, used to drop repeats.
    QHash<QString, QString> lastText;
};

} // namespace

TEST_F(ToolRunWindow, ForcedRunWithTheRealToolShowsItsProgress)
{
    RealTool real;
    stage();
    // The clip and output names hold spaces, non-ASCII characters or brackets, so quoting is
    // exercised.
    const QString clip = dir + QStringLiteral("/前景 一.mp4");
    ASSERT_TRUE(fixtures::makeClip(clip, 320, 240, 3.0));
    const QString out = dir + QStringLiteral("/输出 [1].mp4");
    addRow(w->MSFF, QStringLiteral("前景 一"), QStringLiteral("3"));
    // A batch is simulated even though the run is forced, because the monitor switches itself off
    // when no batch runs.
    simulateBatch(true);
    w->CurForeRow = 1;
    w->CurOutFile = out;
    w->BatchStart = w->ItemStart = QDateTime::currentDateTime();
    // The loop's caption of the item being made; the run adds the time.
    w->BatchCaptionPrefix = kTag + QStringLiteral("   正在处理中...已处理：0；1/1；1/1；共耗时：");
    QStringList titles;
    QObject context;
    // Every title the window takes during the run is collected, and the last one is checked.
    QObject::connect(w.get(), &QWidget::windowTitleChanged, &context,
                     [&titles](const QString &t) { titles << t; });

    // "-re" makes the tool take the clip's own three seconds, so the
    // monitor ticks while it works.
    run(QStringLiteral("-re -i \"%1\" -c:v libx264 -preset ultrafast -an -y \"%2\"")
            .arg(clip, out),
        out, true);

    // At least a start text, one progress text and the finishing text are expected.
    const QStringList texts = cellTexts(QStringLiteral("F1:"));
    ASSERT_GE(texts.size(), 3) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.first(), kStage + QStringLiteral("..."));
    int withPercent = 0;
    // Each text between the first and the last is a progress text: the percentage (at most two
    // decimals) and the megabytes are each optional, and the elapsed time stays under ten seconds.
    for (const QString &t : texts.mid(1, texts.size() - 2)) {
        EXPECT_TRUE(matches(t, QStringLiteral(
                                   R"(画中画生成中\.\.\.(\d+(\.\d\d?)?%)?，(\d+(\.\d+)?)?Mb；00:00:0\d)")))
            << t.toStdString();
        // Adding the bool counts the texts that carry a percentage, and at least one must.
        withPercent += matches(t, QStringLiteral(R"(.*\.\.\.\d+(\.\d\d?)?%，.*)"));
    }
    EXPECT_GE(withPercent, 1) << texts.join(u'\n').toStdString();
    // The finishing text quotes the output's size exactly as num::fileMegabytes prints it.
    EXPECT_TRUE(matches(texts.last(), QStringLiteral("画画生成OK！") +
                                          QRegularExpression::escape(num::fileMegabytes(out)) +
                                          QStringLiteral("Mb；00:00:0\\d")))
        << texts.last().toStdString();
    EXPECT_NE(num::fileMegabytes(out), QStringLiteral("0"));
    // The output must keep the clip's three seconds, within 0.2 s, and its width of 320.
    EXPECT_NEAR(fixtures::probeDuration(out), 3.0, 0.2);
    EXPECT_EQ(fixtures::probeWidth(out), 320);

    ASSERT_FALSE(titles.isEmpty());
    EXPECT_TRUE(matches(titles.last(),
                        QRegularExpression::escape(w->BatchCaptionPrefix) + QStringLiteral("00:00:0\\d")))
        << titles.last().toStdString();
    // After the run the timer is off, the pipe is marked done, and no tool process is left.
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->PipeDone);
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST_F(ToolRunWindow, RetriesAndFallBackAsTheCommandNeeds)
{
    fakes::FakeTool fake(dir);
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    const QString out = dir + QStringLiteral("/out put.mp4");
    // The input path holds a space and a semicolon inside quotes, and the filter holds an escaped
    // comma, so each start's arguments must equal the tokenizer's split of the whole text.
    const QString plainArgs = QStringLiteral(
        "-i \"%1/a b;rm -rf x.mp4\" -vf \"pad=iw:ih:0:0,fade=t\\,0\" -metadata title=\"\" -y \"%2\"")
                                  .arg(dir, out);
    // The picture sequence writes numbered frames into the work folder instead of one output file.
    const QString sequenceArgs =
        QStringLiteral("-i \"%1/a.mp4\" -f image2 -r 18  -an -q:v 0 -y \"%2/Src/%09d.bmp\"")
            .arg(dir, work);

    // kinds lists the starts in order, "pipe" for a run whose output is read and "null" for the
    // plain run. A missing output gets two piped tries and then one plain run, the back-up method
    // runs plain once, and a sequence with nothing to judge runs piped once.
    const struct
    {
        const char *name;
        QString mode;
        QString args;
        QString out;
        bool backup;
        bool force;
        bool batch;
        int timeout;
        QStringList kinds;
    } cases[] = {
        {"no output: twice piped, once plain", "", plainArgs, out, false, true, false, 0,
         {"pipe", "pipe", "null"}},
        {"no output in a batch", "", plainArgs, out, false, false, true, 0,
         {"pipe", "pipe", "null"}},
        {"back-up method: once plain", "", plainArgs, out, true, true, false, 0, {"null"}},
        {"picture sequence: never plain", "", sequenceArgs, QString(), false, true, false, 0,
         {"pipe"}},
        {"picture sequence with a judged output", "", sequenceArgs, out, false, true, false, 0,
         {"pipe", "pipe"}},
        {"picture sequence with the back-up method still runs", "", sequenceArgs, QString(), true,
         true, false, 0, {"null"}},
        {"empty output path counts as success", "", plainArgs, QString(), false, true, false, 0,
         {"pipe"}},
        {"out-of-memory abort split in two", "abort", plainArgs, out, false, true, false, 0,
         {"pipe", "pipe", "null"}},
        {"silent tool cut by the time-out", "silent", plainArgs, out, false, true, false, 1,
         {"pipe", "pipe", "null"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearLog();
        fake.setMode(c.mode);
        written.clear();
        setBackup(c.backup);
        simulateBatch(c.batch);
        w->JobTimeout = c.timeout;
        w->StopRequested = false;
        // Earlier values are planted so the test can tell whether a run overwrites the monitor's
        // state.
        w->JobStatusText = QStringLiteral("earlier job...");
        w->PipeOutput = QStringLiteral("earlier chunk");
        run(c.args, c.out, c.force);

        // Every start, whatever its kind, uses the tool's name and exactly the split command text.
        EXPECT_EQ(fake.startKinds(), c.kinds);
        for (const fakes::ToolStart &s : fake.starts()) {
            EXPECT_EQ(s.name, kTool);
            EXPECT_EQ(s.args, splitCommandText(c.args));
        }
        const QStringList texts = cellTexts(QStringLiteral("F1:"));
        ASSERT_FALSE(texts.isEmpty());
        // Each case ends on the finishing text with 0Mb.
        EXPECT_TRUE(matches(texts.last(), QStringLiteral("画画生成OK！0Mb；00:00:\\d\\d")))
            << texts.last().toStdString();
        if (c.backup) {
            // The back-up method leaves the monitor's state alone.
            EXPECT_EQ(w->JobStatusText, QStringLiteral("earlier job..."));
            EXPECT_EQ(w->PipeOutput, QStringLiteral("earlier chunk"));
        } else {
            // A piped run first writes the stage text and leaves it as the job status.
            EXPECT_EQ(texts.first(), kStage + QStringLiteral("..."));
            EXPECT_EQ(w->JobStatusText, kStage + QStringLiteral("..."));
        }
        EXPECT_TRUE(procs::runningNames().isEmpty());
        EXPECT_FALSE(w->Timer1->isActive());
    }
}

TEST_F(ToolRunWindow, ReturnsTheEndOfTheRunThatWroteTheOutput)
{
    // The real tool: a clean encode, one that writes a whole-looking file
    // and then ends with its decoding-error exit (a source that stops
    // decoding after five frames), and one that cannot open its input (no
    // output: tried again, then run without a pipe, whose end is the one
    // returned). The back-up method's plain run reports its end too.
    RealTool real;
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    const QString whole = dir + QStringLiteral("/whole.mp4");
    ASSERT_TRUE(fixtures::makeClip(whole, 160, 120, 1.0));
    const QString damaged = dir + QStringLiteral("/damaged.mkv");
    ASSERT_TRUE(fixtures::makeDamagedClip(damaged, 160, 120, 2, 100, 5));
    const QString out = dir + QStringLiteral("/out.mp4");
    // One encode command per case, differing only in its input.
    const auto encode = [&](const QString &input) {
        return QStringLiteral("-i \"%1\" -c:v libx264 -preset ultrafast -an -y \"%2\"").arg(input, out);
    };
    const struct
    {
        const char *name;
        QString input;
        bool backup;
        bool clean;
        int exitCode;
        bool outputLeft;
        QString printed; // a piece of the tool's last output ("" for none kept)
    } cases[] = {
        {"clean", whole, false, true, 0, true, QStringLiteral("muxing overhead")},
        {"error exit after writing", damaged, false, false, 69, true, QStringLiteral("IHDR")},
        {"no input", dir + QStringLiteral("/missing.mp4"), false, false, 1, false, QString()},
        {"back-up method, error exit", damaged, true, false, 69, true, QString()},
    };
    simulateBatch(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setBackup(c.backup);
        w->StopRequested = false;
        const ToolRunEnd end = w->RunToolJob(work, encode(c.input), out, kStage, kTool, QDateTime::currentDateTime(),
                                             QString(), w->MSFF, 6, 1, 0, false);
        // Each of these runs starts and finishes by itself, so only exitCode and clean() tell them
        // apart; none was stopped, timed out or killed.
        EXPECT_TRUE(end.started);
        EXPECT_TRUE(end.finished);
        EXPECT_EQ(end.exitCode, c.exitCode);
        EXPECT_EQ(end.clean(), c.clean);
        EXPECT_FALSE(end.stopped || end.timedOut || end.killed);
        // The damaged input's runs leave a non-empty output even with the error exit, and the
        // missing input leaves none.
        EXPECT_EQ(QFileInfo(out).size() > 0, c.outputLeft);
        if (c.printed.isEmpty())
            EXPECT_TRUE(end.lastOutput.isEmpty()) << end.lastOutput.toStdString();
        else
            EXPECT_TRUE(end.lastOutput.contains(c.printed)) << end.lastOutput.toStdString();
        // In every case the kept output stays within ToolRunEnd::kOutputTail characters.
        EXPECT_LE(end.lastOutput.size(), ToolRunEnd::kOutputTail);
    }
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST_F(ToolRunWindow, NothingRunsWithoutABatchOrForce)
{
    fakes::FakeTool fake(dir);
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    // A preset status text, so any write to the cell would show.
    w->MSFF->setTextMatrix(1, 6, QStringLiteral("等待"));
    // Shown but disabled is no running batch either.
    for (bool visible : {false, true}) {
        w->CmdStop->setVisible(visible);
        w->CmdStop->setEnabled(false);
        run(QStringLiteral("-i \"%1/a.mp4\" -y \"%1/o.mp4\"").arg(dir), dir + QStringLiteral("/o.mp4"),
            false);
    }
    // With the stop button hidden, or shown but disabled, and force off, nothing starts, and the
    // cell, the title and the job status stay as they were.
    EXPECT_TRUE(fake.starts().isEmpty());
    EXPECT_EQ(w->MSFF->textMatrix(1, 6), QStringLiteral("等待"));
    EXPECT_EQ(w->windowTitle(), kTag);
    EXPECT_TRUE(w->JobStatusText.isEmpty());
}

TEST_F(ToolRunWindow, TheSixtyFourBitToolRunsUnderItsOwnName)
{
    fakes::FakeTool fake(dir);
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    // The run is forced under the 64-bit name; as in the missing-output case, three starts follow,
    // each under that name.
    run(QStringLiteral("-i \"%1/a.mp4\" -y \"%1/o.mp4\"").arg(dir), dir + QStringLiteral("/o.mp4"),
        true, kTool64);
    const QList<fakes::ToolStart> starts = fake.starts();
    ASSERT_EQ(starts.size(), 3);
    for (const fakes::ToolStart &s : starts)
        EXPECT_EQ(s.name, kTool64);
}

TEST_F(ToolRunWindow, StopEndsTheRunningToolAndStartsNothingNew)
{
    fakes::FakeTool fake(dir, QStringLiteral("chatty"));
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    const QString out = dir + QStringLiteral("/o.mp4");
    const QString args = QStringLiteral("-i \"%1/a.mp4\" -y \"%2\"").arg(dir, out);

    // Piped in a batch, piped forced, and the back-up method's plain run.
    const struct
    {
        const char *name;
        bool force;
        bool backup;
        QString mode;
        QStringList kinds;
    } cases[] = {
        {"piped, batch", false, false, "chatty", {"pipe"}},
        {"piped, forced", true, false, "chatty", {"pipe"}},
        {"plain, batch", false, true, "hang", {"null"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearLog();
        fake.setMode(c.mode);
        setBackup(c.backup);
        simulateBatch(true);
        w->StopRequested = false;
        written.clear();

        // What the stop button does: it asks for the stop and hides itself.
        QList<qint64> pids;
        QObject context;
        // After 700 ms, while the tool still runs, the ids of the running tool processes are taken
        // and the stop is requested the way the button does it.
        QTimer::singleShot(700, &context, [&] {
            for (QProcess *p : procs::running(kTool))
                pids << p->processId();
            w->StopRequested = true;
            simulateBatch(false);
        });
        const ToolRunEnd end = w->RunToolJob(work, args, out, kStage, kTool, QDateTime::currentDateTime(),
                                             QString(), w->MSFF, 6, 1, 0, c.force);
        // The run a stop ended wrote nothing that counts.
        EXPECT_TRUE(end.stopped);
        EXPECT_FALSE(end.clean());

        // Only one start is logged: a stopped run is neither retried nor followed by a plain run.
        EXPECT_EQ(fake.startKinds(), c.kinds);
        ASSERT_EQ(pids.size(), 1);
        // The process seen at the stop has exited, and nothing is left registered.
        EXPECT_TRUE(proccheck::gone(pids.first()));
        EXPECT_TRUE(procs::runningNames().isEmpty());
        const QStringList texts = cellTexts(QStringLiteral("F1:"));
        ASSERT_FALSE(texts.isEmpty());
        // Even after the stop, the cell ends on the finishing text.
        EXPECT_TRUE(texts.last().startsWith(QStringLiteral("画画生成OK！")));
    }
}

TEST_F(ToolRunWindow, AProcessOfTheSameNameThatIsNotOursSurvives)
{
    fakes::FakeTool fake(dir);
    stage();
    addRow(w->MSFF, QStringLiteral("a"), QStringLiteral("3"));
    // A user's own program that happens to carry the tool's name.
    const QString other = fixtures::freshDir(QStringLiteral("user"));
    // A link to sleep under the tool's exact file name, in a folder of its own.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), other + u'/' + kTool));
    QProcess decoy;
    decoy.start(other + u'/' + kTool, {QStringLiteral("1000")});
    ASSERT_TRUE(decoy.waitForStarted());

    run(QStringLiteral("-i \"%1/a.mp4\" -y \"%1/o.mp4\"").arg(dir), dir + QStringLiteral("/o.mp4"),
        true);
    ASSERT_EQ(fake.starts().size(), 3);
    // After the forced run and its three starts, the decoy of the same name still runs.
    EXPECT_TRUE(proccheck::alive(decoy.processId()));
    // The test ends the decoy itself and waits for it.
    decoy.kill();
    decoy.waitForFinished();
}

TEST_F(ToolRunWindow, ProgressMonitorTicks)
{
    addRow(w->MSFF, QStringLiteral("f1"), QStringLiteral("100"));
    addRow(w->MSFF, QStringLiteral("f2"), QStringLiteral("40"));
    addRow(w->MSFB, QStringLiteral("b1"), QStringLiteral("20"));
    simulateBatch(true);
    w->CurForeRow = 2;
    w->CurBackRow = 1;
    w->BatchDoneCount = 4;
    w->BatchForeRow = 1;
    w->BatchBackRow = 0;
    // The batch began 3907 seconds ago, which the title shows as 01:05:07.
    w->BatchStart = QDateTime::currentDateTime().addSecs(-3907);
    w->BatchCaptionPrefix = kTag + QStringLiteral("   正在处理中...已处理：3；2/2；1/1；共耗时：");
    // The current output does not exist, so no size can come from the file.
    w->CurOutFile = dir + QStringLiteral("/missing.mp4");
    // The progress line carries 2048kB and a position of ten seconds.
    const QString line = QStringLiteral(
        "frame=  250 fps= 50 q=28.0 size=    2048kB time=00:00:10.00 bitrate=1677.7kbits/s speed=2x\r");

    // Ten seconds of f2's 40 give 25%, and of b1's 20 give 50%; 2048kB shows as 2Mb. The job text
    // picks the list, so the first text writes F2, the current foreground row, and the second
    // writes B1. A closed pipe shows 100%, and a failed one stops the timer.
    const struct
    {
        const char *name;
        QString job;
        QString chunk;
        bool done;
        bool failed;
        QString cell;  // grid and row written
        QString text;  // before the elapsed text
        QString pipeOutputAfter;
        bool timerOn;
    } cases[] = {
        {"foreground row", "画中画生成中...", line, false, false, "F2", "画中画生成中...25%，2Mb；",
         "00:00:10.00", true},
        {"background row", "背景预处理中...", line, false, false, "B1", "背景预处理中...50%，2Mb；",
         "00:00:10.00", true},
        {"no progress line, no file", "画中画生成中...", "Stream mapping:\n", false, false, "F2",
         "画中画生成中...，Mb；", "Stream mapping:\n", true},
        {"pipe closed", "画中画生成中...", "Stream mapping:\n", true, false, "F2",
         "画中画生成中...100%，Mb；", "Stream mapping:\n", true},
        {"pipe failed", "画中画生成中...", line, false, true, "F2", "画中画生成中...25%，2Mb；",
         "00:00:10.00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        w->JobStatusText = c.job;
        w->PipeOutput = c.chunk;
        w->PipeDone = c.done;
        w->PipeFailed = c.failed;
        // ActiveList is reset before each case because the failed case changes it to 3.
        w->ActiveList = 1;
        w->ItemStart = QDateTime::currentDateTime();
        // The timer is started before the tick is called by hand, so the test can see whether the
        // tick stops it.
        w->Timer1->start();
        w->Timer1_Timer();

        // Exactly one cell is written per tick.
        ASSERT_EQ(written.size(), 1) << written.join(u'\n').toStdString();
        EXPECT_TRUE(written.first().startsWith(c.cell + u':'));
        EXPECT_TRUE(matches(written.first().mid(c.cell.size() + 1),
                            QRegularExpression::escape(c.text) + QStringLiteral("00:00:0\\d")))
            << written.first().toStdString();
        // A chunk with a progress line is replaced by its parsed time, while a chunk without one
        // is kept as it was.
        EXPECT_EQ(w->PipeOutput, c.pipeOutputAfter);
        EXPECT_EQ(w->Timer1->isActive(), c.timerOn);
        EXPECT_EQ(w->ActiveList, c.failed ? 3 : 1);
        EXPECT_TRUE(matches(w->windowTitle(),
                            QRegularExpression::escape(w->BatchCaptionPrefix) + QStringLiteral("01:05:0\\d")))
            << w->windowTitle().toStdString();
        // The tick leaves each list's selection on its current row.
        EXPECT_EQ(w->MSFF->row(), 2);
        EXPECT_EQ(w->MSFB->row(), 1);
    }
    // The file written so far counts when the chunk holds no progress line.
    QFile f(w->CurOutFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(65536, 'x'));
    f.close();
    written.clear();
    w->JobStatusText = QStringLiteral("画中画生成中...");
    w->PipeOutput = QStringLiteral("00:00:10.00");
    w->PipeDone = false;
    w->PipeFailed = false;
    w->Timer1_Timer();
    ASSERT_EQ(written.size(), 1);
    // 65536 bytes are 0.0625 of a 1048576-byte megabyte, shown as 0.062; the chunk is no progress
    // line, so no percentage appears.
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("F2:画中画生成中...，0.062Mb；")));
}

TEST_F(ToolRunWindow, MonitorSwitchesItselfOffWithoutABatch)
{
    addRow(w->MSFF, QStringLiteral("f1"), QStringLiteral("40"));
    w->CurForeRow = 1;
    w->JobStatusText = QStringLiteral("画中画生成中...");
    w->PipeOutput = QStringLiteral("size= 2048kB time=00:00:10.00 bitrate=1kbits/s\r");
    // Hidden, or shown but disabled: no batch runs.
    for (bool visible : {false, true}) {
        w->CmdStop->setVisible(visible);
        w->CmdStop->setEnabled(false);
        w->Timer1->start();
        w->Timer1_Timer();
        // Each tick without a batch stops the timer.
        EXPECT_FALSE(w->Timer1->isActive());
    }
    // Nothing was written, the title is untouched, and the chunk is left as it was.
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(w->windowTitle(), kTag);
    EXPECT_EQ(w->PipeOutput, QStringLiteral("size= 2048kB time=00:00:10.00 bitrate=1kbits/s\r"));
}

TEST_F(ToolRunWindow, ElapsedTextShowsHours)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Each pattern allows a second more for time passing during the call, and hours run past 24,
    // so 26 hours show as 26:00:00.
    EXPECT_TRUE(matches(w->ElapsedText(now.addSecs(-3907)), QStringLiteral("01:05:0[78]")));
    EXPECT_TRUE(matches(w->ElapsedText(now.addSecs(-59)), QStringLiteral("00:0[01]:[05]\\d")));
    EXPECT_TRUE(matches(w->ElapsedText(now.addSecs(-26 * 3600)), QStringLiteral("26:00:0[01]")));
}
