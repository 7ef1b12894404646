#pragma once
// The main window of a job-mode-8 batch as the benchmarks set it up: the
// tool staged, the option combos filled like a fresh start, the blend mode
// the form chooses itself ("2-正片叠底"), opacity 60, blend window 3 s to
// 12 s, no thread option, `slotCount` slots. The fit options are the
// caller's to set, and so are the lists.
#include <QSignalBlocker>
#include <QString>

#include <memory>

#include "app/fpub.h"
#include "support/media_fixtures.h"
#include "platform/ui_services.h"
#include "support/window_setup.h"

struct SeriesWindow
{
    // The window's questions are answered for the life of the batch.
    ScopedScriptedUi ui;
    std::unique_ptr<FPub> w;

    SeriesWindow(const QString &work, const QString &out, int slotCount)
    {
        ui.ui.answers = {MsgResult::Cancel};
        w = std::make_unique<FPub>();
        winsetup::stageWindow(*w, work, out);
        w->CmdUpdate->setEnabled(false);
        winsetup::fillPairCombos(*w);
        winsetup::fillIfEmpty(w->CmbMatch, {}, 8);
        winsetup::fillIfEmpty(w->CmbThreaads, {}, slotCount - 1);
        winsetup::fillIfEmpty(w->CmbMixComp, winsetup::numbers(16, 51), 6);
        {
            const QSignalBlocker block(w->CmbMixEffect);
            w->CmbMixEffect->setCurrentIndex(3); // "2-正片叠底", the form's own choice
        }
        w->TMixTouM2->setText(QStringLiteral("60"));
        w->TMixTouM->setText(QStringLiteral("60"));
        w->TStart->setText(QStringLiteral("3"));
        w->TEnd->setText(QStringLiteral("12"));
        w->ThreadsArg.clear();
    }
};

// A main video of width x height and `seconds` with sound at `path`: a
// moving test pattern, so the encodes cost what real footage costs.
inline void makeSeriesMainVideo(const QString &path, int width, int height, double seconds)
{
    fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=s=%1x%2:r=25:d=%3").arg(width).arg(height).arg(seconds),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                         QStringLiteral("aac"), QStringLiteral("-shortest"), path});
}
