#pragma once
// What the tests of whole batches share: a window ready for a pair batch
// with its own work and output folders, and the check of a refused start.
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "app/fpub.h"
#include "platform/ui_services.h"

class PairBatchTest : public ::testing::Test
{
protected:
    // Fresh work and output folders and a window set up by
    // winsetup::preparePairBatch().
    void SetUp() override;
    // The window goes, and every tool it may have left.
    void TearDown() override;

    ScopedScriptedUi sui;
    QString work, out;
    std::unique_ptr<FPub> w;
};

// Exactly one message was shown: `text`, critical, titled "消息".
void expectOneCriticalMessage(const ScriptedUi &ui, const QString &text);
