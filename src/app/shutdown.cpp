#include "app/fpub.h"
#include "imaging/picture_library.h"

#include <QFile>

#include "app/resume_lists.h"
#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/ui_services.h"

// Closing the window, and the resume lists a restarted copy reads back.

bool FPub::SaveResumeLists()
{
    const QString temp = folders::tempDir();
    folders::makePath(temp);
    const bool fore = resume::save(MSFF, temp + u'/' + resume::kForeFile);
    const bool back = resume::save(MSFB, temp + u'/' + resume::kBackFile);
    // The rows to resume from are part of the lists: without them the new
    // copy would start over from other rows. So is the restart option,
    // with which the new copy restarts again after its own hour.
    const bool rows = settings::setMany({{QStringLiteral("DoFi"), QString::number(MSFF->row())},
                                         {QStringLiteral("DoBi"), QString::number(MSFB->row())},
                                         {QStringLiteral("DoReboot"),
                                          ChReboot->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}})
                          .ok();
    return fore && back && rows;
}

bool FPub::Form_Unload()
{
    // 1. A restart to continue the batch saves the lists without asking.
    if (RebootMe) {
        // A restart that resumed from older lists would make the wrong
        // pairs; without the lists this copy keeps the window instead.
        if (!SaveResumeLists()) {
            RebootMe = false;
            return false;
        }
    } else {
        MsgAnswer = int(msgBox(QStringLiteral("关闭程序？"), MsgButtons::OkCancel,
                               MsgIcon::Information));
        // 2. Cancel: the window stays and a running batch goes on.
        if (MsgAnswer == int(MsgResult::Cancel))
            return false;
    }

    // A batch running underneath (this handler can run nested in its wait
    // loops) stops at its next look at the flag.
    StopRequested = true;
    ImageWizardShutDown();
    // 3-6. End the tools and workers this program started, and only those;
    // each is waited for until it has ended.
    procs::killEverything();
    hide();

    // 8. A normal close ends the program through the window closing; a
    // restart ends it from the batch.
    return true;
}

void FPub::CmdAbout_Click()
{
    msgBox(QStringLiteral("Tandemix 视频画中画批量制作工具 V1.0，Velmora 出品。") + QStringLiteral("\r\n")
               + QStringLiteral("如果本机本系统在获取视频的尺寸时异常，请尝试将本机本系统的语言改成英文/美语。")
               + QStringLiteral("\r\n") + QStringLiteral("联系我们：请访问 Tandemix 主页留言。"),
           MsgButtons::Ok, MsgIcon::Information);
}
