// Outputs written into the folder the inputs came from: a batch never
// writes over, or deletes, a listed file that happens to carry an output's
// name (earlier mosaics tiled again, a main video called "1-1.mp4"). Such
// an output fails its row; the rest of the batch is made.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

#include "app/fpub.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/window_setup.h"

namespace {

// Hashes the whole file with MD5, or returns an empty array when it cannot be opened. A listed
// file that vanished therefore never matches the 16-byte digest taken while it existed.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5)
                                       : QByteArray();
}

class ListedNames : public PairBatchTest
{
protected:
    // Blocks the combo's signals while the index changes, so no slot tied to the change runs; only
    // the stored index moves.
    void pick(QComboBox *c, int index)
    {
        const QSignalBlocker block(c);
        c->setCurrentIndex(index);
    }
    // Job modes 6 and 7: one output of a 1 x 2 tiling in list order,
    // named "mix(00001)".
    void tiling(int mode)
    {
        pick(w->CmbMatch, mode);
        // Picks entry 0 of the numbers 1..16, which is "1" row. The columns below take entry 1,
        // "2", which gives the 1 x 2 tiling.
        winsetup::fillIfEmpty(w->CmbRows, winsetup::numbers(1, 16), 0);
        winsetup::fillIfEmpty(w->CmbCols, winsetup::numbers(1, 16), 1);
        w->TCoupleName->setText(QStringLiteral("mix"));
        w->ChOrder->setChecked(true);
        pick(w->CmbLen, 3);
        FPub::SetComboText(w->CmbOutSize, QStringLiteral("400x200"));
        w->show();
    }
    // Job mode 8 with `slotCount` slots, the picture over the whole video.
    void blendSeries(int slotCount)
    {
        // Index 8 is job mode 8 in the same combo that tiling() sets to 6 or 7.
        winsetup::fillIfEmpty(w->CmbMatch, {}, 8);
        pick(w->CmbMixEffect, 1);
        // Entry 6 of the numbers 16..51 is 22.
        winsetup::fillIfEmpty(w->CmbMixComp, winsetup::numbers(16, 51), 6);
        // The slot count becomes an index, so one slot picks entry 0 and three slots pick entry 2.
        winsetup::fillIfEmpty(w->CmbThreaads, {}, slotCount - 1);
        w->TMixTouM2->setText(QStringLiteral("100"));
        w->TMixTouM->setText(QStringLiteral("100"));
        w->TStart->setText(QStringLiteral("0"));
        // The span runs to 3.5 s, past the end of the 2 s listed clips.
        w->TEnd->setText(QStringLiteral("3.5"));
        w->ChKeep->setChecked(false);
        w->ChOverFull->setChecked(false);
        w->ChRndToum->setChecked(false);
    }
    // Column 6 of a grid row holds that row's status text, which the assertions read.
    QString cell(FlexGrid *g, int row) const { return g->textMatrix(row, 6); }
};

} // namespace

TEST_F(ListedNames, AnOutputNamedLikeAListedFileLeavesTheFileAlone)
{
    struct Case
    {
        const char *what;
        int mode, slotCount;
        QStringList listed;   // in the output folder, listed as they are named
        QString madeAfter;    // an output the batch still makes ("" none)
    };
    // In the tiling cases both listed files carry output names, so "mix(00001)" collides with the
    // first one. In the blend cases only "1-1.mp4" collides, and the next output, "1-2.mp4", is
    // still made.
    const Case cases[] = {
        {"mosaic of earlier mosaics", 6, 1, {QStringLiteral("mix(00001).mp4"), QStringLiteral("mix(00002).mp4")}, {}},
        {"array of earlier arrays", 7, 1, {QStringLiteral("mix(00001).jpg"), QStringLiteral("mix(00002).jpg")}, {}},
        {"blend series, one slot", 8, 1, {QStringLiteral("1-1.mp4")}, QStringLiteral("1-2.mp4")},
        {"blend series, three slots", 8, 3, {QStringLiteral("1-1.mp4")}, QStringLiteral("1-2.mp4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own empty folder, so outputs of one case cannot be taken as listed
        // files of the next.
        const QString dir = fixtures::freshDir(QStringLiteral("same-folder"));
        // The output folder is the folder the listed files sit in, which is what makes the names
        // collide.
        w->LOutDir->setText(dir);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        QHash<QString, QByteArray> before;
        for (const QString &name : c.listed) {
            const QString p = dir + u'/' + name;
            if (name.endsWith(QStringLiteral(".jpg")))
                ASSERT_TRUE(fixtures::makePicture(p, 160, 120, Qt::blue));
            else
                ASSERT_TRUE(fixtures::makeClip(p, 320, 240, 2, QStringLiteral("blue"), 500));
            before.insert(p, digest(p));
            // Mode 8 lists its videos in MSFB and the others in MSFF. A picture row gets duration
            // "0", a clip row "2".
            winsetup::addMediaRow(c.mode == 8 ? w->MSFB : w->MSFF, p, name.endsWith(QStringLiteral(".jpg")) ? 160 : 320,
                                  name.endsWith(QStringLiteral(".jpg")) ? 120 : 240,
                                  name.endsWith(QStringLiteral(".jpg")) ? QStringLiteral("0") : QStringLiteral("2"));
        }
        if (c.mode == 8) {
            blendSeries(c.slotCount);
            // In mode 8 the foreground grid holds these two pictures: row 1 is red.png, whose
            // output would be "1-1.mp4", and row 2 is white.png.
            for (const QString &name : {QStringLiteral("red.png"), QStringLiteral("white.png")}) {
                const QString p = fixtures::clipFolder() + u'/' + name;
                ASSERT_TRUE(fixtures::makePicture(p, 120, 90, name.startsWith(u'r') ? Qt::red : Qt::white));
                winsetup::addMediaRow(w->MSFF, p, 120, 90, QString());
            }
        } else {
            tiling(c.mode);
        }
        sui.ui.clear();
        // Only the finish question is answered, so the batch must get through every row without
        // asking anything else.
        sui.ui.answers = {MsgResult::Cancel}; // the finish: do not open the folder
        w->CmdDo_Click();

        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            EXPECT_TRUE(QFileInfo::exists(it.key())) << it.key().toStdString();
            EXPECT_EQ(digest(it.key()), it.value()) << it.key().toStdString();
        }
        // Row 1 fails in every case: in the tiling cases it is the first listed file, in the blend
        // cases the red picture.
        EXPECT_TRUE(cell(w->MSFF, 1).startsWith(QStringLiteral("失败"))) << cell(w->MSFF, 1).toStdString();
        if (!c.madeAfter.isEmpty()) {
            const QString made = dir + u'/' + c.madeAfter;
            EXPECT_TRUE(cell(w->MSFF, 2).startsWith(QStringLiteral("Ok！"))) << cell(w->MSFF, 2).toStdString();
            // The made output has the listed video's width and runs its 2 s, not the 3.5 s span.
            EXPECT_EQ(fixtures::probeWidth(made), 320);
            EXPECT_NEAR(fixtures::probeDuration(made), 2, 0.3);
        }
        // Outputs actually made: none for the tilings, one for each blend series.
        EXPECT_EQ(w->BatchOutputCount, c.madeAfter.isEmpty() ? 0 : 1);
        // No child process may outlive the batch.
        EXPECT_TRUE(procs::runningNames().isEmpty());
    }
}
