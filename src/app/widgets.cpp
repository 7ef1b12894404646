/*
 * Implements the small widgets the window code is built on, plus helpers that keep a text tag in a
 * QObject property and read a widget's own enabled and visible flags. FlexGrid puts 1-based data
 * rows, with header row 0, onto QTableWidget's 0-based rows. Qt selection is off, and FlexGrid
 * paints its own highlight block with item brushes. setRow, setRowSel, setColSel, removeItem and
 * setTextMatrix share m_row, m_rowSel and the lit block m_litLo..m_litHi with applySelection,
 * which repaints only the rows whose state changes. TabControl, PanelStatusBar and UpDown wrap Qt
 * widgets to give fixed tab behaviour, 1-based panels and a clamped stepping value.
 */
#include "app/widgets.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

QString tagOf(const QObject *o)
{
    // A null object, or one never tagged, gives an empty string.
    return o ? o->property("tag").toString() : QString();
}

void setTag(QObject *o, const QString &tag)
{
    if (o)
        o->setProperty("tag", tag);
}

bool ownEnabled(const QWidget *w)
{
    // WA_ForceDisabled is set only by disabling the widget itself, so a control that is greyed out
    // only because its parent is disabled still counts as enabled.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

bool ownVisible(const QWidget *w)
{
    // isHidden looks at the widget's own flag; isVisible would also be false under a hidden
    // parent.
    return w && !w->isHidden();
}

void disconnectControls(QObject *window)
{
    // findChildren searches recursively, so nested controls are included. Only connections whose
    // receiver is the window are cut.
    for (QObject *o : window->findChildren<QObject *>())
        QObject::disconnect(o, nullptr, window, nullptr);
}

// ---------------------------------------------------------------- FlexGrid

FlexGrid::FlexGrid(int cols, QWidget *parent) : QTableWidget(0, cols, parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's selection and editing are off because paintRow draws the highlight. The 22-pixel
    // default row height also sets the page size in keyPressEvent.
    setSelectionMode(QAbstractItemView::NoSelection);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setHighlightSections(false);
    setAcceptDrops(true);
    // Drops are enabled on the viewport as well, since an item view receives drag events there.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // Every column gets a header item, so setTextMatrix(0, c) can write through it without a null
    // check.
    for (int c = 0; c < cols; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem());
}

QString FlexGrid::textMatrix(int row, int col) const
{
    if (col < 0 || col >= columnCount())
        return {};
    if (row == 0) {
        const QTableWidgetItem *h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    // Grid row n is table row n-1; e.g. textMatrix(3, 1) reads item(2, 1). A missing cell reads as
    // empty.
    const QTableWidgetItem *it = item(row - 1, col);
    return it ? it->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    // Row may equal rowCount() (the last data row) but nothing beyond it, so writes never grow the
    // grid.
    if (col < 0 || col >= columnCount() || row < 0 || row > rowCount())
        return;
    if (row == 0) {
        horizontalHeaderItem(col)->setText(text);
        return;
    }
    QTableWidgetItem *it = item(row - 1, col);
    if (!it) {
        it = new QTableWidgetItem(text);
        setItem(row - 1, col, it);
        // A newly created cell inside the lit block is coloured now, because applySelection
        // revisits only rows that enter or leave the block. The >= 1 test excludes both "none" (0)
        // and "unknown" (-1).
        if (m_litLo >= 1 && row >= m_litLo && row <= m_litHi) {
            it->setBackground(palette().highlight());
            it->setForeground(palette().highlightedText());
        }
    } else if (it->text() != text) {
        it->setText(text);
    }
}

void FlexGrid::addItem(const QString &tabText)
{
    // Extra fields beyond the column count are dropped and missing ones become empty cells; e.g.
    // "a\tb" in a 3-column grid gives a, b, "".
    const QStringList cells = tabText.split(u'\t');
    const int r = rowCount();
    insertRow(r);
    for (int c = 0; c < columnCount(); ++c)
        setItem(r, c, new QTableWidgetItem(c < cells.size() ? cells[c] : QString()));
}

namespace {
// Where a row keeps its file's identity: the first cell, under a role of
// its own.
constexpr int kIdentityRole = Qt::UserRole + 1;
} // namespace

void FlexGrid::setRowIdentity(int row, const failreason::FileIdentity &id)
{
    if (row < 1 || row > rowCount())
        return;
    QTableWidgetItem *it = item(row - 1, 0);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row - 1, 0, it);
    }
    // The identity is a two-element list (size, mtimeNs) on column 0. An unknown identity clears
    // the role.
    it->setData(kIdentityRole, id.known() ? QVariant(QVariantList{id.size, id.mtimeNs}) : QVariant());
}

failreason::FileIdentity FlexGrid::rowIdentity(int row) const
{
    if (row < 1 || row > rowCount())
        return {};
    const QTableWidgetItem *it = item(row - 1, 0);
    const QVariantList v = it ? it->data(kIdentityRole).toList() : QVariantList();
    // No item, a cleared role or any other shape gives the default identity.
    if (v.size() != 2)
        return {};
    failreason::FileIdentity id;
    id.size = v[0].toLongLong();
    id.mtimeNs = v[1].toLongLong();
    return id;
}

void FlexGrid::removeItem(int row)
{
    if (row < 1 || row > rowCount())
        return;
    // The current row and the selection end are clamped to the new last row, which is 0 once the
    // grid is empty.
    removeRow(row - 1);
    if (m_row >= rows())
        m_row = rows() - 1;
    if (m_rowSel >= rows())
        m_rowSel = rows() - 1;
    // The rows below moved up with their colours.
    m_litLo = m_litHi = -1;
    // Because the lit range was set to -1, this pass repaints every remaining row.
    applySelection();
}

void FlexGrid::clearRows()
{
    setRowCount(0);
    m_row = m_rowSel = 0;
    // Unlike removeItem, this marks the lit block as none (0, 0), since no rows are left to
    // repaint.
    m_litLo = m_litHi = 0;
}

int FlexGrid::row() const
{
    return m_row;
}

void FlexGrid::setRow(int row)
{
    // Accepts 0 .. rows()-1, where 0 means no current row. The selection end moves too, so the
    // block collapses to this one row.
    if (row < 0 || row >= rows())
        return;
    m_row = row;
    m_rowSel = row;
    applySelection();
}

int FlexGrid::rowSel() const
{
    return m_rowSel;
}

void FlexGrid::setRowSel(int row)
{
    if (row < 0 || row >= rows())
        return;
    m_rowSel = row;
    applySelection();
}

void FlexGrid::setColSel(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    m_colSel = col;
    applySelection();
}

int FlexGrid::topRow() const
{
    const int r = rowAt(0);
    // rowAt(0) is the table row at the top of the viewport, and +1 converts it to grid numbering.
    // -1 (nothing there) gives 1 if rows exist, otherwise 0.
    return r < 0 ? (rowCount() ? 1 : 0) : r + 1;
}

bool FlexGrid::setTopRow(int row)
{
    if (row < 1 || row > rowCount())
        return false;
    verticalScrollBar()->setValue(row - 1);
    scrollToItem(item(row - 1, 0), QAbstractItemView::PositionAtTop);
    return true;
}

QString FlexGrid::rowPath(int row) const
{
    // Columns are taken as 2 = folder, 0 = name, 1 = extension, e.g. "/v/" + "clip" + "." + "mp4".
    // No separator is added after the folder.
    return textMatrix(row, 2) + textMatrix(row, 0) + u'.' + textMatrix(row, 1);
}

QStringList FlexGrid::rowCells(int row) const
{
    QStringList cells;
    for (int c = 0; c < cols(); ++c)
        cells << textMatrix(row, c);
    return cells;
}

void FlexGrid::showRow(int row, int above)
{
    // Only data rows pass: row 0 and rows() are rejected.
    if (row < 1 || row >= rows())
        return;
    setRow(row);
    setColSel(cols() - 1);
    // E.g. row 10 with above 3 puts row 7 on top. Row 2 with above 3 asks for -1, which fails, so
    // the list shows from row 1.
    if (!setTopRow(row - above))
        setTopRow(1);
}

void FlexGrid::setColWidthPx(int col, int px)
{
    setColumnWidth(col, px);
}

void FlexGrid::paintRow(int row, bool on)
{
    // Turning a row off restores default brushes, which means the style's colours. Cells that do
    // not exist yet are skipped; setTextMatrix colours them when they are created.
    const QBrush back = on ? palette().highlight() : QBrush();
    const QBrush fore = on ? palette().highlightedText() : QBrush();
    for (int c = 0; c < columnCount(); ++c) {
        if (QTableWidgetItem *it = item(row - 1, c)) {
            if (it->background() != back)
                it->setBackground(back);
            if (it->foreground() != fore)
                it->setForeground(fore);
        }
    }
}

void FlexGrid::applySelection()
{
    // The highlighted block runs from the current row to the selection end.
    // Only rows that enter or leave it are repainted: adding a row to a
    // long list must not cost a pass over every row.
    int lo = qMin(m_row, m_rowSel), hi = qMax(m_row, m_rowSel);
    // E.g. m_row 5 and m_rowSel 2 light rows 2..5. With m_row 0 and m_rowSel 4 the lower end is 0,
    // so nothing is lit.
    if (lo < 1)
        lo = hi = 0;
    // Requiring a >= 1 makes both the empty block (0, 0) and the unknown one (-1) contain no rows.
    const auto inside = [](int r, int a, int b) { return a >= 1 && r >= a && r <= b; };
    if (m_litLo < 0) {
        for (int r = 1; r <= rowCount(); ++r)
            paintRow(r, inside(r, lo, hi));
    } else {
        // E.g. old 2..5 and new 4..8: rows 2 and 3 are cleared, rows 6..8 are painted, and rows
        // 4..5 are untouched. The bounds are clipped to rowCount() because rows may have gone.
        for (int r = qMax(1, m_litLo); r <= qMin(m_litHi, rowCount()); ++r)
            if (!inside(r, lo, hi))
                paintRow(r, false);
        for (int r = qMax(1, lo); r <= qMin(hi, rowCount()); ++r)
            if (!inside(r, m_litLo, m_litHi))
                paintRow(r, true);
    }
    m_litLo = lo;
    m_litHi = hi;
}

void FlexGrid::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void FlexGrid::dragMoveEvent(QDragMoveEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void FlexGrid::dropEvent(QDropEvent *e)
{
    QStringList paths;
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            paths << u.toLocalFile();
    // The drop is accepted even when it holds no local files; non-local URLs are simply left out.
    e->acceptProposedAction();
    if (!paths.isEmpty())
        Q_EMIT filesDropped(paths);
}

void FlexGrid::keyPressEvent(QKeyEvent *e)
{
    if (rowCount() == 0) {
        QTableWidget::keyPressEvent(e);
        return;
    }
    // Shift steps the selection end from rowSel(); otherwise the current row steps from row(), and
    // setRow also moves the selection end.
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    const int from = extend ? rowSel() : row();
    // One page is the number of default-height rows that fit, minus one, and at least 1; e.g. 230
    // px / 22 = 10, so a page is 9 rows.
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    int to = from;
    switch (e->key()) {
    case Qt::Key_Up: to = from - 1; break;
    case Qt::Key_Down: to = from + 1; break;
    case Qt::Key_PageUp: to = from - page; break;
    case Qt::Key_PageDown: to = from + page; break;
    case Qt::Key_Home: to = 1; break;
    case Qt::Key_End: to = rowCount(); break;
    default:
        QTableWidget::keyPressEvent(e);
        return;
    }
    // E.g. Up on row 1 stays on row 1, and Down with no current row (0) lands on row 1.
    to = qBound(1, to, rowCount());
    if (extend)
        setRowSel(to);
    else
        setRow(to);
    if (QTableWidgetItem *it = item(to - 1, 0))
        scrollToItem(it);
    // Keys handled here never reach QTableWidget, so its own current-index navigation does not
    // run.
    e->accept();
}

// -------------------------------------------------------------- TabControl

TabControl::TabControl(QWidget *parent) : QTabWidget(parent)
{
    // A click on a tab that is off must not select it; QTabBar already
    // refuses clicks on disabled tabs, and setTabOn() keeps the current tab.
    connect(this, &QTabWidget::currentChanged, this, [this](int i) {
        // m_last follows every tab change except those made inside setTabOn.
        if (!m_forcing)
            m_last = i;
    });
}

void TabControl::setTabOn(int index, bool on)
{
    if (index < 0 || index >= count())
        return;
    const int cur = currentIndex();
    m_forcing = true;
    {
        // Signals are blocked, so QTabBar moving off a disabled current tab, and the move back,
        // emit no currentChanged.
        QSignalBlocker block(this);
        setTabEnabled(index, on);
        // If disabling moved the current tab, it is put back, so a switched-off tab can stay
        // current.
        if (currentIndex() != cur)
            setCurrentIndex(cur);
    }
    m_forcing = false;
}

bool TabControl::tabOn(int index) const
{
    return index >= 0 && index < count() && isTabEnabled(index);
}

bool TabControl::setTab(int index)
{
    if (index < 0 || index >= count())
        return false;
    setCurrentIndex(index);
    return true;
}

// ---------------------------------------------------------- PanelStatusBar

PanelStatusBar::PanelStatusBar(int panels, QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < panels; ++i) {
        auto *l = new QLabel(this);
        l->setFrameShape(QFrame::StyledPanel);
        l->setObjectName(QStringLiteral("StbPanel%1").arg(i + 1));
        // The filter on each label routes panel double-clicks into eventFilter.
        l->installEventFilter(this);
        // Only the last panel stretches to fill the remaining width.
        addWidget(l, i == panels - 1 ? 1 : 0);
        m_panels << l;
    }
}

QLabel *PanelStatusBar::panel(int panel) const
{
    // Panels are numbered from 1. Panel 0 or a number past the count gives nullptr, which
    // panelText and setPanelText treat as a no-op.
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1] : nullptr;
}

QString PanelStatusBar::panelText(int p) const
{
    const QLabel *l = panel(p);
    return l ? l->text() : QString();
}

void PanelStatusBar::setPanelText(int p, const QString &text)
{
    if (QLabel *l = panel(p)) {
        l->setText(text);
        Q_EMIT panelTextSet(p, text);
    }
}

bool PanelStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Objects that are not panels give -1 and emit nothing. The event still goes on to
        // QStatusBar.
        const int i = int(m_panels.indexOf(static_cast<QLabel *>(watched)));
        if (i >= 0)
            Q_EMIT panelDoubleClicked(i + 1);
    }
    return QStatusBar::eventFilter(watched, event);
}

// ------------------------------------------------------------------ UpDown

UpDown::UpDown(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setFixedSize(18, 11);
    m_down->setFixedSize(18, 11);
    lay->addWidget(m_up);
    lay->addWidget(m_down);
    setFixedSize(18, 22);
    connect(m_up, &QToolButton::clicked, this, [this] {
        // upClicked and downClicked are emitted on every press, even at the end of the range;
        // valueChanged fires only when the clamped value moves.
        setValue(m_value + m_inc);
        Q_EMIT upClicked();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        setValue(m_value - m_inc);
        Q_EMIT downClicked();
    });
}

void UpDown::setValue(int v)
{
    // E.g. range 0..100, value 98, step 5: the value becomes 100, and the next press changes
    // nothing and emits no valueChanged.
    v = qBound(m_min, v, m_max);
    if (v == m_value)
        return;
    m_value = v;
    Q_EMIT valueChanged(v);
}

void UpDown::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
    // Re-clamps the current value into the new range, emitting valueChanged if it moves.
    setValue(m_value);
}
