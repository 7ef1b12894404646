// Clips whose timestamps start late (at 10 s, as cut recordings and
// broadcast captures do) are listed and used at the length of their own
// streams, not at the container's length that counts the offset: a pair, a
// mosaic and a join made of them are whole and no longer than their
// sources.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "composition/tiling_window.h"
#include "platform/process_registry.h"

namespace {

struct LateCase
{
    const char *name;
    int jobMode;      // 0: a pair; 6: a mosaic or a join
    bool join;
    const char *suffix; // the late clip's container
    double seconds;   // of the output (a join takes each piece at the shortest length)
};

void PrintTo(const LateCase &c, std::ostream *os)
{
    *os << c.name;
}

class LateStart : public TilingWindow, public ::testing::WithParamInterface<LateCase>
{
};

} // namespace

TEST_P(LateStart, ClipsStartingLateAreUsedAtTheirStreamsLength)
{
    const LateCase &c = GetParam();
    const QString late = fixtures::clipFolder() + QStringLiteral("/late-red.") + QLatin1String(c.suffix);
    if (!QFileInfo::exists(late))
        ASSERT_TRUE(fixtures::makeLateStartClip(late, 320, 240, 3, QStringLiteral("red"), 500, 10));
    const fixtures::Clip other =
        fixtures::sharedClip(QStringLiteral("late-other"), 320, 240, 4, QStringLiteral("blue"), Qt::blue, 300);
    sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
    QString made;
    if (c.jobMode == 0) {
        // Listed as a user lists them, through the dialogs.
        sui.ui.fileAnswers.push_back({late});
        w->CmdAddFor_Click();
        sui.ui.fileAnswers.push_back({other.path});
        w->CmdAddBack_Click();
        made = out + QStringLiteral("/late-red_late-other.mp4");
    } else {
        mode(6);
        w->ChOrder->setChecked(true);
        tiles(1, 2);
        sui.ui.fileAnswers.push_back({late, other.path});
        w->CmdAddFor_Click();
        w->ChConcat->setChecked(c.join);
        outputSize(QStringLiteral("320x240"));
        pick(w->CmbLen, 2);
        made = output(1, QStringLiteral("mp4"));
    }
    ASSERT_EQ(w->MSFF->rows(), c.jobMode == 0 ? 2 : 3) << sui.ui.texts().join(u'|').toStdString();
    ASSERT_EQ(w->MSFF->rowPath(1), late);
    EXPECT_NEAR(w->MSFF->textMatrix(1, 5).toDouble(), 3, 0.1) << w->MSFF->textMatrix(1, 5).toStdString();
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();

    ASSERT_TRUE(QFileInfo::exists(made)) << w->MSFF->textMatrix(1, 6).toStdString();
    EXPECT_NEAR(fixtures::probeDuration(made), c.seconds, 0.3);
    // The late clip's pictures and sound are in it from its start.
    EXPECT_NEAR(fixtures::toneHz(made, 0.5, 1), 500, 40);
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, LateStart,
                         ::testing::Values(LateCase{"PairMkv", 0, false, "mkv", 3},
                                           LateCase{"PairMp4", 0, false, "mp4", 3},
                                           LateCase{"MosaicMp4", 6, false, "mp4", 3},
                                           LateCase{"JoinMp4", 6, true, "mp4", 6},
                                           LateCase{"JoinMkv", 6, true, "mkv", 6}),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });
