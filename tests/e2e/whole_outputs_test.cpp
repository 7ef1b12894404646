// Whole outputs only, in every job mode, with the real tool: a run that is
// killed, stopped or fails leaves nothing under an output's name, a good
// output takes its name only when it is whole, and the next batch into the
// folder removes what a killed run left under the program's hidden names
// without touching users' files that merely look like them.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QThread>
#include <csignal>
#include <functional>

#include "app/fpub.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/partial_checks.h"
#include "support/process_checks.h"
#include "support/window_setup.h"
#include "toolrun/output_verdict.h"
#include "toolrun/partial_output.h"

namespace {

using fixtures::Clip;

// Long enough for a stop or a kill to land while the output is written.
const Clip &foreClip() { static Clip c = fixtures::sharedClip("wf", 320, 240, 6, "red", Qt::red, 500); return c; }
const Clip &backClip() { static Clip c = fixtures::sharedClip("wb", 640, 360, 6, "blue", Qt::blue, 200); return c; }
const Clip &mainClip() { static Clip c = fixtures::sharedClip("wm", 320, 240, 6, "blue", Qt::blue, 300); return c; }

QString picture(const QString &name, int w, int h, const QColor &colour)
{
    const QString p = fixtures::clipFolder() + u'/' + name;
    if (!QFileInfo::exists(p))
        fixtures::makePicture(p, w, h, colour);
    return p;
}

void select(QComboBox *c, int index)
{
    const QSignalBlocker block(c);
    c->setCurrentIndex(index);
}

void addClip(FlexGrid *g, const Clip &c)
{
    winsetup::addMediaRow(g, c.path, c.w, c.h, QString::number(c.seconds));
}

void addPicture(FlexGrid *g, const QString &path, int w, int h)
{
    winsetup::addMediaRow(g, path, w, h, QStringLiteral("0"));
}

// The job mode as a user chooses it (its rules run).
void chooseMode(FPub &w, int mode)
{
    w.CmbMatch->setCurrentIndex(mode);
    w.CmbMatch_Click();
}

// Job modes 2, 4 and 5 without captions.
void pictureBackgroundMode(FPub &w, int mode, int perForeground)
{
    chooseMode(w, mode);
    w.ChTopTxt->setChecked(false);
    w.ChBtmTxt->setChecked(false);
    w.ChRnd->setChecked(false);
    w.TNum->setText(QString::number(perForeground));
}

// Job modes 6 and 7: the outputs are named "mix", the sources taken in
// list order.
void tilingMode(FPub &w, int mode, int cols)
{
    select(w.CmbMatch, mode);
    w.TCoupleName->setText(QStringLiteral("mix"));
    w.TCouple->setText(QStringLiteral("1"));
    w.ChOrder->setChecked(true);
    select(w.CmbRows, 0);
    select(w.CmbCols, cols - 1);
}

void blendMode(FPub &w, int slotCount)
{
    select(w.CmbMatch, 8);
    select(w.CmbMixEffect, 1);
    winsetup::fillIfEmpty(w.CmbMixComp, winsetup::numbers(16, 51), 6);
    select(w.CmbThreaads, slotCount - 1);
    w.TMixTouM2->setText(QStringLiteral("100"));
    w.TMixTouM->setText(QStringLiteral("100"));
    w.TStart->setText(QStringLiteral("1"));
    w.TEnd->setText(QStringLiteral("4.5"));
    w.ChKeep->setChecked(false);
    w.ChOverFull->setChecked(false);
    w.ChRndToum->setChecked(false);
    addClip(w.MSFB, mainClip());
    for (int i = 1; i <= qMax(2, slotCount); ++i)
        addPicture(w.MSFF, picture(QStringLiteral("b%1.png").arg(i), 120, 90, QColor::fromHsv(i * 60, 255, 255)), 120, 90);
}

struct Case
{
    const char *name;
    std::function<void(FPub &)> arrange;
    // Every output a whole batch makes, relative to the output folder.
    QStringList outputs;
    // The output being written when the batch is stopped or killed.
    QString watched;
    // Written by the program itself (a picture), not by the tool.
    bool inProcess = false;
};

const Case kCases[] = {
    {"PairOfVideos",
     [](FPub &w) {
         chooseMode(w, 0);
         addClip(w.MSFF, foreClip());
         addClip(w.MSFB, backClip());
     },
     {QStringLiteral("wf_wb.mp4")}, QStringLiteral("wf_wb.mp4")},
    {"VideoOnAColourCanvas",
     [](FPub &w) {
         pictureBackgroundMode(w, 2, 2);
         addClip(w.MSFF, foreClip());
     },
     {QStringLiteral("wf/wf(0001).mp4"), QStringLiteral("wf/wf(0002).mp4")}, QStringLiteral("wf/wf(0001).mp4")},
    {"PicturesIntoBackgrounds",
     [](FPub &w) {
         pictureBackgroundMode(w, 4, 2);
         addPicture(w.MSFF, picture(QStringLiteral("pa.jpg"), 400, 300, Qt::red), 400, 300);
         addPicture(w.MSFF, picture(QStringLiteral("pb.jpg"), 400, 300, Qt::green), 400, 300);
         addPicture(w.MSFB, picture(QStringLiteral("big.jpg"), 2400, 1800, Qt::blue), 2400, 1800);
     },
     {QStringLiteral("pa/pa(0001).jpg"), QStringLiteral("pa/pa(0002).jpg"), QStringLiteral("pb/pb(0001).jpg"),
      QStringLiteral("pb/pb(0002).jpg")},
     QStringLiteral("pa/pa(0001).jpg"), true},
    {"PicturesIntoOrderedBackgrounds",
     [](FPub &w) {
         pictureBackgroundMode(w, 5, 1);
         addPicture(w.MSFF, picture(QStringLiteral("pa.jpg"), 400, 300, Qt::red), 400, 300);
         addPicture(w.MSFF, picture(QStringLiteral("pb.jpg"), 400, 300, Qt::green), 400, 300);
         addPicture(w.MSFB, picture(QStringLiteral("big.jpg"), 2400, 1800, Qt::blue), 2400, 1800);
     },
     {QStringLiteral("pa.jpg"), QStringLiteral("pb.jpg")}, QStringLiteral("pa.jpg"), true},
    {"Mosaic",
     [](FPub &w) {
         tilingMode(w, 6, 2);
         addClip(w.MSFF, foreClip());
         addClip(w.MSFF, backClip());
         select(w.CmbLen, 2);
     },
     {QStringLiteral("mix(00001).mp4")}, QStringLiteral("mix(00001).mp4")},
    {"Join",
     [](FPub &w) {
         tilingMode(w, 6, 2);
         addClip(w.MSFF, foreClip());
         addClip(w.MSFF, backClip());
         w.ChConcat->setChecked(true);
         select(w.CmbSize, 0);
         FPub::SetComboText(w.CmbOutSize, QStringLiteral("320x240"));
         w.CmbOutSize_Validate();
         select(w.CmbLen, 2);
     },
     {QStringLiteral("mix(00001).mp4")}, QStringLiteral("mix(00001).mp4")},
    {"PictureArray",
     [](FPub &w) {
         tilingMode(w, 7, 2);
         w.ChPicsToV->setChecked(false);
         FPub::SetComboText(w.CmbOutSize, QStringLiteral("1200x600"));
         for (int i = 1; i <= 4; ++i)
             addPicture(w.MSFF, picture(QStringLiteral("c%1.jpg").arg(i), 320, 240, QColor::fromHsv(i * 70, 255, 255)),
                        320, 240);
     },
     {QStringLiteral("mix(00001).jpg"), QStringLiteral("mix(00002).jpg")}, QStringLiteral("mix(00001).jpg"), true},
    {"PictureVideo",
     [](FPub &w) {
         tilingMode(w, 7, 2);
         w.ChPicsToV->setChecked(true);
         FPub::SetComboText(w.CmbOutSize, QStringLiteral("320x240"));
         w.TLeng->setText(QStringLiteral("5"));
         select(w.CmbEff, 0);
         for (int i = 1; i <= 2; ++i)
             addPicture(w.MSFF, picture(QStringLiteral("c%1.jpg").arg(i), 320, 240, QColor::fromHsv(i * 70, 255, 255)),
                        320, 240);
     },
     {QStringLiteral("mix(00001).mp4")}, QStringLiteral("mix(00001).mp4")},
    {"BlendSeriesInOneSlot", [](FPub &w) { blendMode(w, 1); },
     {QStringLiteral("1-1.mp4"), QStringLiteral("1-2.mp4")}, QStringLiteral("1-1.mp4")},
    {"BlendSeriesInWorkers", [](FPub &w) { blendMode(w, 3); },
     {QStringLiteral("1-1.mp4"), QStringLiteral("1-2.mp4"), QStringLiteral("1-3.mp4")}, QStringLiteral("1-1.mp4")},
};

// Failure messages name the case.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class WholeOutputs : public PairBatchTest, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        winsetup::fillIfEmpty(w->CmbRows, winsetup::numbers(1, 16), 0);
        winsetup::fillIfEmpty(w->CmbCols, winsetup::numbers(1, 16), 0);
        // Tiling runs only in a shown window.
        w->show();
        // Slow enough for a stop to find the tool at work.
        w->ThreadsArg = QStringLiteral(" -threads 1 ");
        GetParam().arrange(*w);
    }
    void TearDown() override
    {
        pictureio::failNextWritesForTesting(0);
        PairBatchTest::TearDown();
    }

    const Case &c() const { return GetParam(); }
    // The folders the batch writes its outputs into.
    QStringList outputFolders() const
    {
        QStringList l;
        for (const QString &o : c().outputs) {
            const QString f = QFileInfo(out + u'/' + o).absolutePath();
            if (!l.contains(f))
                l << f;
        }
        return l;
    }
    void run()
    {
        sui.ui.clear();
        // Job mode 2's question, a stop's question, the finish.
        sui.ui.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::Cancel};
        if (w->CmbMatch->currentIndex() != 2)
            sui.ui.answers.pop_front();
        w->CmdDo_Click();
    }
    // Every file below the output folder is a whole output of this batch
    // (or one of `others`); nothing hidden of ours is left.
    void expectOnlyWholeOutputs(const QStringList &others = {}) const
    {
        for (const QString &f : partialcheck::filesBelow(out)) {
            if (others.contains(out + u'/' + f))
                continue;
            SCOPED_TRACE(f.toStdString());
            EXPECT_TRUE(c().outputs.contains(f));
            if (f.endsWith(QStringLiteral(".jpg")))
                EXPECT_FALSE(pictureio::readPicture(out + u'/' + f).isNull());
            else
                EXPECT_TRUE(verdict::videoFileGood(out + u'/' + f));
        }
    }
    void expectNothingRunning() const
    {
        EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
        QDeadlineTimer grace(5000);
        while (!(proccheck::withArgumentText(work).isEmpty() && proccheck::withArgumentText(out).isEmpty()) &&
               !grace.hasExpired())
            QThread::msleep(20);
        EXPECT_TRUE(proccheck::withArgumentText(work).isEmpty());
        EXPECT_TRUE(proccheck::withArgumentText(out).isEmpty());
    }
};

} // namespace

TEST_P(WholeOutputs, AKilledProgramLeavesNoOutputAndTheNextBatchSweepsWhatItLeft)
{
    // The dying program is a re-run of this test, made to write into this
    // run's output folder and killed the moment the watched output is
    // being written (its tools and workers go with it).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *kVar = "TANDEMIX_KILLED_OUTPUT_FOLDER";
    const QString shared = partialcheck::sharedWithChild(kVar, out);
    const QString watched = shared + u'/' + c().watched;
    EXPECT_EXIT(
        {
            partialcheck::keepFilesFromChildren();
            w->LOutDir->setText(shared);
            partialcheck::killThisProgramWhenWritten(partialout::partPath(watched));
            run();
            // On a busy machine a batch of one picture can end before the
            // kill, sent from another thread the moment the picture was
            // written, lands: it still lands, and finds the output whole.
            if (QFileInfo::exists(watched))
                QThread::sleep(60);
            std::_Exit(3); // the batch ended without the watched output
        },
        ::testing::KilledBySignal(SIGKILL), "");
    qunsetenv(kVar);
    ASSERT_EQ(shared, out);
    // The output cut short lies under the hidden name only. A picture the
    // program writes in one go is judged and named within milliseconds: on
    // a busy machine the kill, sent from another thread, may only land
    // after that, and then the output is there whole.
    const QStringList left = partialcheck::oursBelow(out);
    if (c().inProcess && QFileInfo::exists(watched)) {
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    } else {
        EXPECT_FALSE(QFileInfo::exists(watched));
        EXPECT_FALSE(left.isEmpty());
    }
    QStringList leftPaths;
    for (const QString &f : left)
        leftPaths << out + u'/' + f;
    expectOnlyWholeOutputs(leftPaths);
    expectNothingRunning();

    // The next batch into the folder.
    partialcheck::Planted planted;
    for (const QString &f : outputFolders())
        partialcheck::plant(f, planted);
    run();
    EXPECT_TRUE(partialcheck::oursBelow(out).isEmpty()) << partialcheck::oursBelow(out).join(u' ').toStdString();
    partialcheck::expectSwept(planted);
    for (const QString &o : c().outputs)
        EXPECT_TRUE(QFileInfo::exists(out + u'/' + o)) << o.toStdString();
    expectOnlyWholeOutputs(planted.users.keys());
    expectNothingRunning();
}

TEST_P(WholeOutputs, AStopLeavesNoFileUnderTheOutputsNameAndNoHiddenFile)
{
    const QString watched = out + u'/' + c().watched;
    const QString part = partialout::partPath(watched);
    // A picture the program writes itself cannot be interrupted: the stop
    // comes after it. The tool is stopped while it writes.
    const bool stopped = winsetup::actOnceDuring(
        [&] { run(); },
        [&] { return c().inProcess ? QFileInfo::exists(watched) : QFileInfo(part).size() > 0; },
        [&] { w->CmdStop_Click(); });
    ASSERT_TRUE(stopped) << "the batch ended before the stop";
    EXPECT_EQ(QFileInfo::exists(watched), c().inProcess);
    EXPECT_LT(partialcheck::filesBelow(out).size(), c().outputs.size());
    EXPECT_TRUE(partialcheck::oursBelow(out).isEmpty()) << partialcheck::oursBelow(out).join(u' ').toStdString();
    expectOnlyWholeOutputs();
    expectNothingRunning();
}

TEST_P(WholeOutputs, AFailedOutputLeavesNoFileUnderItsNameAndNoHiddenFile)
{
    // The tool writes every output without a picture (the steps in the
    // work folder stay real); the program's own pictures cannot be
    // written in the watched output's folder.
    const QString watched = out + u'/' + c().watched;
    std::unique_ptr<fakes::FakeTool> fake;
    if (c().inProcess) {
        pictureio::failNextWritesForTesting(1000, false, QFileInfo(watched).absolutePath());
    } else {
        fake = std::make_unique<fakes::FakeTool>(fixtures::freshDir(QStringLiteral("fake")),
                                                 QStringLiteral("soundonlybelow"));
        qputenv("FAKE_TOOL_FOLDER", out.toUtf8());
        for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
            QFile::remove(work + u'/' + img);
            ASSERT_TRUE(QFile::link(fake->scriptPath(), work + u'/' + img));
        }
    }
    run();
    if (fake)
        EXPECT_FALSE(fake->starts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(watched));
    EXPECT_TRUE(partialcheck::oursBelow(out).isEmpty()) << partialcheck::oursBelow(out).join(u' ').toStdString();
    expectOnlyWholeOutputs();
    expectNothingRunning();
}

TEST_P(WholeOutputs, AnOutputCutShortInItsIndexIsNoResultThoughTheToolLeftWithoutError)
{
    // A disk that fills while the tool writes an MP4's index, the last
    // part it writes: the tool prints the full disk and still leaves with
    // exit code 0, and the file it left gives its streams and length from
    // the head of the index. Such a file is no output and no row says Ok.
    if (c().inProcess)
        GTEST_SKIP() << "the program writes these outputs itself";
    fakes::FakeTool fake(fixtures::freshDir(QStringLiteral("fake")), QStringLiteral("cutindexbelow"));
    qputenv("FAKE_TOOL_FOLDER", out.toUtf8());
    for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
        QFile::remove(work + u'/' + img);
        ASSERT_TRUE(QFile::link(fake.scriptPath(), work + u'/' + img));
    }
    run();
    EXPECT_FALSE(fake.starts().isEmpty());
    EXPECT_TRUE(partialcheck::filesBelow(out).isEmpty()) << partialcheck::filesBelow(out).join(u' ').toStdString();
    EXPECT_EQ(w->BatchOutputCount, 0);
    // The output's row (the first, or the last of its pictures) fails, and
    // says why.
    int failedRows = 0;
    for (int r = 1; r < w->MSFF->rows(); ++r) {
        const QString cell = w->MSFF->textMatrix(r, 6);
        if (!cell.startsWith(QStringLiteral("失败")) && !cell.startsWith(QStringLiteral("异常")))
            continue;
        ++failedRows;
        EXPECT_FALSE(cell.endsWith(QStringLiteral("失败！")) || cell.endsWith(QStringLiteral("失败")))
            << cell.toStdString();
    }
    EXPECT_GE(failedRows, 1);
    expectNothingRunning();
}

INSTANTIATE_TEST_SUITE_P(EveryJobMode, WholeOutputs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
