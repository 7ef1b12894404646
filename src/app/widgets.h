#pragma once
// Small widget classes that keep the behaviour the window code relies on:
// a grid whose row 0 holds the headers, a tab control whose per-tab switch
// never moves the current tab, a status bar with numbered panels, a spinner
// of up/down buttons, and a free-text "tag" on every control.
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include "toolrun/failure_reason.h"

class QToolButton;

// The free text every control carries (once-only notes, remembered values).
QString tagOf(const QObject *o);
void setTag(QObject *o, const QString &tag);

// A control's own enabled and visible flags, not the ones inherited from
// its parents.
bool ownEnabled(const QWidget *w);
bool ownVisible(const QWidget *w);

// Cuts every connection from an object below `window` to `window` itself.
// A window's destructor calls it first: Qt takes the controls down only
// after the destructor's body, and the signals they still send on their way
// out must not reach the handlers of a window whose members are gone.
void disconnectControls(QObject *window);

// A grid whose rows are numbered as in the lists the window shows: row 0 is
// the header row, data rows are 1 .. rows()-1. A grid whose only row is row
// 0 is empty.
class FlexGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit FlexGrid(int cols, QWidget *parent = nullptr);

    int rows() const { return rowCount() + 1; }
    int cols() const { return columnCount(); }
    bool isEmptyList() const { return rowCount() == 0; }

    // Cell text; row 0 is the header.
    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);

    // Appends a row from TAB-separated cells.
    void addItem(const QString &tabText);
    void removeItem(int row);
    // Removes every data row.
    void clearRows();

    // Current row and column (0 when the grid is empty), selection end, top.
    int row() const;
    // The current data row: the current row, row 1 while none is chosen,
    // 0 for an empty list.
    int dataRow() const { return isEmptyList() ? 0 : row() < 1 ? 1 : row(); }
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col) { m_col = col; }
    int rowSel() const;
    void setRowSel(int row);
    int colSel() const { return m_colSel; }
    void setColSel(int col);
    int topRow() const;
    // Scrolls so that `row` is the first visible data row; false when the
    // row does not exist.
    bool setTopRow(int row);
    void setColWidthPx(int col, int px);

    // A row's file: folder, base name, "." and extension.
    QString rowPath(int row) const;
    // Every cell of a data row, from the name on.
    QStringList rowCells(int row) const;
    // Makes a data row current, selected to the last column, and scrolls it
    // to `above` rows below the top, or shows the list from its first row
    // when there are fewer rows above it. A row that does not exist is left
    // alone.
    void showRow(int row, int above);

    // What a row's file was when it was listed (its size and modification
    // time), kept out of sight with the row: a failure can then tell a file
    // changed since. Rows without one (restored from a saved list) give an
    // unknown identity.
    void setRowIdentity(int row, const failreason::FileIdentity &id);
    failreason::FileIdentity rowIdentity(int row) const;

Q_SIGNALS:
    void filesDropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    // Arrow, page and Home/End keys move the current row (with Shift they
    // move the selection end), as a click does.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applySelection();
    void paintRow(int row, bool on);
    int m_row = 0;
    int m_rowSel = 0;
    int m_col = 0;
    int m_colSel = 0;
    // The block of rows painted as selected (0, 0: none; -1: not known,
    // every row is painted afresh).
    int m_litLo = 0;
    int m_litHi = 0;
};

// Tab control whose tabs can be switched off and on without the current
// tab moving by itself (QTabBar moves it when the current tab is disabled).
class TabControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabControl(QWidget *parent = nullptr);
    void setTabOn(int index, bool on);
    bool tabOn(int index) const;
    // Selects a tab in code, whether it is on or not; false for a bad index.
    bool setTab(int index);
    int tab() const { return currentIndex(); }

private:
    bool m_forcing = false;
    int m_last = 0;
};

// Status bar with panels numbered from 1.
class PanelStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit PanelStatusBar(int panels, QWidget *parent = nullptr);
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    QLabel *panel(int panel) const;
    int panelCount() const { return int(m_panels.size()); }

Q_SIGNALS:
    void panelDoubleClicked(int panel);
    // Every text the program puts into a panel, also a repeated one.
    void panelTextSet(int panel, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLabel *> m_panels;
};

// Up/down buttons that step a value within a range (the buddy text box is
// written by the window code in the change handler).
class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);
    int value() const { return m_value; }
    void setValue(int v);
    void setRange(int min, int max);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setIncrement(int inc) { m_inc = inc; }

Q_SIGNALS:
    void valueChanged(int value);
    void upClicked();
    void downClicked();

private:
    int m_value = 0, m_min = 0, m_max = 100, m_inc = 1;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};
