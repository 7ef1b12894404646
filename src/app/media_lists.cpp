// The two media lists: the add dialogs, the audio list, deleting rows, and
// the steps every way of filling a list shares.
#include <QFileInfo>
#include <QSignalBlocker>

#include "app/fpub.h"
#include "app/media_lists_internal.h"
#include "app/options_common.h"
#include "app/media_probe_adapter.h"
#include "platform/numbers.h"
#include "platform/ui_services.h"
#include "toolrun/media_list_rules.h"

using medialist::List;

namespace listsui {

medialist::Mode modeOf(const FPub &w)
{
    medialist::Mode m;
    m.jobMode = opt::jobMode(w);
    m.picBack = w.ChPicBack && w.ChPicBack->isChecked();
    m.backPic = w.ChBackPic && w.ChBackPic->isChecked();
    return m;
}

List listOf(const FPub &w, const FlexGrid *grid)
{
    return grid == w.MSFF ? List::Fore : List::Back;
}

QLabel *countLabelOf(const FPub &w, const FlexGrid *grid)
{
    return grid == w.MSFF ? w.LFor : w.LBack;
}

static int fileCount(const FlexGrid *grid)
{
    return grid->rows() - 1;
}

void applyTilingStep(FPub &w)
{
    if (!medialist::isTilingMode(modeOf(w).jobMode))
        return;
    const bool ready = medialist::tilingReady(fileCount(w.MSFF));
    w.CmdDo->setEnabled(ready);
    w.CmdPre->setEnabled(ready);
    w.CmdAddBack->setEnabled(false);
}

void applyGroupCount(FPub &w)
{
    if (w.ChOrder->isChecked() && !w.MSFF->isEmptyList())
        w.UpdateGroupCount();
}

void refreshCount(QLabel *label, const FlexGrid *grid)
{
    if (label)
        label->setText(tagOf(label) + QString::number(fileCount(grid)));
}

void showLastRow(FlexGrid *grid)
{
    const int r = grid->rows() - 1;
    grid->setRow(r);
    grid->setColSel(grid->cols() - 1);
    if (r - 10 >= 1)
        grid->setTopRow(r - 10);
}

void showFirstRow(FlexGrid *grid)
{
    if (grid->isEmptyList())
        return;
    grid->setTopRow(1);
    grid->setRow(1);
    grid->setColSel(grid->cols() - 1);
}

AddResult addMediaFile(FPub &w, FlexGrid *grid, const QString &path)
{
    // A quote, tab or line break would split the path in the tool's command
    // texts and in the saved lists; such a file is named to the user.
    if (!medialist::isUsablePath(path)) {
        w.RefusedFiles << path;
        return AddResult::Refused;
    }
    QString folder, name, ext;
    FPub::SplitPath(path, folder, name, ext);
    // The row's readers put the path together again as folder, name, "."
    // and extension, which a name without an extension would not survive.
    if (ext.isEmpty() || !QFileInfo(path).isFile())
        return AddResult::Unusable;

    const List list = listOf(w, grid);
    const medialist::Mode m = modeOf(w);
    // The file as it is now, before it is read: a failure later can tell
    // whether it was changed after it was listed.
    const failreason::FileIdentity identity = failreason::identityOf(path);
    const mediaprobe::MediaFacts facts = mediaprobe::probeMediaFile(path);

    // Every value comes from this probe: nothing of the previous file stays.
    w.CurFilePath = path;
    w.CurFileName = name;
    w.CurFileFolder = folder;
    w.CurFileExt = ext;
    w.CurFileWidth = facts.width;
    w.CurFileHeight = facts.height;
    w.CurFileDuration = 0;
    switch (medialist::durationRule(list, m)) {
    case medialist::DurationRule::NotProbed:
        break;
    case medialist::DurationRule::SkipWithout:
        w.CurFileDuration = facts.duration;
        if (w.CurFileDuration == 0) {
            w.UnreadableFiles << path;
            return AddResult::NoDuration;
        }
        break;
    case medialist::DurationRule::PictureWithout:
        w.CurFileDuration = facts.duration;
        break;
    }
    // Neither a picture nor a video (damaged, or sound only): no pair or
    // picture could be made of it.
    if (w.CurFileWidth <= 0 || w.CurFileHeight <= 0) {
        w.UnreadableFiles << path;
        return AddResult::Unusable;
    }
    std::optional<double> duration;
    if (!medialist::rowWithoutDuration(list, m))
        duration = w.CurFileDuration;
    grid->addItem(medialist::rowText(name, ext, folder, w.CurFileWidth, w.CurFileHeight, duration));
    grid->setRowIdentity(grid->rows() - 1, identity);
    showLastRow(grid);
    refreshCount(countLabelOf(w, grid), grid);
    return AddResult::Added;
}

void showRefusedFiles(FPub &w)
{
    if (w.RefusedFiles.isEmpty() && w.UnreadableFiles.isEmpty())
        return;
    const QString text = medialist::leftOutMessage(w.RefusedFiles, w.UnreadableFiles);
    forgetRefusedFiles(w);
    msgBox(text, MsgButtons::Ok, MsgIcon::Critical);
}

void forgetRefusedFiles(FPub &w)
{
    w.RefusedFiles.clear();
    w.UnreadableFiles.clear();
}

LoadGuard::LoadGuard(FPub &w, const QList<QWidget *> &widgets) : m_w(&w)
{
    ++w.ListLoads;
    for (QWidget *x : widgets) {
        if (!x)
            continue;
        m_saved.append({QPointer<QWidget>(x), ownEnabled(x)});
        x->setEnabled(false);
    }
}

void LoadGuard::release()
{
    if (m_released)
        return;
    m_released = true;
    // Given back in reverse, so a widget listed twice ends as it began.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it)
        if (it->first)
            it->first->setEnabled(it->second);
    --m_w->ListLoads;
}

} // namespace listsui

using namespace listsui;

namespace {

// The foreground and background adds differ only in their list, their
// button and their closing steps.
void addFromDialog(FPub &w, List list)
{
    FlexGrid *grid = list == List::Fore ? w.MSFF : w.MSFB;
    QPushButton *button = list == List::Fore ? w.CmdAddFor : w.CmdAddBack;
    const medialist::Mode m = modeOf(w);
    const medialist::DialogSetup d = medialist::addDialog(list, m);
    if (list == List::Fore)
        w.NoUp = m.jobMode == 7 && w.ChPicsToV->isChecked();

    const QStringList files = UiServices::get().openFiles(d.title, d.filter, QString());
    w.StopRequested = false;
    grid->setEnabled(false);
    forgetRefusedFiles(w);

    if (files.isEmpty()) {
        beep();
    } else if (files.size() == 1) {
        if (addMediaFile(w, grid, files.front()) == AddResult::Added) {
            w.CmdPre_Click();
            grid->setEnabled(true);
        }
        showRefusedFiles(w);
    } else {
        // While the files load, the list, its add button, the operation
        // frame and the option pages (with the job mode) stay out of reach:
        // a job-mode change would empty the list under the running load.
        LoadGuard guard(w, {button, w.Frame1, w.SSTab1, w.CmbMatch});
        const int total = int(files.size());
        int done = 0;
        for (const QString &path : files) {
            ++done;
            addMediaFile(w, grid, path);
            FPub::pumpEvents();
            w.setWindowTitle(medialist::loadCaption(w.tagText(), done, total));
            if (w.StopRequested)
                break;
        }
        w.StopRequested = false;
        w.CmdPre_Click();
        showRefusedFiles(w);
        msgBox(medialist::addDoneMessage(list, m.jobMode), MsgButtons::Ok, MsgIcon::Information);
        grid->setEnabled(true);
        guard.release();
        w.setWindowTitle(w.tagText());
    }

    // Closing steps, on every path.
    w.ApplyReadinessRule();
    grid->setEnabled(true);
    showFirstRow(grid);
    w.SetPointerDefault();
    if (list == List::Fore) {
        applyTilingStep(w);
        applyGroupCount(w);
        w.NoUp = true;
    }
}

// Appends an audio item without the combo choosing it by itself; the
// handler selects the first item at its end.
void appendAudioItem(QComboBox *combo, const QString &path, double seconds)
{
    const int index = combo->currentIndex();
    const QSignalBlocker block(combo);
    combo->addItem(path + QStringLiteral("\r\n") + num::doubleText(seconds));
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

} // namespace

void FPub::CmdAddFor_Click()
{
    addFromDialog(*this, List::Fore);
}

void FPub::CmdAddBack_Click()
{
    addFromDialog(*this, List::Back);
}

void FPub::CmdAudio_Click()
{
    const medialist::DialogSetup d = medialist::audioDialog();
    const QStringList files = UiServices::get().openFiles(d.title, d.filter, QString());
    StopRequested = false;
    forgetRefusedFiles(*this);
    if (files.isEmpty()) {
        beep();
    } else if (files.size() == 1) {
        if (medialist::isUsablePath(files.front())) {
            CurFilePath = files.front();
            CurFileDuration = mediaprobe::probeMediaFile(CurFilePath).duration;
            appendAudioItem(CmbAudioList, CurFilePath, CurFileDuration);
        } else {
            RefusedFiles << files.front();
        }
        showRefusedFiles(*this);
    } else {
        LoadGuard guard(*this, {CmdAudio});
        for (const QString &path : files) {
            if (!medialist::isUsablePath(path)) {
                RefusedFiles << path;
                continue;
            }
            CurFilePath = path;
            CurFileDuration = mediaprobe::probeMediaFile(path).duration;
            appendAudioItem(CmbAudioList, path, CurFileDuration);
            pumpEvents();
            if (StopRequested)
                break;
        }
        guard.release();
        showRefusedFiles(*this);
        msgBox(QStringLiteral("背景音频文件添加完毕！"), MsgButtons::Ok, MsgIcon::Information);
    }
    if (CmbAudioList->count() > 0)
        CmbAudioList->setCurrentIndex(0);
}

void FPub::CmdAudio_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    if (button != 2 || CmbAudioList->count() < 1)
        return;
    const MsgResult r = msgBox(QStringLiteral("清空背景音频文件列表？"), MsgButtons::YesNo,
                               MsgIcon::Exclamation);
    MsgAnswer = int(r);
    if (r == MsgResult::Yes) {
        const QSignalBlocker block(CmbAudioList);
        CmbAudioList->clear();
    }
}

void FPub::CmdDel_Click()
{
    FlexGrid *grid = ActiveList != 0 ? MSFF : MSFB;
    const int first = qMax(1, qMin(grid->row(), grid->rowSel()));
    const int last = qMin(grid->rows() - 1, qMax(grid->row(), grid->rowSel()));
    if (first <= last) {
        if (first == 1 && last == grid->rows() - 1) {
            grid->clearRows();
        } else {
            for (int r = last; r >= first; --r)
                grid->removeItem(r);
        }
    }
    if (first < grid->rows()) {
        grid->setRow(first);
        grid->setColSel(grid->cols() - 1);
        grid->setTopRow(first);
    }
    refreshCount(countLabelOf(*this, grid), grid);
    ApplyReadinessRule();
    applyTilingStep(*this);
    applyGroupCount(*this);
}
