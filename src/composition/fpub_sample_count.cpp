#include "app/fpub.h"

#include "composition/sample_count.h"
#include "platform/numbers.h"
#include "platform/ui_services.h"

bool FPub::CheckSampleCount(int)
{
    if (ChSame->isChecked() || !isVisible() || NoUp)
        return true;
    const qint64 wanted = qint64(num::leadingNumber(TCouple->text()));
    const qint64 files = MSFF->rows() - 1;
    const qint64 perOutput = qint64(num::leadingNumber(CmbRows->currentText())) *
                             qint64(num::leadingNumber(CmbCols->currentText()));
    if (enoughDistinctSamples(wanted, files, perOutput))
        return true;
    msgBox(QStringLiteral("文件列表过少，无法生成足够多的不可复用的样本！\r\n"
                          "建议勾选【可复用】选项，或者减少生成数，或者增加列表文件数！"),
           MsgButtons::Ok, MsgIcon::Critical);
    ChSame->setChecked(true);
    return false;
}

void FPub::CmdPre_MouseDown()
{
    NoUp = false;
}
