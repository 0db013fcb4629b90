#pragma once

#include "analysis/history/HistoryModel.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/base/InternalForm.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace zx {

class TDatabaseStructure;
class TFmInterface;
class TFormRights;
class TJClient;
class TTableStructure;

// "История изменений": who created, changed and deleted one record and the
// lines of its detail tables, moment by moment, with the old, new and
// current values of the fields side by side. Opened with the key
// "<table id>-<record id>" and, optionally, the values "parentFmInterface"
// (the card that shows the record) and "parent_rec_id" (the record that card
// opens).
class TfmHistory : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmHistory";
    static void registerClass();
    static void unregisterClass();

    explicit TfmHistory(QWidget* parent = nullptr);
    ~TfmHistory() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // Every selection in one batch, then the tree and the grid anew; a
    // failing load raises and leaves the tree as it was.
    void load();
    // The tree from the loaded rows under the toggles and table boxes.
    void fillTree();
    // The grid of the focused node.
    void buildGrid();
    // The card of the record (or of parent_rec_id).
    void openCard();
    // A double click on a value cell: the referenced record's card, or this
    // window for a record that is gone.
    void openReference(int gridRow, int gridColumn);

    // The three toggles and the table boxes, with their re-press rules.
    void togglesChanged(QAction* released);
    void tablesChanged();

    int focusedNodeId() const;
    bool focusNode(int id);
    const THistoryTree& tree() const { return m_tree; }
    const std::vector<THistoryGridRow>& gridRows() const { return m_gridRows; }
    // The rows the grid shows (hide-unchanged applied), indexes into gridRows().
    const std::vector<int>& shownRows() const { return m_shownRows; }
    bool recordExists() const { return m_recordExists; }
    TTableStructure* table() const { return m_table; }
    qint64 recordId() const { return m_recId; }
    TFmInterface* cardInterface() const { return m_card; }
    bool modal() const { return m_modal; }
    int childCount() const { return int(m_children.size()); }

    // Opens an interface; replaced by tests.
    std::function<void(TFmInterface* fi, const QVariantList& values, const QString& key, bool modal)> OpenInterface;

    enum GridColumn { gcCaption = 0, gcOld = 1, gcNew = 2, gcCurrent = 3 };

    QToolBar* toolBar = nullptr;
    QAction* ToolButton2 = nullptr;
    QAction* btShowIns = nullptr;
    QAction* btShowEdit = nullptr;
    QAction* btShowDel = nullptr;
    QAction* btCard = nullptr;
    QSplitter* splitter = nullptr;
    QTreeWidget* treeList = nullptr;
    QWidget* pnTables = nullptr;
    QCheckBox* cbMainTable = nullptr;
    std::vector<QCheckBox*> cbChildTables;
    QLabel* lbTitle = nullptr;
    QTableWidget* grid = nullptr;
    QCheckBox* chbHideUnchangedFields = nullptr;
    QStatusBar* statusBar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TChild {
        TTableStructure* table = nullptr;
        std::unique_ptr<TSelection> current, history;
        std::unique_ptr<TJTable> currentRows, historyRows;
        THistoryTableRows rows;
    };
    void defineSelections();
    void defineDetailSelections(TChild& child);
    void addFieldColumns(TSelection& current, TSelection* history, TTableStructure& table);
    void addFixedColumns(TSelection& selection, bool history);
    void firstLoad();
    void applyGridFilter();
    const THistoryTableRows& rowsOf(int tableNo) const;
    TTableStructure* tableOf(int tableNo) const;
    void storeSettings();

    QPointer<TFmInterface> m_fi;
    QPointer<TFmInterface> m_card;
    QString m_parentRecId;
    TJClient* m_client = nullptr;
    TDatabaseStructure* m_schema = nullptr;
    TTableStructure* m_table = nullptr;
    int m_tableId = 0;
    qint64 m_recId = 0;
    bool m_modal = false;
    bool m_busy = false;
    bool m_closed = false;
    bool m_recordExists = false;

    TSelection m_record, m_history, m_cleaning;
    TJTable m_recordRows, m_historyRows, m_cleaningRows;
    THistoryTableRows m_main;
    std::vector<std::unique_ptr<TChild>> m_children;
    THistoryTree m_tree;
    std::vector<THistoryGridRow> m_gridRows;
    std::vector<int> m_shownRows;
    std::unique_ptr<TFormRights> m_rights;
};

} // namespace zx
