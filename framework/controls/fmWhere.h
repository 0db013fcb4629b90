#pragma once

#include "framework/controls/WhereFilter.h"

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace zx {

class TdxGridManager;
class TfrWhereCondition;
class TJTable;

// "Фильтрация таблицы": the user's filter of a grid, column by column (a
// condition, a list of the loaded values, or records of the lookup table),
// plus a free condition that names columns by their captions. It edits the
// filter element only; turning it into SQL and reloading is the caller's.
class TfmWhere : public QDialog {
    Q_OBJECT
public:
    enum TNodeKind { nkRoot = 1, nkBand = 2, nkColumn = 3, nkAdditional = 4 };

    explicit TfmWhere(QWidget* parent = nullptr);
    ~TfmWhere() override;

    // Edits the element for the grid's table, showing the column with the
    // given alias first; true when the element's text changed.
    static bool editFilter(TXmlElement& element, TJTable* gridTable, const QString& alias);

    // For the list form, the table frame and whoever holds a grid manager:
    // edits the manager's filter for the field (the focused column; empty:
    // the whole filter), stores it in the grid's layout and fires the
    // manager's OnFilterChange when it changed. True on a change.
    static bool editGridFilter(TdxGridManager& manager, const QString& fieldName);
    // The readable filter the filter line shows; empty without a selection.
    static QString filterLineText(TdxGridManager& manager);
    // Makes the grid manager's filter command open this dialog.
    static void install();

    // Sets the dialog up (what showing it does first); raises "Grid
    // dataset's selection is not defined." without a selection.
    void prepare(const TXmlElement& element, TJTable* gridTable, const QString& alias);
    TWhereFilter& filter() { return *m_filter; }
    // The working filter's text as the caller's element would get it.
    QString workingText() const;
    bool saved() const { return m_saved; }
    const TXmlElement& result() const { return m_result; }

    // ---- Nodes.
    QTreeWidgetItem* rootNode() const;
    QTreeWidgetItem* additionalNode() const;
    QTreeWidgetItem* columnNode(const QString& alias) const;
    TNodeKind nodeKind(const QTreeWidgetItem* node) const;
    void focusNode(QTreeWidgetItem* node);
    // Stores the focused node's page into the working filter.
    void storeNode();

    // ---- Condition page.
    int frameCount() const { return int(m_frames.size()); }
    TfrWhereCondition* frame(int index) const { return m_frames[size_t(index)]; }
    TfrWhereCondition* addFrame();
    void setOperationAnd(bool on);

    // ---- List and dictionary pages: the left (chosen) and right values.
    enum TListPage { lpList, lpDict };
    const std::vector<TWhereValue>& values(TListPage page, bool left) const;
    // Moves the values at the given rows; all of them with rows empty.
    void moveValues(TListPage page, bool toLeft, const std::vector<int>& rows, bool all = false);
    void swapValues(TListPage page);
    void showListPage();
    void showDictPage();

    // ---- Commands.
    void btClearClick();
    // Inserts at the cursor of the additional text, replacing the selection.
    void insertSQLText(const QString& text);
    void btSQLFieldClick(const QString& reference);
    void btSQLCheckClick();
    void btOkClick();
    // Cancel or the close box: asks "Сохранить изменения?" when something
    // changed; false when the dialog stays.
    bool canClose();
    void reject() override;

    QTreeWidget* TreeView = nullptr;
    QLabel* lbTop = nullptr;
    QLabel* lbPicture = nullptr;
    QToolButton* btClear = nullptr;
    QStackedWidget* pnMain = nullptr;
    QPlainTextEdit* pnGroup = nullptr;
    QTabWidget* pnField = nullptr;
    QWidget* tsCondition = nullptr;
    QWidget* tsList = nullptr;
    QWidget* tsDict = nullptr;
    QWidget* pnSQL = nullptr;
    QPlainTextEdit* edSQL = nullptr;
    QToolButton* btSQLField = nullptr;
    QPushButton* btSQLPaste = nullptr;
    QPushButton* btSQLCopy = nullptr;
    QPushButton* btSQLCheck = nullptr;
    QRadioButton* rbAnd = nullptr;
    QRadioButton* rbOr = nullptr;
    QPushButton* btAdd = nullptr;
    QComboBox* edListType = nullptr;
    QListWidget* grList1 = nullptr;
    QListWidget* grList2 = nullptr;
    QComboBox* edDictType = nullptr;
    QListWidget* grDict1 = nullptr;
    QListWidget* grDict2 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    struct TListState {
        std::vector<TWhereValue> left, right;
        bool loaded = false;
        QComboBox* type = nullptr;
        QListWidget* list1 = nullptr;
        QListWidget* list2 = nullptr;
        QLabel* count1 = nullptr;
        QLabel* count2 = nullptr;
    };

    QWidget* makeListPage(TListState& state, const QString& typeName, const QString& list1Name,
                          const QString& list2Name);
    void buildTree(const QString& alias);
    void buildFieldMenu();
    void showNode(QTreeWidgetItem* node);
    void resetConditionPage();
    void loadListPage();
    void loadDictPage();
    void fillLists(TListState& state);
    void refreshMarks();
    QString nodeAlias(const QTreeWidgetItem* node) const;
    QString nodeBand(const QTreeWidgetItem* node) const;
    void save();
    void currentTabChanged(int index);
    TListState& state(TListPage page) { return page == lpList ? m_list : m_dict; }
    const TListState& state(TListPage page) const { return page == lpList ? m_list : m_dict; }

    std::unique_ptr<TWhereFilter> m_filter;
    TJTable* m_table = nullptr;
    TXmlElement m_result;
    QString m_originalText;
    bool m_saved = false;
    QTreeWidgetItem* m_current = nullptr;
    QString m_alias;
    bool m_dictAvailable = false;
    bool m_keepStored = false;
    bool m_listAvailable = false;
    TFieldType m_dictIdType = TFieldType::Integer;
    std::vector<TfrWhereCondition*> m_frames;
    QVBoxLayout* m_framesLayout = nullptr;
    QWidget* m_andOr = nullptr;
    TListState m_list;
    TListState m_dict;
};

} // namespace zx
