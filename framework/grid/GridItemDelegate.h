#pragma once

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace zx {

// What a cell is about to be drawn with. The view's built-in rules and then a
// form's own hook may change the var part; `done` stops the rules after the
// one that set it. Tests assert on these arguments instead of on pixels.
struct TGridCellDrawArgs {
    // in
    int row = -1;
    int column = -1;
    bool selected = false;
    bool focused = false;
    bool newItemRow = false;
    // var
    QString text;
    QColor background;   // invalid: the style's own
    QColor textColor;    // invalid: the style's own
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool done = false;
};

// Decides a cell's drawing arguments; a view shares one among its panes.
using TGridCellDrawHook = std::function<void(const QModelIndex& index, TGridCellDrawArgs& args)>;

// The base of every delegate of the grid kit. Drawing arguments are applied in
// initStyleOption, so an editor kind that draws its own way (a check box, a
// picture) still gets the colours and font the rules chose.
class TGridItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridItemDelegate(QObject* parent = nullptr);

    void setDrawHook(std::shared_ptr<const TGridCellDrawHook> hook) { m_drawHook = std::move(hook); }
    const std::shared_ptr<const TGridCellDrawHook>& drawHook() const { return m_drawHook; }

    // The arguments the cell would be drawn with under the given option.
    TGridCellDrawArgs drawArgs(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::shared_ptr<const TGridCellDrawHook> m_drawHook;
};

} // namespace zx
