#pragma once
// A main window made ready as start-up leaves it for the option rules: the
// number combos filled, the tabs switched as at start, batch ticked. The
// fills are made without running any handler, as start-up fills them.
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "app/utf8_text.h"
#include "app/fpub.h"
#include "platform/ui_services.h"

namespace optiontest {

inline void fillNumbers(QComboBox *c, int from, int to)
{
    const QSignalBlocker block(c);
    for (int i = from; i <= to; ++i)
        c->addItem(QString::number(i));
    c->setCurrentIndex(-1);
}

inline void addRows(FlexGrid *g, int n)
{
    for (int i = 0; i < n; ++i)
        g->addItem(QStringLiteral("clip%1\tmp4\t/media/\t320\t240\t2\t").arg(i));
}

class OptionsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<FPub>();
        fillNumbers(w->CmbKoutu, 1, 100);
        fillNumbers(w->CmbBlurs, 1, 50);
        fillNumbers(w->CmbRows, 1, 16);
        fillNumbers(w->CmbCols, 1, 16);
        fillNumbers(w->CmbMove, 1, 30);
        fillNumbers(w->CmbComp, 0, 50);
        {
            const QSignalBlocker block(w->CmbThreads);
            for (int i = 2; i <= 8; ++i)
                w->CmbThreads->addItem(u8("CPU线程数") + QString::number(i));
            w->CmbThreads->setCurrentIndex(-1);
        }
        for (int t = 1; t <= 7; ++t)
            w->SSTab1->setTabOn(t, false);
        w->SSTab1->setTabOn(5, true);
        w->SSTab1->setTabOn(8, true);
        w->ChBat->setEnabled(true);
        w->ChBat->setChecked(true);
        ui().clear();
    }

    void setMode(int mode) { w->CmbMatch->setCurrentIndex(mode); }
    ScriptedUi &ui() { return scripted.ui; }
    QList<int> tabsOn() const
    {
        QList<int> on;
        for (int t = 0; t < w->SSTab1->count(); ++t)
            if (w->SSTab1->tabOn(t))
                on << t;
        return on;
    }

    ScopedScriptedUi scripted;
    std::unique_ptr<FPub> w;
};

} // namespace optiontest
