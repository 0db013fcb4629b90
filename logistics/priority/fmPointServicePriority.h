#pragma once

#include "core/data/JTable.h"
#include "framework/base/InternalForm.h"
#include "logistics/priority/ServicePriorityRules.h"

#include <functional>
#include <memory>

class QAction;
class QTimer;
class QToolBar;

namespace zx {

class GridLayoutModel;
class TFmInterface;
class TFormRights;
class TTreeListView;
class TfmPointServicePriorityInfo;
class TfmPointServicePrioritySettings;

// "Приоритет обслуживания торговых точек": the points with their machines and,
// under each machine, its snacks and ingredient containers, the soonest to
// run out first. The server measures the sale rates per quarter of the day;
// the stock is used up at them here.
class TfmPointServicePriority : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmPointServicePriority";
    static void registerClass();
    static void unregisterClass();

    explicit TfmPointServicePriority(QWidget* parent = nullptr);
    ~TfmPointServicePriority() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // The nine sets in one batch and the rates worked out from them, the
    // days off, then the tree anew; the tree stays as it was when a load
    // fails.
    void refreshData();
    // Opens the point's or the machine's card, or the detail of goods.
    void editCurrent();
    void openSettings();
    void exportTable();

    // The statements of the next refresh.
    TServicePriorityStatements statements() const;
    // What the last load brought, as the forecast reads it.
    TServicePriorityInput loadedInput() const;

    // Seams for tests: the dialogs and the export's file name.
    std::function<bool(TfmPointServicePrioritySettings&)> ExecSettings;
    std::function<void(TfmPointServicePriorityInfo&)> ExecInfo;
    std::function<QString()> AskExportName;

    const std::vector<TServicePriorityRow>& rows() const { return m_rows; }
    const TServicePriorityRow* row(const QString& id) const;
    // The row of the tree table's current record; null on an empty tree.
    const TServicePriorityRow* currentRow() const;
    bool locateRow(const QString& id);
    int refreshCount() const { return m_refreshes; }
    double now() const { return m_now; }
    double today() const { return m_today; }
    double horizon() const { return m_horizon; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // The background the tree draws for the field's cell of a row (no cell
    // focused, not selected).
    QColor rowColour(const QString& id) const;
    // The text the tree shows in the column of the field for a row.
    QString cellText(const QString& id, const QString& fieldName) const;

    // The settings, stored per user when the window closes.
    int MAX_CALCULATED_DELAY = 10;
    int SALE_RATE_INTERVAL = 30;
    int CONTAINER_TYPE_FILTER = 0;
    QString CONTAINER_TYPE_IDS;
    int SNACK_FILTER = 0;
    QString SNACK_IDS;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* btEdit = nullptr;
    QAction* btSearch = nullptr;
    QAction* mnCopy = nullptr;
    QAction* mnExportTable = nullptr;
    QAction* mnExpand = nullptr;
    QAction* mnCollapse = nullptr;
    QAction* mnColWidth = nullptr;
    QAction* mnColsWidth = nullptr;
    QAction* mnCustomize = nullptr;
    QAction* mnShowAllColumns = nullptr;
    QAction* ToolButton1 = nullptr;
    TTreeListView* treeList = nullptr;
    QTimer* Timer = nullptr;

    TJTable table;
    // The rates are worked out from the window's intervals and lines.
    TJTable tbPoint, tbVM, tbRest, tbSnack, tbFiller, tbIntervals, tbSaleLines, tbFillerLines, tbDaysOff, tbHoliday;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void setupTable();
    void setupGrid();
    void readSettings();
    void storeSettings();
    void firstRefresh();
    void fillTable();
    void drawCell(const QModelIndex& index, struct TGridCellDrawArgs& args);
    const TServicePriorityRow* rowOfIndex(const QModelIndex& index) const;
    void toggleCustomize();

    TFmInterface* m_fi = nullptr;
    bool m_modal = false;
    bool m_closed = false;
    int m_refreshes = 0;
    double m_now = 0, m_today = 0, m_horizon = 0;
    QString m_searchText;
    std::vector<TServicePriorityRow> m_rows;
    // The rates worked out from the last load's intervals and lines.
    std::vector<TServicePrioritySnackRate> m_snackRates;
    std::vector<TServicePriorityContainerRate> m_containerRates;
    QHash<QString, size_t> m_rowIndex;
    std::unique_ptr<GridLayoutModel> m_layout;
    std::unique_ptr<TFormRights> m_rights;
    QWidget* m_customize = nullptr;
};

// The workspace's entity interface, fiPointServicePriority, which lights up
// mnPointServicePriority.
TFmInterface* registerPointServicePriority(QObject* owner);

} // namespace zx
