/*
 * Helpers that put an FPub window into the state its tests need: combo lists built from numbered
 * texts and filled with signals blocked, the video tool staged into a work folder, option fields
 * set for a pair batch, media rows formatted as tab-separated text for a FlexGrid, and a poller
 * that fires an action once while a blocking run keeps the event loop turning. preparePairBatch
 * builds on stageWindow and fillPairCombos, so a staging failure stops it before any field
 * changes.
 */
#include "support/window_setup.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>

#include "app/fpub.h"
#include "toolrun/media_probe.h"
#include "toolrun/tool_start.h"

namespace winsetup {

QStringList numbers(int from, int to, const QString &prefix)
{
    // Bounds are inclusive: numbers(12, 200) gives 189 texts from "12" to "200"; from greater than
    // to gives an empty list.
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << prefix + QString::number(i);
    return l;
}

void fillCaptionFonts(FPub &w)
{
    // Unlike fillIfEmpty, this always clears first; findText gives -1 for a missing text, which
    // leaves nothing selected.
    const auto fill = [](QComboBox *c, const QStringList &items, const QString &chosen) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
        c->setCurrentIndex(c->findText(chosen));
    };
    fill(w.CmbFontTop, {QStringLiteral("DejaVu Sans")}, QStringLiteral("DejaVu Sans"));
    fill(w.CmbFontBtm, {QStringLiteral("DejaVu Sans")}, QStringLiteral("DejaVu Sans"));
    fill(w.CmbFontsizeTop, numbers(12, 200), QStringLiteral("28"));
    fill(w.CmbFontsizeBtm, numbers(12, 200), QStringLiteral("16"));
}

void fillIfEmpty(QComboBox *c, const QStringList &items, int index)
{
    const QSignalBlocker block(c);
    // A combo that already has items keeps them and only its selection is set; the blocker keeps
    // that change from running the handler.
    if (c->count() == 0)
        c->addItems(items);
    c->setCurrentIndex(index);
}

void fillPairCombos(FPub &w)
{
    fillIfEmpty(w.CmbMatch, numbers(1, 10), 0);
    fillIfEmpty(w.CmbPos, numbers(0, 9), 5); // bottom-right
    // These items carry the prefix, " 0" to " 10", each with a leading space.
    fillIfEmpty(w.CmbTouM, numbers(0, 10, QStringLiteral(" ")), 0);
    // Index 19 of "1".."50" selects "20"; the same index selects "20" in the two lists after it as
    // well.
    fillIfEmpty(w.CmbBlurs, numbers(1, 50), 19);
    fillIfEmpty(w.CmbKoutu, numbers(1, 100), 19);
    fillIfEmpty(w.CmbMove, numbers(1, 30), 19);
    fillIfEmpty(w.CmbThreaads, numbers(1, 30), 0);
}

bool stageWindow(FPub &w, const QString &work, const QString &out)
{
    bool staged = true;
    for (const QString &image : {QStringLiteral("RorIredi.exe"), QStringLiteral("RorIredi64.exe")})
        staged = stageVideoTool(work, image) && staged;
    w.WorkDir = work;
    w.LOutDir->setText(out);
    return staged;
}

bool preparePairBatch(FPub &w, const QString &work, const QString &out)
{
    if (!stageWindow(w, work, out))
        return false;
    w.CmdUpdate->setEnabled(false);
    fillPairCombos(w);
    fillIfEmpty(w.CmbColorKT,
                {QStringLiteral("自动"), QStringLiteral("绿色"), QStringLiteral("蓝色"), QStringLiteral("红色"),
                 QStringLiteral("黄色"), QStringLiteral("白色"), QStringLiteral("黑色")},
                1);
    fillIfEmpty(w.CmbSpeed,
                {QStringLiteral("不加速"), QStringLiteral("Intel显卡加速"), QStringLiteral("nVND显卡加速")}, 0);
    w.TFSize->setText(QStringLiteral("50"));
    w.TSize2->setText(QStringLiteral("50"));
    w.TPX->setText(QStringLiteral("0"));
    w.TPy->setText(QStringLiteral("0"));
    w.TTouM->setText(QStringLiteral("0"));
    w.ThreadsArg.clear();
    w.CrfArg.clear();
    w.ChBat->setChecked(true);
    return true;
}

QString mediaRow(const QString &path, int width, int height, const QString &duration)
{
    QString folder, name, ext;
    FPub::SplitPath(path, folder, name, ext);
    // Every field, the last one too, ends in a tab: name, extension and folder as SplitPath gives
    // them, then width, height and duration.
    return name + u'\t' + ext + u'\t' + folder + u'\t' + QString::number(width) + u'\t' +
           QString::number(height) + u'\t' + duration + u'\t';
}

void addMediaRow(FlexGrid *g, const QString &path, int width, int height, const QString &duration)
{
    g->addItem(mediaRow(path, width, height, duration));
}

void addProbedRow(FlexGrid *g, const QString &path, const QString &duration)
{
    const MediaProbe probe = probeMedia(path);
    // Only the probed width and height are used; the duration comes from the caller.
    addMediaRow(g, path, probe.width, probe.height, duration);
}

bool actOnceDuring(const std::function<void()> &run, const std::function<bool()> &due,
                   const std::function<void()> &act, int intervalMs)
{
    bool acted = false;
    // The timer fires only while run() processes events and is stopped before returning, so no
    // tick reaches the lambda, which captures locals by reference, after they are gone.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Acted is tested first, so due() is no longer asked once the action has run.
        if (!acted && due()) {
            acted = true;
            act();
        }
    });
    poll.start(intervalMs);
    run();
    poll.stop();
    return acted;
}

} // namespace winsetup
