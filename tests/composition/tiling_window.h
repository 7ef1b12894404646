#pragma once
// A main window ready for a batch of job modes 6 and 7: its own work and
// output folders, the tiling combos filled, outputs named "mix", and
// helpers for the lists and the clips the tests make.
#include <QColor>
#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"
#include "support/window_setup.h"

class TilingWindow : public PairBatchTest
{
protected:
    void SetUp() override
    {
        PairBatchTest::SetUp();
        winsetup::fillIfEmpty(w->CmbRows, winsetup::numbers(1, 16), 0);
        winsetup::fillIfEmpty(w->CmbCols, winsetup::numbers(1, 16), 0);
        w->TCoupleName->setText(QStringLiteral("mix"));
        w->TCouple->setText(QStringLiteral("1"));
        w->show();
    }

    static QString u8(const char *s) { return QString::fromUtf8(s); }

    // Sets a combo's selection without its handler.
    static void pick(QComboBox *c, int index)
    {
        const QSignalBlocker block(c);
        c->setCurrentIndex(index);
    }
    void mode(int jobMode) { pick(w->CmbMatch, jobMode); }
    void tiles(int rows, int cols)
    {
        pick(w->CmbRows, rows - 1);
        pick(w->CmbCols, cols - 1);
    }
    // A fixed output size typed into the size box, as a user sets it.
    void outputSize(const QString &size)
    {
        pick(w->CmbSize, 0);
        FPub::SetComboText(w->CmbOutSize, size);
        w->CmbOutSize_Validate();
    }
    void add(const QString &path, int width, int height, double seconds)
    {
        winsetup::addMediaRow(w->MSFF, path, width, height, QString::number(seconds));
    }
    QString output(int k, const QString &ext) const
    {
        return out + QStringLiteral("/mix(") + QStringLiteral("%1").arg(k, 5, 10, QLatin1Char('0')) +
               QStringLiteral(").") + ext;
    }
};
