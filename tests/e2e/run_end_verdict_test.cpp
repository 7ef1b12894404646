// An output is judged together with the end of the tool run that wrote it.
// A source that stops decoding after a few frames makes the real tool end
// with an error exit after it has written a whole-looking file (the last
// good frame held to the end): that file is no output, and its row says
// the pair or output failed, in the pairing and the tiling modes alike.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "composition/tiling_window.h"
#include "platform/process_registry.h"

namespace {

struct RunEndCase
{
    const char *name;
    int jobMode;   // 0: a pair; 6: a mosaic or a join
    bool join;
    bool damaged;  // the PNG source stops decoding after five frames
    double seconds; // of the output made from the whole source
};

void PrintTo(const RunEndCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunEndVerdict : public TilingWindow, public ::testing::WithParamInterface<RunEndCase>
{
protected:
    // 250 frames a second, so that its refused frames outnumber by far
    // every frame the other inputs give: the tool then ends with its
    // decoding-error exit.
    QString pngSource(bool damaged)
    {
        const QString path = fixtures::clipFolder() + (damaged ? QStringLiteral("/png-damaged.mkv")
                                                               : QStringLiteral("/png-whole.mkv"));
        if (!QFileInfo::exists(path))
            EXPECT_TRUE(fixtures::makeDamagedClip(path, 160, 120, 3, 250, damaged ? 5 : 100000));
        return path;
    }
};

} // namespace

TEST_P(RunEndVerdict, AnOutputCountsOnlyWhenItsRunEndedWithoutError)
{
    const RunEndCase &c = GetParam();
    const QString source = pngSource(c.damaged);
    sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    QString made;
    if (c.jobMode == 0) {
        const fixtures::Clip back =
            fixtures::sharedClip(QStringLiteral("runend-back"), 640, 360, 3, QStringLiteral("blue"), Qt::blue, 300);
        winsetup::addMediaRow(w->MSFF, source, 160, 120, QStringLiteral("3"));
        winsetup::addMediaRow(w->MSFB, back.path, back.w, back.h, QStringLiteral("3"));
        made = out + QStringLiteral("/") + QFileInfo(source).completeBaseName() + QStringLiteral("_runend-back.mp4");
    } else {
        const fixtures::Clip first =
            fixtures::sharedClip(QStringLiteral("runend-first"), 320, 240, 3, QStringLiteral("green"), Qt::green, 500);
        mode(6);
        w->ChOrder->setChecked(true);
        tiles(1, 2);
        add(first.path, first.w, first.h, first.seconds);
        add(source, 160, 120, 3);
        w->ChConcat->setChecked(c.join);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 2);
        made = output(1, QStringLiteral("mp4"));
    }
    w->CmdDo_Click();

    const QString row = w->MSFF->textMatrix(1, 6);
    if (c.damaged) {
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
        EXPECT_EQ(w->BatchOutputCount, 0);
        EXPECT_TRUE(row.startsWith(QStringLiteral("失败"))) << row.toStdString();
        EXPECT_FALSE(row.contains(QStringLiteral("OK！")) || row.contains(QStringLiteral("Ok！"))) << row.toStdString();
    } else {
        // The same batch with the whole source is made: only the run's
        // error fails the damaged one.
        EXPECT_TRUE(QFileInfo::exists(made)) << made.toStdString() << " " << row.toStdString();
        EXPECT_EQ(w->BatchOutputCount, 1);
        EXPECT_NEAR(fixtures::probeDuration(made), c.seconds, 0.3);
    }
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunEndVerdict,
    ::testing::Values(RunEndCase{"PairWhole", 0, false, false, 3}, RunEndCase{"PairDamaged", 0, false, true, 3},
                      RunEndCase{"MosaicWhole", 6, false, false, 3}, RunEndCase{"MosaicDamaged", 6, false, true, 3},
                      RunEndCase{"JoinWhole", 6, true, false, 6}, RunEndCase{"JoinDamaged", 6, true, true, 6}),
    [](const ::testing::TestParamInfo<RunEndCase> &info) { return std::string(info.param.name); });
