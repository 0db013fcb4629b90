#pragma once

#include "framework/grid/EditorDelegate.h"
#include "framework/grid/InspectorLayoutModel.h"
#include "framework/grid/InspectorModel.h"

#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zx {

class TButtonDelegate;
class TDataSet;
class TInspectorCustomizeWindow;
class TInspectorRowDelegate;

// A form's hook on the drawing of a row's value (the card's `OnCardDrawValue`):
// it may rewrite the text and change the colours and font, as a grid's cell
// hook does.
using TCardDrawValueHook = std::function<void(const QString& fieldName, TGridCellDrawArgs& args)>;

// A vertical grid over the current record: one row per field with its caption
// and value, category rows that collapse, each row edited by the delegate of
// its editor kind. Tab and Enter move to the next row; captions are red while
// a required value is empty and grey on read-only rows.
class TInspectorView : public QTreeView {
    Q_OBJECT
public:
    explicit TInspectorView(QWidget* parent = nullptr);
    ~TInspectorView() override;

    TInspectorModel* inspectorModel() const { return m_model; }
    void setDataSet(TDataSet* dataSet);

    // ---- Rows
    int addCategoryRow(const QString& caption);
    // Under a category row (an id) or at the top (-1); the row's delegate is
    // made for its kind.
    int addRow(int category, const QString& caption, const QString& fieldName, TEditorKind kind = TEditorKind::Text);
    TEditorDelegate* rowDelegate(int id) const;

    // ---- Layout
    void setDefaultRowHeight(int height);
    int defaultRowHeight() const { return m_defaultRowHeight; }
    // The height a row shows with: its own, else what its value needs.
    int rowHeight(int id) const;
    // 0 puts back the automatic height.
    void setRowHeight(int id, int height);
    void setAutoRowHeight(bool on);
    bool autoRowHeight() const { return m_autoRowHeight; }
    // Until a position is set, the caption column follows the longest
    // caption, never narrower than the default nor wider than the fitting
    // limit; a caption cut there shows in full as a tooltip.
    void setDividerPos(int pos);
    int dividerPos() const;
    static constexpr int kDefaultDivider = 150;
    static constexpr int kMaxFittedDivider = 300;
    // As far as a fitted caption column goes: kMaxFittedDivider, or seven
    // tenths of a wider view, so that long captions read whole where there
    // is room and the values keep the rest.
    int fittedDividerLimit() const;
    // What the caption of a row shows on hovering: the whole caption where
    // the caption column cuts it, else the row's hint (empty for none).
    QString captionToolTip(int id) const;
    // The caption column cuts the row's caption (never a category's, which
    // spans the row).
    bool captionCut(int id) const;
    void setBandWidth(int width);
    int bandWidth() const { return m_bandWidth; }
    void setAutoBandCount(bool on);
    bool autoBandCount() const { return m_autoBandCount; }

    // Moves a row into category as its last row, or before another row
    // (into that row's category); hidden rows stay hidden and keep their
    // values, the focused row stays focused.
    void moveRowToCategoryEnd(int id, int category);
    void moveRowBefore(int id, int before);
    void setRowVisible(int id, bool visible);
    bool isRowVisible(int id) const;
    void setRowExpanded(int id, bool expanded);
    bool isRowExpanded(int id) const;
    // Every hidden row shown again, its category expanded.
    void showAllRows();
    // Hides every read-only row, then every category left without a visible row.
    void hideReadOnlyRows();
    // The visible rows in layout order (categories included).
    std::vector<int> visibleRowsInOrder() const;

    // The layout in the stored form, and back.
    InspectorLayoutModel layout() const;
    void applyLayout(const InspectorLayoutModel& layout);

    // ---- Editing
    // Leaving the inspector cancels an insert it changed nothing in.
    void setCancelOnExit(bool on) { m_cancelOnExit = on; }
    bool cancelOnExit() const { return m_cancelOnExit; }
    void setEditingHook(std::shared_ptr<const TEditingHook> hook);
    void setDrawValueHook(TCardDrawValueHook hook);
    // The row with the focus; -1 for none.
    int focusedRow() const;
    void focusRow(int id);
    // To the next (or previous) visible row that is not a category; false at the end.
    bool moveToNextRow(bool back = false);
    // Writes a pending in-place edit into the record.
    void postEditor();
    // Where button n of a read-only button row is drawn: such a row opens no
    // editor for its text, so its buttons stand in the cell and take one
    // click. Empty for every other row.
    QRect rowButtonRect(int id, int n) const;

    // ---- Customising
    TInspectorCustomizeWindow* customizeWindow();
    void setCustomizing(bool on);
    bool isCustomizing() const;

signals:
    // A button of a row's editor, or its chooser; typedText is the character
    // that opened the chooser (empty for a click).
    void rowButtonClicked(int id, int button, const QString& typedText);
    void rowVisibilityChanged(int id, bool visible);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The divider and the bottom edges of the captions are dragged with the mouse.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TInspectorRowDelegate;
    void moveRowKeepingState(int id, int category, int position);

    void relayout();
    void applyColumnWidths();
    void fitDividerToCaptions();
    int naturalRowHeight(int id) const;
    // The height a row has without its own: twice the default for a memo.
    int baseRowHeight(int id) const;
    void focusChangedTo(QWidget* old, QWidget* now);
    bool overDivider(const QPoint& pos) const;
    // The row whose caption's bottom edge is under pos; -1 for none.
    int rowEdgeAt(const QPoint& pos) const;
    // The delegate of a row whose buttons the view draws; null for others.
    TButtonDelegate* drawnButtons(int id) const;
    // The drawn button under pos as {row, button}; {-1, -1} for none.
    std::pair<int, int> drawnButtonAt(const QPoint& pos) const;

    TInspectorModel* m_model;
    TInspectorRowDelegate* m_router;
    QPointer<QWidget> m_openEditor;
    std::vector<TEditorDelegate*> m_delegates; // by row id; null for categories
    std::vector<int> m_heights;                // by row id; 0 automatic
    std::vector<bool> m_hidden;                // by row id
    std::shared_ptr<const TEditingHook> m_editingHook;
    std::shared_ptr<const TGridCellDrawHook> m_drawHook;
    TCardDrawValueHook m_drawValueHook;
    QPointer<TInspectorCustomizeWindow> m_customize;
    int m_defaultRowHeight = 18;
    int m_dividerPos = kDefaultDivider;
    bool m_dividerFitted = true;
    int m_bandWidth = 300;
    bool m_autoBandCount = false;
    bool m_autoRowHeight = true;
    bool m_cancelOnExit = false;
    bool m_redirecting = false;
    enum class Drag { None, Divider, RowEdge } m_drag = Drag::None;
    int m_dragRow = -1;
    int m_dragTop = 0;
    std::pair<int, int> m_pressedButton{-1, -1};
};

} // namespace zx
