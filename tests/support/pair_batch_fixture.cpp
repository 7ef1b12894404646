/*
 * Each pair-batch test gets fresh work and out folders and a prepared window, then the window is
 * freed and every registered process ended; a helper checks that exactly one critical message was
 * shown.
 */
#include "support/pair_batch_fixture.h"

#include "platform/process_registry.h"
#include "support/media_fixtures.h"
#include "support/window_setup.h"

void PairBatchTest::SetUp()
{
    work = fixtures::freshDir(QStringLiteral("work"));
    out = fixtures::freshDir(QStringLiteral("out"));
    w = std::make_unique<FPub>();
    ASSERT_TRUE(winsetup::preparePairBatch(*w, work, out));
}

void PairBatchTest::TearDown()
{
    w.reset();
    procs::killEverything();
}

void expectOneCriticalMessage(const ScriptedUi &ui, const QString &text)
{
    // ASSERT ends the check on a wrong count, so messages[0] is never read from an empty list.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, text);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("消息"));
}
