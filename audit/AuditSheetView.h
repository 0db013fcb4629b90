#pragma once

#include "audit/formats/AuditFormatsServices.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QKeyEvent;

namespace zx {

// The line two neighbouring cells draw between them: the heavier of their
// two edges, where an explicit "no line" outweighs the sheet's grid line but
// not a drawn one.
TAuditEdge AuditSharedEdge(TAuditEdge a, TAuditEdge b);

// Alignment of a cell's text as the sheet shows it: "general" puts numbers
// to the right and everything else to the left.
Qt::Alignment AuditCellAlignment(const TAuditCell& cell);

// The sheet's used area as a table; the cells' looks are the delegate's.
class TAuditSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TAuditSheetModel(const TAuditSheet* sheet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const TAuditSheet* sheet() const { return m_sheet; }
    // After the sheet was written.
    void reload();

private:
    const TAuditSheet* m_sheet;
};

// Paints a cell as the renderers wrote it: fill, font, alignment and the
// edges it shares with its right and lower neighbours.
class TAuditSheetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TAuditSheetDelegate(const TAuditSheet* sheet, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TAuditSheet* m_sheet;
};

// A read-only spreadsheet of one sheet, without row and column headers.
class TAuditSheetView : public QTableView {
    Q_OBJECT
public:
    explicit TAuditSheetView(const TAuditSheet* sheet, QWidget* parent = nullptr);

    TAuditSheetModel* sheetModel() const { return m_model; }
    // Takes the sheet's cells, widths and row heights after it was written.
    void reload();
    // The selected block; the current cell when nothing is selected.
    TAuditSheetRange selectedRange() const;
    void selectRange(const TAuditSheetRange& range);

    // A key the view should not handle itself; true when it was taken.
    std::function<bool(QKeyEvent*)> onKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Widens the columns left at the default to the texts of a sample of rows.
    void fitColumns();

    const TAuditSheet* m_sheet;
    TAuditSheetModel* m_model;
};

} // namespace zx
