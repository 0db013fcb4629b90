#pragma once

#include "core/text/XmlElement.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zx {

class TFmInterface;
class TJClient;
class TJTable;
class TSelection;

// One field the dialog offers: the column alias of the source selection and
// the text it shows ("band.caption", or the caption alone).
struct TGroupColumn {
    QString alias;
    QString displayText;
};

// "Сводная таблица": the groupings, aggregates and period filters of a pivot
// definition, chosen over the fields of the source list as the server types
// them. The caller's document changes only by apply(), so a cancelled dialog
// leaves it as it was.
class TfmSummaryDialog : public QDialog {
    Q_OBJECT
public:
    // One row of the field table.
    struct TFieldRow {
        int id = 0;
        QString band;
        QString caption;
        int sum = 0, max = 0, min = 0, avg = 0, cnt = 0, filter = 0;
        QString alias;
        int sum_enabled = 0;
        int max_enabled = 0;
    };
    enum TGridColumn { gcCaption, gcSum, gcMax, gcMin, gcAvg, gcCnt, gcFilter, gcBand, gcAlias, gcCount };
    enum TRoot { rootX = 0, rootY = 1, rootAdditional = 2 };

    explicit TfmSummaryDialog(QWidget* parent = nullptr);
    ~TfmSummaryDialog() override;

    // The dialog on the definition; true when it closed with OK and the
    // definition's text changed, or when, in settings mode, it was closed
    // otherwise and the user chose to apply the changes.
    static bool execute(TXmlElement& definition, bool settingsMode);
    // How execute runs the modal dialog; tests drive it instead.
    static std::function<int(TfmSummaryDialog&)>& execDialog();
    // The connection the field types are asked on (the main one).
    static void setConnection(TJClient* connection);

    // Parses the text into the working copy and fills every control; raises
    // "FmInterface "<name>" not found." for an unknown source list.
    void loadDefinition(const QString& text);
    void setCaller(TXmlElement* definition, bool settingsMode);

    void writeFields();
    void writeGroupings();
    // Raises "Вертикальная группировка должна содержать минимум одно поле."
    // when Y is empty; otherwise writes and copies into the caller's document.
    void apply();
    const TXmlElement& working() const { return m_work; }
    bool appliedOnClose() const { return m_appliedOnClose; }

    // ---- The field table and the tree.
    const std::vector<TFieldRow>& rows() const { return m_rows; }
    TFieldRow* row(const QString& alias);
    // Sets an aggregate or the filter flag of a row as a click would:
    // refused (false) where the cell is not available.
    bool setFlag(const QString& alias, TGridColumn column, bool on);
    QTreeWidgetItem* rootNode(TRoot root) const;
    // The aliases under a root, in order.
    QStringList aliasesUnder(TRoot root) const;
    QTreeWidgetItem* fieldNode(const QString& alias) const;
    QTreeWidgetItem* gridItem(const QString& alias) const;
    QTreeWidgetItem* addGroupNode(QTreeWidgetItem* parent, const TGroupColumn* column);
    void focusTreeField(const QString& alias);
    void focusGridField(const QString& alias);
    bool isBold(const QString& alias) const;

    // ---- Moves (buttons, double click, drops).
    void btTopClick();
    void btUpClick();
    void btDownClick();
    void btBottomClick();
    void btRightClick();
    void btLeftClick();
    void gridDoubleClick();
    // A tree field or a grid field (by alias) dropped on a tree node (null:
    // "Дополнительно").
    void dropOnTree(const QString& alias, bool fromGrid, QTreeWidgetItem* target);
    // A tree field dropped on the grid leaves the tree.
    void dropOnGrid(const QString& alias);

    void edUserFieldsClick();
    void edFilterClick();
    void edSourceInterfaceClick();
    bool formClose();

    QLineEdit* edSourceInterface = nullptr;
    QLineEdit* edUserFields = nullptr;
    QLineEdit* edFilter = nullptr;
    QTreeWidget* grFields = nullptr;
    QTreeWidget* trCustomizing = nullptr;
    QCheckBox* chbCount = nullptr;
    QToolButton *btTop = nullptr, *btUp = nullptr, *btDown = nullptr, *btBottom = nullptr, *btRight = nullptr,
                *btLeft = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QWidget* pnLeft = nullptr;

protected:
    void done(int result) override;

private:
    void buildForm();
    void prepareSelection();
    void fillFields();
    void fillTree();
    void showUserFields();
    void showFilter();
    void refreshGrid();
    void reduceX(QTreeWidgetItem* moved);
    QTreeWidgetItem* focusedTreeField() const;
    QString focusedGridAlias() const;
    TRoot rootOf(const QTreeWidgetItem* node) const;
    void moveTo(QTreeWidgetItem* node, QTreeWidgetItem* parent, int index);
    const TGroupColumn* column(const QString& alias) const;
    void gridItemChanged(QTreeWidgetItem* item, int column);

    TXmlElement m_work;
    // What the dialog writes of the definition as loaded, before the user
    // touches it: what a close compares with to tell a change.
    QString m_unchanged;
    TXmlElement* m_caller = nullptr;
    bool m_settingsMode = false;
    bool m_appliedOnClose = false;
    bool m_closing = false;
    bool m_filling = false;
    TFmInterface* m_source = nullptr;
    std::unique_ptr<TJTable> m_table;
    std::unique_ptr<TSelection> m_selection;
    std::vector<TGroupColumn> m_columns;
    std::vector<TFieldRow> m_rows;
};

} // namespace zx
