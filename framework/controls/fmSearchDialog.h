#pragma once

#include "framework/grid/GridView.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <vector>

class QComboBox;
class QItemSelectionModel;
class QLabel;
class QToolButton;

namespace zx {

class TFolderTreeView;

// A borderless find box floating over a grid: finds the next or previous
// cell containing a text (ignoring case), visiting group rows of a grouped
// grid, and makes the grid highlight every matching cell. One box per call;
// it closes itself when it loses the focus.
class TfmSearchDialog : public QFrame {
    Q_OBJECT
public:
    // Opens the box just above the first data row of the grid. highlight is
    // the host's find text (gridFindText, treeFindText): the box keeps it
    // equal to the edit's text while open and clears it when it goes; it
    // must live as long as the control.
    // Nothing happens for a grid without an open dataset with rows; a row
    // being edited is posted first.
    static TfmSearchDialog* showSearch(GridView* control, QString* highlight);
    // The same over a folder tree: the box finds folders by name and the
    // tree highlights the matching ones.
    static TfmSearchDialog* showSearch(TFolderTreeView* tree, QString* highlight);

    TfmSearchDialog(GridView* control, QString* highlight);
    TfmSearchDialog(TFolderTreeView* tree, QString* highlight);
    ~TfmSearchDialog() override;

    // The search history of the run, most recent first, and the last text searched.
    static QStringList& history();
    static QString& lastSearchText();

    QComboBox* edit() const { return m_edit; }
    QToolButton* btPrev() const { return m_btPrev; }
    QToolButton* btNext() const { return m_btNext; }

    // True when a cell was found and focused.
    bool findNext() { return find(true); }
    bool findPrevious() { return find(false); }
    // How often the not-found signal was shown (for the host's tests).
    int notFoundCount() const { return m_notFound; }
    // How long the red signal stays.
    static int notFoundMilliseconds;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool find(bool forward);
    // Columns in the order the user sees them: left-fixed, scrolling, right-fixed.
    std::vector<int> searchableColumns() const;
    bool nodeWalk(const QString& text, bool forward, const std::vector<int>& columns);
    bool recordWalk(const QString& text, bool forward, const std::vector<int>& columns);
    void focusCell(int viewRow, const QModelIndex& parent, int column);
    void signalNotFound();
    void textEdited(const QString& text);
    void addToHistory(const QString& text);
    void focusChanged(QWidget* old, QWidget* now);

    void build();
    static void place(TfmSearchDialog* box, QPoint at);
    // The control may be half destroyed when the box, its child, goes.
    GridView* control() const { return qobject_cast<GridView*>(m_controlObject.data()); }
    TFolderTreeView* tree() const;
    // What the walks read of either control: the shown model and its cursor.
    const QAbstractItemModel* viewModel() const;
    QItemSelectionModel* selection() const;
    void setControlFindText(const QString& text);
    QPointer<QObject> m_controlObject;
    QString* m_highlight = nullptr;
    QComboBox* m_edit = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_imNotFound = nullptr;
    QToolButton* m_btPrev = nullptr;
    QToolButton* m_btNext = nullptr;
    bool m_red = false;
    int m_notFound = 0;
    bool m_dragging = false;
    QPoint m_dragStart;
};

} // namespace zx
