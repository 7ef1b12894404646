// Events of the media lists: which list had the focus last, the preview on
// a double click, the clear question on a right click, choosing rows with
// the mouse, and the right click that clears the audio list.
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMouseEvent>

#include "app/fpub.h"
#include "app/media_lists_internal.h"
#include "platform/ui_services.h"

using namespace listsui;

namespace {

// Mouse buttons and modifier keys as the handlers take them: 1 left,
// 2 right, 4 middle; 1 shift, 2 control, 4 alt.
int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0)
           | (m & Qt::AltModifier ? 4 : 0);
}

// Turns the widget events of one list (or of CmdAudio) into the handler
// calls of the window.
class ListEventFilter : public QObject
{
public:
    ListEventFilter(FPub *w, FlexGrid *grid) : QObject(w), m_w(w), m_grid(grid) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool fore = m_grid == m_w->MSFF;
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == m_grid)
                fore ? m_w->MSFF_GotFocus() : m_w->MSFB_GotFocus();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
            if (watched == m_grid->viewport())
                pickRows(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == m_grid->viewport())
                fore ? m_w->MSFF_DblClick() : m_w->MSFB_DblClick();
            break;
        case QEvent::MouseButtonRelease: {
            // The grid itself only sees what its viewport and header pass on.
            if (watched == m_grid)
                break;
            const auto *me = static_cast<QMouseEvent *>(event);
            const int b = buttonCode(me->button());
            const int s = shiftCode(me->modifiers());
            const QPoint p = me->position().toPoint();
            fore ? m_w->MSFF_MouseUp(b, s, p.x(), p.y()) : m_w->MSFB_MouseUp(b, s, p.x(), p.y());
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A left click makes a row current; a shift-click or a drag with the
    // left button held extends the selection to the row under the mouse.
    void pickRows(QMouseEvent *me)
    {
        if (!(me->buttons() & Qt::LeftButton))
            return;
        const int r = m_grid->rowAt(int(me->position().y())) + 1;
        if (r < 1)
            return;
        const bool extend =
            me->type() == QEvent::MouseMove || (me->modifiers() & Qt::ShiftModifier);
        if (extend && m_grid->row() >= 1)
            m_grid->setRowSel(r);
        else
            m_grid->setRow(r);
        m_grid->setColSel(m_grid->cols() - 1);
    }

    FPub *m_w;
    FlexGrid *m_grid;
};

class AudioButtonFilter : public QObject
{
public:
    explicit AudioButtonFilter(FPub *w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *me = static_cast<QMouseEvent *>(event);
            const QPoint p = me->position().toPoint();
            m_w->CmdAudio_MouseUp(buttonCode(me->button()), shiftCode(me->modifiers()), p.x(),
                                  p.y());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    FPub *m_w;
};

void listMouseUp(FPub &w, FlexGrid *grid, int button)
{
    const bool fore = grid == w.MSFF;
    // No question while a run is in progress.
    if (!grid->isEmptyList() && button == 2 && !ownVisible(w.CmdStop)) {
        const MsgResult r = msgBox(fore ? QStringLiteral("清空前景视频列表？")
                                        : QStringLiteral("清空背景视频列表？"),
                                   MsgButtons::OkCancel, MsgIcon::Exclamation, kMsgTitle,
                                   MsgDefault::Second);
        w.MsgAnswer = int(r);
        if (r == MsgResult::Ok)
            grid->clearRows();
    }
    w.ApplyReadinessRule();
    refreshCount(countLabelOf(w, grid), grid);
    if (fore)
        applyTilingStep(w);
}

} // namespace

void FPub::installMediaListEvents()
{
    for (FlexGrid *grid : {MSFF, MSFB}) {
        auto *filter = new ListEventFilter(this, grid);
        grid->installEventFilter(filter);
        grid->viewport()->installEventFilter(filter);
        grid->horizontalHeader()->installEventFilter(filter);
    }
    CmdAudio->installEventFilter(new AudioButtonFilter(this));
}

void FPub::removeMediaListEvents()
{
    // Deleting a filter takes it off every object it watches (and out of
    // children(), hence the copy).
    const QObjectList kids = children();
    for (QObject *o : kids)
        if (dynamic_cast<ListEventFilter *>(o) || dynamic_cast<AudioButtonFilter *>(o))
            delete o;
}

void FPub::MSFF_GotFocus()
{
    ActiveList = 1;
}

void FPub::MSFB_GotFocus()
{
    ActiveList = 0;
}

// A double click previews only when the preview button could be pressed:
// during a batch (its operations off) or another preview (the button held
// off) a preview would make its files in the same work folder and take over
// the progress state of the run under it.
void FPub::MSFF_DblClick()
{
    if (CmdPre->isEnabled())
        CmdPre_Click();
}

void FPub::MSFB_DblClick()
{
    if (CmdPre->isEnabled())
        CmdPre_Click();
}

void FPub::MSFF_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    listMouseUp(*this, MSFF, button);
}

void FPub::MSFB_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    listMouseUp(*this, MSFB, button);
}
