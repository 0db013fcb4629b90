#pragma once

#include "core/data/DataSet.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/forms/InternalFrame.h"

#include <QMap>
#include <QString>

#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TfmCard;
class TfrTable;

// The money page "ДС" of the service card: the money fields of the header,
// the four cash storages with their rests, the money counters, the coins in
// the change giver and the cash income orders made from the document. Its
// grids are memory tables that mirror header fields; what is typed in them
// goes back into the header, where the card's rules compute the amounts.
class TfrDocServiceCash : public TInternalFrame, private TDataSetObserver {
    Q_OBJECT
public:
    explicit TfrDocServiceCash(QWidget* parent);
    ~TfrDocServiceCash() override;

    void prepare() override;
    void saveSettings() override;
    void refreshClick() override;
    void beforeRefresh() override;
    void afterRefresh() override;
    void pageActivated() override {}
    void beforeSave() override;
    void beforeClose() override;

    // Fills the three tables from the header again; nothing before the card
    // has loaded its record.
    void refreshMoney();
    bool loaded() const { return m_loaded; }

    // The ending rest of the current storage, typed in its dialog.
    void editEndRest();
    // Copies the storages grid on the first tab, else the counters grid.
    void copyTable();
    // Whether the grid draws the caption of the field's column grey.
    static bool headerGreyed(GridView* grid, const QString& field);
    // Loads the cash income orders of the document.
    void loadCashIncome();
    // Whether the table is that of the page's list of cash income orders, and
    // the id of its current order (0: none); the card's edit and insert
    // commands ask them.
    bool isCashIncomeTable(const TDataSet* table) const;
    int currentCashIncomeId() const;

    // The statement parts of the list of cash income orders.
    static QString cashIncomeFrom();
    static QString cashIncomePayerType();
    static QString cashIncomeCondition(int docTableId, qint64 docId);

    // The 10 ms refresh after a counter was typed; public for the tests,
    // which step it.
    QTimer* tmRefresh = nullptr;
    QTabWidget* pcMoney = nullptr;
    GridView* grStorages = nullptr;
    GridView* grCounters = nullptr;
    GridView* grCoins = nullptr;
    // The list of cash income orders made from the document: a table page
    // of the grid kit under the card's entity interface.
    TfrTable* frCashIncome = nullptr;
    QLabel* pnChangeGiverFact = nullptr;
    QCheckBox* cbRecycler = nullptr;
    QCheckBox* cbCA1002 = nullptr;
    QLabel* lbLoadedChange = nullptr;
    QAction* mnCopyTable = nullptr;
    // The header edits by their field.
    QMap<QString, QLineEdit*> edits;
    QMap<QString, QToolButton*> editButtons;

    TJTable tbCounters;
    TJTable tbStorages;
    TJTable tbCoins;
    TSelection selCashIncome;

private:
    TfmCard* cardForm() const;
    TDataSet* header() const;
    void buildHeader(QWidget* panel);
    void buildTables();
    void fillCounters();
    void fillStorages();
    void fillCoins();
    void showHeaderValues();
    void writeHeaderEdit(const QString& field);
    void writeBack(TDataSet& table);
    void postPending();
    void headerButtonClick(const QString& field);
    void commitEditors(GridView* grid);
    void buildCashIncome();
    // Captions of read-only columns in the grey of disabled text.
    void greyHeaders();
    void greyReadOnlyHeaders(GridView* grid, TDataSet& table, const QStringList& fields);

    // TDataSetObserver over the header: its edits follow it.
    void rowChanged(int) override { showHeaderValues(); }
    void reset() override { showHeaderValues(); }
    void currentChanged(int) override { showHeaderValues(); }

    bool m_loaded = false;
    bool m_writing = false;
    bool m_cashIncomePrepared = false;
    TDataSet* m_observed = nullptr;
    std::unique_ptr<GridLayoutModel> m_storagesLayout;
    std::unique_ptr<GridLayoutModel> m_countersLayout;
    std::unique_ptr<GridLayoutModel> m_coinsLayout;
};

// Links the page into the service card: its factory and the redrawing the
// card's rules ask for.
void InstallDocServiceCashFrame();

} // namespace zx
