// What the start of a batch writes into the settings store: the options in
// one replacement of the file (the stop value and the slots' statuses go
// to the running values), and nothing started when that write fails. The
// tool is a stand-in that ends at once; the store's replacements are
// counted through the whole batch.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <memory>

#include "app/fpub.h"
#include "composition/blend_series.h"
#include "imaging/picture_helpers.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/env_override.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/small_disk.h"
#include "support/store_watch.h"
#include "support/window_setup.h"

namespace {

class BatchStartStore : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        fake = std::make_unique<fakes::FakeTool>(fixtures::freshDir(QStringLiteral("fake-start")));
        for (const QString &img : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")}) {
            QFile::remove(work + u'/' + img);
            ASSERT_TRUE(QFile::link(fake->scriptPath(), work + u'/' + img));
        }
        const fixtures::Clip clip = fixtures::sharedClip(QStringLiteral("start-store"), 160, 120, 1,
                                                         QStringLiteral("blue"), QColor(0, 0, 255), 440);
        video = clip.path;
        picture = fixtures::freshDir(QStringLiteral("start-store-pictures")) + QStringLiteral("/p.png");
        ASSERT_TRUE(fixtures::makePicture(picture, 64, 48, Qt::red));
    }
    void TearDown() override
    {
        PairBatchTest::TearDown();
        fake.reset();
    }

    // Job mode 0 with one pair, or job mode 8 with `slotCount` slots, one
    // main video and one picture.
    void ready(int jobMode, int slotCount)
    {
        winsetup::fillIfEmpty(w->CmbMatch, {}, jobMode);
        if (jobMode == 0) {
            winsetup::addMediaRow(w->MSFF, video, 160, 120, QStringLiteral("1"));
            winsetup::addMediaRow(w->MSFB, video, 160, 120, QStringLiteral("1"));
            return;
        }
        winsetup::fillIfEmpty(w->CmbThreaads, {}, slotCount - 1);
        winsetup::fillIfEmpty(w->CmbMixComp, winsetup::numbers(16, 51), 6);
        {
            const QSignalBlocker block(w->CmbMixEffect);
            w->CmbMixEffect->setCurrentIndex(1);
        }
        w->TMixTouM->setText(QStringLiteral("100"));
        w->TStart->setText(QStringLiteral("1"));
        w->TEnd->setText(QStringLiteral("4.5"));
        winsetup::addMediaRow(w->MSFB, video, 160, 120, QStringLiteral("1"));
        winsetup::addMediaRow(w->MSFF, picture, 64, 48, QString());
    }

    std::unique_ptr<fakes::FakeTool> fake;
    QString video, picture;
};

} // namespace

TEST_F(BatchStartStore, TheStartReplacesTheStoreOnce)
{
    // The output folder and 26 options in one write, whose lock, read,
    // flush to the disk and rename run on the window's thread; the stop
    // value and, in job mode 8, the statuses of all 30 slots never reach
    // the settings file.
    struct Case
    {
        int jobMode, slotCount;
    };
    for (const Case c : {Case{0, 1}, Case{8, 30}}) {
        SCOPED_TRACE(c.jobMode);
        ready(c.jobMode, c.slotCount);
        // Values unlike the options, so the first write changes them all.
        settings::set(QStringLiteral("TFSize"), QStringLiteral("1"));
        runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"));
        for (int n = 1; n <= 30; ++n)
            runvalues::set(blendseries::slotStatusKey(n), QStringLiteral("Ok！旧"));
        sui.ui.answers = {MsgResult::Cancel};
        StoreWatch watch(settings::kApp);
        w->CmdDo_Click();
        EXPECT_FALSE(fake->starts().isEmpty());
        EXPECT_EQ(watch.replacements(), 1);
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("0"));
        EXPECT_EQ(settings::get(QStringLiteral("TFSize")), w->TFSize->text());
        EXPECT_EQ(settings::get(QStringLiteral("LOutDir")), w->LOutDir->text());
        for (const QString &key : {QStringLiteral("Abrt"), blendseries::slotStatusKey(1)})
            EXPECT_FALSE(settings::contains(key)) << key.toStdString();
        if (c.jobMode == 8)
            for (int n = 2; n <= 30; ++n)
                EXPECT_FALSE(runvalues::lookup(blendseries::slotStatusKey(n)).found) << n;
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        fake->clearLog();
    }
}

TEST_F(BatchStartStore, AStartThatCannotWriteTheStoreSaysWhyAndStartsNothing)
{
    // A stop value left by an earlier Stop would stop every worker of job
    // mode 8 at its first look: a batch whose start cannot write the store
    // does not start, a resumed one neither, and says why. The window is
    // left ready for the next press.
    enum class Fault { FolderAtLock, ReadOnlyDisk, ValuesFolderTaken };
    struct Case
    {
        const char *what;
        Fault fault;
        int jobMode, slotCount;
        // Pressed by the copy started after the hourly restart.
        bool resumed;
    };
    const Case cases[] = {
        {"job mode 0, a folder in the lock's place", Fault::FolderAtLock, 0, 1, false},
        {"job mode 0 resumed, a folder in the lock's place", Fault::FolderAtLock, 0, 1, true},
        {"job mode 8, a folder in the lock's place", Fault::FolderAtLock, 8, 2, false},
        {"job mode 8, a read-only disk", Fault::ReadOnlyDisk, 8, 2, false},
        {"job mode 8, every place of the running values taken", Fault::ValuesFolderTaken, 8, 2, false},
        {"job mode 0 resumed, every place of the running values taken", Fault::ValuesFolderTaken, 0, 1, true},
    };
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SmallDisk> disk;
        QTemporaryDir runtime;
        std::unique_ptr<EnvOverride> runtimeHere;
        if (c.fault == Fault::ReadOnlyDisk) {
            const QString dir = fixtures::freshDir(QStringLiteral("start-store-disk%1").arg(n++));
            disk = std::make_unique<SmallDisk>(dir, 256 * 1024);
            if (!disk->mounted()) {
                std::printf("skipped (%s): no right to mount a small disk\n", c.what);
                continue;
            }
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
        }
        ready(c.jobMode, c.slotCount);
        w->MSFF->setTextMatrix(1, 6, QStringLiteral("earlier"));
        ASSERT_TRUE(runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1")).ok());
        // An option unlike the window's, so that the start has to write.
        ASSERT_TRUE(settings::set(QStringLiteral("TFSize"), QStringLiteral("1")).ok());
        const QString lock = settings::filePath() + QStringLiteral(".lock");
        if (c.fault == Fault::FolderAtLock) {
            QFile::remove(lock);
            ASSERT_TRUE(QDir().mkpath(lock));
        } else if (c.fault == Fault::ReadOnlyDisk) {
            ASSERT_TRUE(disk->makeReadOnly());
        } else {
            // Files where the running values' folder and all its spare
            // names would be.
            runtimeHere = std::make_unique<EnvOverride>("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            const QString first = runvalues::folderPath();
            for (int k = 0; k < 8; ++k)
                ASSERT_TRUE(pics::writeBytes(first + (k ? QStringLiteral("-%1").arg(k) : QString()), "taken"));
        }
        const bool values = c.fault == Fault::ValuesFolderTaken;
        const settings::WriteResult expected = values ? runvalues::set(QStringLiteral("Abrt"), QStringLiteral("0"))
                                                      : settings::set(QStringLiteral("TFSize"), QStringLiteral("unlike"));
        ASSERT_FALSE(expected.ok());
        const QString where = values ? runvalues::folderPath() : settings::filePath();
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel};
        w->RebootMe = c.resumed;
        w->CmdDo_Click();
        EXPECT_FALSE(w->RebootMe);
        expectOneCriticalMessage(sui.ui, QStringLiteral("无法写入设置文件，批处理未开始！\n") + where +
                                             QStringLiteral("\n原因：") + settings::causeText(expected));
        EXPECT_TRUE(fake->starts().isEmpty());
        runtimeHere.reset();
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("1"));
        // Nothing of the batch began: the window is as it was.
        EXPECT_EQ(w->MSFF->textMatrix(1, 6), QStringLiteral("earlier"));
        EXPECT_TRUE(w->CmdDo->isEnabled());
        EXPECT_FALSE(w->CmdStop->isVisible());
        EXPECT_TRUE(w->SSTab1->isEnabled());
        EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

        // Once the store can be written, the button runs the batch.
        QDir(lock).removeRecursively();
        disk.reset();
        qputenv("XDG_CONFIG_HOME", home);
        sui.ui.clear();
        sui.ui.answers = {MsgResult::Cancel};
        w->CmdDo_Click();
        EXPECT_FALSE(fake->starts().isEmpty());
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("0"));
        EXPECT_TRUE(w->CmdDo->isEnabled());
        fake->clearLog();
        w->MSFF->clearRows();
        w->MSFB->clearRows();
    }
}
