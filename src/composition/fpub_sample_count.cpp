#include "app/fpub.h"

#include "composition/sample_count.h"
#include "composition/tiling.h"
#include "platform/numbers.h"
#include "platform/ui_services.h"

int FPub::TilingCells() const
{
    return int(num::leadingNumber(CmbRows->currentText())) * int(num::leadingNumber(CmbCols->currentText()));
}

bool FPub::TilingListTooShortInOrder() const
{
    return ChOrder->isChecked() && MSFF->rows() - 1 < TilingCells();
}

bool FPub::CheckSampleCount(int)
{
    // Rows taken in list order are never taken twice in one output, and
    // there are as many outputs as the list fills: nothing to count.
    if (ChSame->isChecked() || !isVisible() || NoUp || ChOrder->isChecked())
        return true;
    const qint64 wanted = qint64(num::leadingNumber(TCouple->text()));
    const qint64 files = MSFF->rows() - 1;
    if (enoughDistinctSamples(wanted, files, TilingCells()))
        return true;
    msgBox(QStringLiteral("文件列表过少，无法生成足够多的不可复用的样本！\r\n"
                          "建议勾选【可复用】选项，或者减少生成数，或者增加列表文件数！"),
           MsgButtons::Ok, MsgIcon::Critical);
    ChSame->setChecked(true);
    return false;
}

bool FPub::TilingSourcesSuffice()
{
    // A list that cannot fill one output in list order would give a batch
    // of no output at all, closed as if it had gone well.
    if (TilingListTooShortInOrder()) {
        msgBox(tiling::tooFewInOrderText(MSFF->rows() - 1, TilingCells(), !ChConcat->isChecked()),
               MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    // Files just added leave NoUp set, which only keeps the preview that
    // adding presses quiet: a batch is checked all the same, or a random
    // choice without reuse would find too few files and make nothing.
    const bool noUp = NoUp;
    NoUp = false;
    const bool enough = CheckSampleCount(CmbMatch->currentIndex() - 6);
    NoUp = noUp;
    return enough;
}

void FPub::CmdPre_MouseDown()
{
    NoUp = false;
}
