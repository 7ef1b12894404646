#include "app/fpub.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "toolrun/system_utils.h"
#include "update/download.h"
#include "update/fpub_download_window.h"
#include "update/package_facts.h"
#include "update/package_install.h"

void FPub::EndNow()
{
    ProgramEnding = true;
    if (EndProgram) {
        EndProgram();
        return;
    }
    // Nothing of ours may outlive the program.
    procs::killEverything();
    ::_exit(0);
}

void FPub::CmdUpdate_Click()
{
    // The download window is the only window while the package comes.
    hide();
    const QString caption = windowTitle();
    setWindowTitle(tagText());
    const bool underProgramFiles =
        update::installedUnderProgramFiles(ProgramDir, ProgramFilesDir, IsWin7OrLater);
    const QString package = update::packagePath(ProgramDir, WorkDir, underProgramFiles);
    // Whatever went wrong, the package goes and the window comes back as it
    // was before the press.
    const auto failed = [&] {
        QFile::remove(package);
        QFile::remove(VicsDL::partialName(package));
        msgBox(update::failureMessage(), MsgButtons::Ok, MsgIcon::Exclamation);
        setWindowTitle(caption);
        show();
    };
    QFile::remove(package);
    // Only the package published with the current version text is taken:
    // its hash and size come with that text.
    QByteArray versionText;
    std::optional<update::PackageFacts> facts;
    if (FetchVersionText(versionText))
        facts = update::packageFacts(versionText);
    if (!facts) {
        failed();
        return;
    }
    const bool arrived = DownloadWithProgress(
        *this, update::fileUrl(QStringLiteral("Tandemix"), QStringLiteral(".rar")), package,
        facts->size);
    // The user's cancel has ended the program.
    if (ProgramEnding)
        return;
    if (!arrived || !update::fileMatches(package, *facts)) {
        failed();
        return;
    }
    // The file manager shows the package (and the program folder when
    // the package had to go elsewhere).
    UiServices::get().shellOpen(QFileInfo(package).absolutePath());
    if (update::installedUnderProgramFiles(ProgramDir, ProgramFilesDir, IsWin7OrLater))
        UiServices::get().shellOpen(ProgramDir);
    DelaySeconds(UpdatePauseSeconds);
    msgBox(update::completionMessage(underProgramFiles), MsgButtons::Ok, MsgIcon::Information);
    // The user may have taken the package away meanwhile.
    if (!QFileInfo::exists(package)) {
        show();
        return;
    }
    // The files are unpacked beside the program and swapped in by renames;
    // until the new program runs, every step can be taken back.
    update::PackageInstall install(ProgramDir, ProgramFile);
    bool done = install.unpack(package) && install.swap();
    if (done) {
        const QString program = ProgramDir + u'/' + ProgramFile;
        const QStringList args{QStringLiteral("reboot")};
        if (RestartInstance)
            RestartInstance(program, args, ProgramDir);
        else
            done = procs::startDetachedClean(program, args, ProgramDir);
    }
    if (!done) {
        install.rollback();
        failed();
        return;
    }
    install.commit();
    EndNow();
}
