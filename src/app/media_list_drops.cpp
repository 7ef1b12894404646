// Files and folders dropped on the media lists, and the folder scan.
#include <QFileInfo>

#include "app/fpub.h"
#include "app/media_lists_internal.h"
#include "platform/ui_services.h"
#include "toolrun/folder_scan.h"
#include "toolrun/media_list_rules.h"

using namespace listsui;

namespace listsui {

void dropOnList(FPub &w, FlexGrid *grid, const QStringList &paths)
{
    // A drop during a run would hand the run's disabled controls back to
    // the user, and one during another load would do the same to that
    // load; both are refused.
    if (w.batchRunning() || w.ListLoads > 0) {
        beep();
        return;
    }
    const medialist::List list = listOf(w, grid);
    QLabel *label = countLabelOf(w, grid);
    int total = int(paths.size());
    int done = 0;

    // The job mode sits with the option pages; neither may change while the
    // files load, nor may the operation buttons or the list dropped on.
    LoadGuard guard(w, {w.Frame1, w.SSTab1, w.CmbMatch, grid});
    const QString filter = medialist::dropFilter(list, modeOf(w));
    forgetRefusedFiles(w);

    for (const QString &path : paths) {
        ++done;
        const QFileInfo fi(path);
        if (fi.isDir() || !fi.isFile() || fi.size() <= 0) {
            // A folder; an empty file or a path that cannot be read is tried
            // as one too, and adds nothing. An empty file the list would
            // take is named to the user.
            if (fi.isFile() && medialist::passesExtensionTest(path, filter))
                w.UnreadableFiles << path;
            w.ScannedFolders.clear();
            w.MySubListFolder(path, filter, done, total, label, &w, grid);
        } else if (medialist::passesExtensionTest(path, filter)) {
            addMediaFile(w, grid, path);
        }
        FPub::pumpEvents();
        w.setWindowTitle(medialist::loadCaption(w.tagText(), done, total));
    }

    w.CmdPre_Click();
    showRefusedFiles(w);
    msgBox(QStringLiteral("文件加载完毕！"), MsgButtons::Ok, MsgIcon::Information);
    guard.release();
    w.setWindowTitle(w.tagText());
    w.ApplyReadinessRule();
    w.SetPointerDefault();
    if (list == medialist::List::Fore)
        w.NoUp = true;
}

} // namespace listsui

void FPub::MSFF_OLEDragDrop(const QStringList &paths)
{
    dropOnList(*this, MSFF, paths);
}

void FPub::MSFB_OLEDragDrop(const QStringList &paths)
{
    dropOnList(*this, MSFB, paths);
}

void FPub::MySubListFolder(const QString &m_strFolder, const QString &Filters, int &HasDone,
                           int &Mys, QLabel *LNum, QWidget *Form, FlexGrid *MSF)
{
    // A folder reached again (through a symbolic link back up the tree, or
    // two links to one place) is not listed again: no endless descent.
    if (!medialist::enterFolder(ScannedFolders, m_strFolder))
        return;
    const medialist::FolderEntries entries = medialist::readFolder(m_strFolder);
    if (!entries.opened)
        return;
    ListFolderFiles(m_strFolder, Filters, HasDone, Mys, LNum, Form, MSF);
    if (!ChSub->isChecked())
        return;
    for (const QString &sub : entries.folders)
        MySubListFolder(sub, Filters, HasDone, Mys, LNum, Form, MSF);
}

void FPub::ListFolderFiles(const QString &m_strFolder, const QString &Filters, int &HasDone,
                           int &Mys, QLabel * /*LNum*/, QWidget *Form, FlexGrid *MSF)
{
    const medialist::FolderEntries entries = medialist::readFolder(m_strFolder);
    if (!entries.opened)
        return;
    Mys += int(entries.files.size());
    int k = 0;
    for (const QString &path : entries.files) {
        ++k;
        if (medialist::passesExtensionTest(path, Filters))
            addMediaFile(*this, MSF, path);
        if (StopRequested)
            break;
        pumpEvents();
        if (Form)
            Form->setWindowTitle(medialist::loadCaption(tagOf(Form), HasDone + k, Mys));
    }
    HasDone += k;
}
