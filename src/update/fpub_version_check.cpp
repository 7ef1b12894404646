#include "app/fpub.h"

#include <QFile>

#include "app/back_color.h"
#include "update/download.h"

bool FPub::FetchVersionText(QByteArray &text)
{
    const QString info = WorkDir + QStringLiteral("/Info.txt");
    if (WorkDir.isEmpty()
        || !DownloadUrlToFile(update::fileUrl(QStringLiteral("Tandemix"), QStringLiteral(".txt")),
                              info))
        return false;
    QFile f(info);
    const bool read = f.open(QIODevice::ReadOnly);
    if (read)
        text = f.readAll();
    f.close();
    QFile::remove(info);
    return read;
}

// Start-up asks the update server for the current version text; any
// difference from our own version offers the update and keeps batches from
// starting until it is installed.
void FPub::UpdateCheck()
{
    QByteArray text;
    if (!FetchVersionText(text) || !update::offersUpdate(text, TV->text()))
        return;
    CmdUpdate->setEnabled(true);
    setBackColor(CmdUpdate, QColor(0, 255, 0));
    setWindowTitle(tagText() + QStringLiteral("   发现有更新版本，建议及时更新！"));
    CmdDo->hide();
    CmdStop->show();
    CmdStop->setEnabled(false);
    setBackColor(CmdStop, backColor(CmdDo));
}
