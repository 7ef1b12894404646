// The tiling loop of job modes 6 and 7: TCouple outputs (or, in list order,
// as many as the list fills), each made by the tiling composer.
#include "app/fpub.h"

#include <algorithm>

#include "composition/tiling.h"
#include "platform/numbers.h"

void FPub::TilingLoop(QDateTime &stageStart, QString &finishText)
{
    TilingUnreadableRows.clear();
    TilingEmptyOutputs = 0;
    BatchForeRow = 1;
    BatchBackRow = 1;
    StopRequested = false;
    stageStart = QDateTime::currentDateTime();
    const qint64 count = tiling::outputCount(num::leadingNumber(TCouple->text()), ChOrder->isChecked(),
                                             MSFF->rows() - 1, TilingCells());
    if (ChOrder->isChecked())
        TCouple->setText(QString::number(count));
    // The subtitle lines are taken one after another across the outputs.
    QStringList subLines = tiling::subtitleLines(TSubs->toPlainText());
    const int subCount = qMax(0, int(subLines.size()) - 1);
    int subCursor = 0;
    for (qint64 k = 1; k <= count; ++k) {
        if (RebootMe) {
            k = std::clamp<qint64>(CurForeRow, 1, count);
            RebootMe = false;
        }
        CurForeRow = int(k);
        setWindowTitle(tagText() + QStringLiteral("  正在拼合中...") + QString::number(k) + u'/' + TCouple->text());
        BuildArrayOutput(QDateTime::currentDateTime(), k, windowTitle(), false, subCursor, subLines, subCount);
        KeepRowFailuresShown();
        pumpEvents();
        if (StopRequested || !ChBat->isChecked() || !batchRunning())
            break;
    }
    finishText = tiling::finishMessage(int(TilingUnreadableRows.size()), TilingEmptyOutputs,
                                       CmbMatch->currentIndex() != 7 || ChPicsToV->isChecked());
}
