#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/wire/JValue.h"
#include "framework/base/CoverTarget.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/PivotService.h"
#include "framework/base/RecordNotify.h"
#include "framework/controls/LookupChooser.h"
#include "framework/controls/ReadOnlyColumns.h"
#include "framework/dialogs/fmFolderSelection.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDatabaseStructure;
class TFilterPanel;
class TFmInterface;
class TFolderTreeView;
class TFormStorage;
class TJClient;
class TReport;
class TXmlElement;
class TdxGridManager;
struct TGridCellDrawArgs;
struct TOpenRequest;

// What decides which commands of a list are offered, read once at creation.
struct TListCommandInputs {
    bool hasUpdateTable = false;
    bool hasCard = false;
    bool hasCardNew = false;
    bool hasMenuEditHandler = false;
    bool treeMode = false;
    bool hasIsDeleted = false;
    bool chooser = false;
    bool canInsert = true, canNewFolder = true, canCopyRec = true, canEdit = true, canDelete = true,
         canDeleteMark = true, canMoveToFolder = true, canPasteTable = true, canSummary = true;
};

// The commands a list shows (the tool button and the menu item together).
struct TListCommandVisibility {
    bool newElement = true, newFolder = true, copyRec = true, edit = true, apply = true, del = true,
         deleteMark = true, moveToFolder = true, pasteTable = true, summary = true, showTree = true,
         showFolder = true, showDeleted = true;
    bool operator==(const TListCommandVisibility&) const = default;
};
TListCommandVisibility ListCommandVisibility(const TListCommandInputs& in);

// The parts the list's condition is made of; the expressions are those of
// the selection's columns ("Main.parent_id").
struct TListConditionParts {
    // The folder tree is shown: the rows of one folder only.
    bool folderShown = false;
    QString parentExpression;
    // Null: the root row (the top level).
    TJValue folderId;
    // Both empty when the selection has no such column.
    QString isDeletedExpression;
    bool showDeleted = false;
    QString isFolderExpression;
    bool treeMode = false;
    bool showFolders = true;
    QString filterPanelWhere;
    QString gridFilterWhere;
};
QString ListCondition(const TListConditionParts& parts);

// The generic list window of every directory and journal: an entity's
// handlers configure it in OnFormCreate (through the cover), and it loads its
// rows through its selection, shows them in a grid with an optional folder
// tree, posts edited rows one by one and keeps its layout per interface.
class TfmTable : public QWidget, public TCoverTarget, public TFolderListHost, public TRecordChangeListener {
    Q_OBJECT
public:
    static constexpr char kFormClass[] = "TfmTable";

    // The form for the form manager's pending request, created in full
    // (OnFormCreate and the rest of the creation steps); raises
    // "Unknown TfmInterface." without one and whatever the handler raises.
    // connection may be null (a form that never loads, as in layout tests).
    static TfmTable* create(TJClient* connection);
    // Makes TFmInterface::open create this form for the class name "TfmTable".
    static void registerFormClass(TJClient& connection);
    static void unregisterFormClass();

    ~TfmTable() override;

    // ---- Fields handlers and other forms use.
    QPointer<TFmInterface> fmInterface;
    TSelection selection;
    TJTable table;
    TJTable tbTree;
    std::unique_ptr<TFormStorage> storage;
    bool canInsert = true, canNewFolder = true, canCopyRec = true, canEdit = true, canDelete = true,
         canDeleteMark = true, canMoveToFolder = true, canPasteTable = true, canSummary = true;
    bool busy = false;
    bool treeChanging = false;
    bool nodeRevert = false;
    bool firstLoad = true;
    QString lastPostedKey;
    // The built-in print forms, first in the print menu.
    std::vector<std::shared_ptr<TReport>> printReports;
    QString gridFindText;
    QString treeFindText;

    // ---- Controls.
    QToolBar* toolBar = nullptr;
    QAction *mnRefresh = nullptr, *btNewFolder = nullptr, *btNewElement = nullptr, *mnCopyRec = nullptr,
            *btEdit = nullptr, *mnApply = nullptr, *btDelete = nullptr, *btDeleteRestore = nullptr,
            *btMoveToFolder = nullptr, *btSearch = nullptr, *mnCopy = nullptr, *mnPasteTable = nullptr,
            *mnExportTable = nullptr, *mnPrint = nullptr, *mnGroupPanel = nullptr, *mnExpand = nullptr,
            *mnCollapse = nullptr, *mnColWidth = nullptr, *mnColsWidth = nullptr, *mnCustomize = nullptr,
            *mnShowAllColumns = nullptr, *mnShowTree = nullptr, *mnShowFolder = nullptr,
            *mnShowDeleted = nullptr, *mnHistory = nullptr, *mnUserField = nullptr, *mnFiltering = nullptr,
            *mnSummary = nullptr, *mnAction = nullptr;
    QAction *mnNewFolder = nullptr, *mnNewElement = nullptr, *mnEdit = nullptr, *mnDelete = nullptr,
            *mnDeleteRestore = nullptr, *mnMoveToFolder = nullptr;
    QMenu* pmGrid = nullptr;
    QMenu* pmTreeList = nullptr;
    QMenu* pmAction = nullptr;
    TFolderTreeView* treeList = nullptr;
    QSplitter* Splitter = nullptr;
    GridView* grid = nullptr;
    TdxGridManager* gridManager = nullptr;
    QFrame* pnFilter = nullptr;
    QLabel* lbFiltering = nullptr;
    QToolButton* btClearFilter = nullptr;
    TFilterPanel* filterPanel = nullptr;
    QFrame* pnModal = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QLineEdit* edSearch = nullptr;
    // "Фильтровать записи по строке поиска".
    QToolButton* btModalFilter = nullptr;
    // The search box's delay after the last key.
    QTimer* searchTimer = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* stRecords = nullptr;
    QLabel* stLogCleaning = nullptr;
    QTimer* Timer = nullptr;

    GridLayoutModel& gridLayout() { return *m_layout; }
    TFormRights& rights() { return m_rights; }
    TJClient* connection() const { return m_connection; }
    bool modal() const { return m_modal; }
    // The list shows one folder of the tree at a time.
    bool treeShown() const;
    bool hasTreeMode() const { return selection.treeMode; }

    // ---- Operations.
    // Full reload: the folder tree, then the list.
    void reload();
    // Re-reads the list, or with a key only that row: it is merged into the
    // list, or leaves it when it no longer meets the list's conditions.
    void refreshTable(const QString& key = QString());
    void updateRights();
    // For a before-refresh handler that changes the shape of the query: every
    // column and band leaves the grid, one empty band stays. The columns the
    // handler then adds are laid out once the rows of the new query arrive;
    // a stored layout is not applied to them.
    void clearColumns();
    // The status bar's second panel, made when missing.
    QLabel* secondStatusPanel();
    // The condition of the list as it stands (folder, marks, filters); adds
    // the filter bar's parameters to the selection.
    QString buildCondition();
    // The first load: what the creation timer's first tick does.
    void timerTick();
    // A key typed in the grid; true when the form took it.
    bool gridKey(int key, Qt::KeyboardModifiers modifiers);
    // Asks about unposted changes; false when the user chose to stay.
    bool closeQuery();
    // The selected folder of the tree (Null: the root or no tree).
    TJValue currentFolderId() const;

    // ---- Chooser mode (the list opened for a lookup of another dataset).
    TLookupChooser chooser;
    // The character typed into a grid cell that opens a chooser from this
    // list; handed to it as its first search text, then cleared.
    QString typedText;
    // The OK step: with the search box as the chooser filled it, the
    // target gets the list's current row; with a text the user typed, the
    // row of that name (or is cleared for an empty box), and the chooser
    // closes; an unknown name raises or, with a CardNew, is offered for
    // adding and the chooser stays.
    void acceptChoice();
    // The chooser's first step once its rows are read: the box gets the
    // target's name (or the character typed into the cell) and the focus.
    void chooserFirstTick();
    // A double-click on a row: its card, or in a chooser the row as the choice.
    void gridDoubleClicked();
    // Cancel and Esc: nothing written.
    void cancelChoice();
    // The box's delayed change, the toggle and entering the box.
    void searchStep();
    // QDialog::Accepted after OK, Rejected otherwise.
    int modalResult() const { return m_modalResult; }

    // A button of a grid column (layout column): button 0 of an editable
    // lookup opens its chooser on this list's table, any other goes to the
    // interface's column buttons.
    void gridButtonClick(int layoutColumn, int buttonIndex);
    // A column a handler set read-only (by its field) opens no editor, and a
    // lookup among them loses its chooser button when the list is created.
    void setColumnReadOnly(const QString& fieldName, bool on = true) { m_readOnly.set(fieldName, on); }
    bool columnReadOnly(const QString& fieldName) const { return m_readOnly.contains(fieldName); }
    // Gives the grid's columns their editors once the table has its fields;
    // every refresh calls it, and it does nothing while the columns stay.
    void installEditors();
    // The field of the focused grid column; empty when none is focused.
    // The focused cell is in a lookup column (one with a record chooser).
    bool lookupColumnFocused() const;
    QString focusedFieldName() const;

    // The print menu's callback: saves pending changes (Cancel sets done),
    // binds "table" and sets "ID", and "DT_1", "DT_2" and "DT_PERIOD" from a
    // leading date-interval filter, then lets OnPrintReport have its say.
    static void beforePrintProc(QWidget* fm, TReport& report, bool design, bool& done);
    // What the Summary command opens the pivot dialog on, and its period.
    TXmlElement pivotDefinition() const;
    TPivotPeriod pivotPeriod() const;

    // ---- Replaceable steps (a test drives them without a window).
    // Runs a modal dialog of a command; QDialog::exec unless replaced.
    static std::function<int(QDialog&)>& execDialog();
    // The grid filter editor; TfmWhere::editGridFilter unless replaced.
    std::function<bool(TdxGridManager&, const QString&)> EditGridFilter;
    // The user-fields editor of the analysis subsystem: edits the user-fields
    // document for the table and the focused field, true on a change. It
    // registers itself under kUserFieldDialog with the availability service.
    using TUserFieldEditor = std::function<bool(TXmlElement& userFields, TJTable& table, const QString& fieldName)>;
    static void setUserFieldEditor(TUserFieldEditor editor);
    static constexpr char kUserFieldDialog[] = "TfmUserField";
    static constexpr char kHistoryFormClass[] = "TfmHistory";

    // ---- Commands (menu items and tool buttons share them).
    void refreshClick();
    void newElementClick();
    void newFolderClick();
    void editClick();
    void applyClick();
    void deleteClick();
    void deleteRestoreClick();
    void moveToFolderClick();
    void copyRecClick();
    void searchClick();
    void escapeClick();
    void showTreeClick();
    void showFolderClick();
    void showDeletedClick();
    void clearFilterClick();
    void pasteTableClick();
    // showMenu: a right click, or a left click that should not print at once.
    void printClick(bool showMenu = false);
    void customizeClick();
    void expandClick();
    void collapseClick();
    void historyClick();
    void userFieldClick();
    void filteringClick();
    void summaryClick();
    void actionClick();
    // The server's deletion mark of the current row of rows (request kind
    // 44, with the folder's contents for a folder), checked as an edit of the
    // list's entity; a refusal sends nothing.
    void setDeletedMark(TJTable& rows, bool mark);

    // ---- The cover's list operations.
    QWidget* coverWidget() override { return this; }
    void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex) override;
    void addDateFilter(const QString& fieldName, const QString& caption) override;
    void addDateIntervalFilter(const QString& fieldName, const QString& caption) override;
    void addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fi,
                        const QString& nameField, const QString& where) override;
    void addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption) override;
    void addCheckFilter(const QString& name, const QString& caption) override;
    void addActionToFilter(const QString& caption) override;
    void addPrintReport(std::shared_ptr<TReport> report) override;
    void setGridEditing(bool on) override;
    void setCanInsert(bool on) override { canInsert = on; }
    void setCanCopyRec(bool on) override { canCopyRec = on; }
    void setCanDelete(bool on) override { canDelete = on; }
    void setCanDeleteMark(bool on) override { canDeleteMark = on; }
    void setCanEdit(bool on) override { canEdit = on; }
    int addCoverColumn(const TCoverColumnSpec& spec) override;
    void setCoverColumnHeaderDrawHook(const QString& alias, TGridHeaderDrawHook hook) override;
    void setCoverImageColumn(const QString& alias, const QList<QIcon>& images,
                             const QList<TImageChoice>& choices, bool descriptions) override;

    // ---- The move dialog's host.
    TFmInterface* folderInterface() const override { return fmInterface; }

    // A card saved or deleted a row of this list's table: re-read it.
    QString listenedTable() const override { return selection.tableName; }
    QString listenerInterfaceName() const override;
    void refreshRecord(const QString& key) override { refreshTable(key); }
    void loadFolderTree(TJTable& tree) override;

    bool gridEditing() const { return m_gridEditing; }
    // What the commands' visibility was decided from.
    TListCommandInputs commandInputs() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfmTable(TJClient* connection, TFmInterface* fi, const TOpenRequest& request);
    void buildControls();
    QAction* makeCommand(const QString& name, const QString& hint, void (TfmTable::*handler)());
    void formCreate();
    void hideCommands();
    void bindTableEvents();
    void afterOpen();
    void showRecordCount();
    void showLogCleaning();
    void updateFilterLine();
    void setUpChooser();
    bool treeFocused() const;
    // The mark question and toggle of one row (tree or list).
    void markFolder(TJTable& rows);
    void toggleMark(TJTable& rows);
    bool filterPressed() const;
    void mergeRow(const QString& key, const QString& condition);
    void treeCursorMoved();
    void cellDraw(const QModelIndex& index, TGridCellDrawArgs& args);
    bool postPending();
    void saveOnClose();
    // The folder tree widens, up to half the list, until the folder names it
    // shows read whole, unless the user has set its width by hand.
    void fitTreeToNames();
    void queueTreeFit();
    TDatabaseStructure* schema() const;
    QString updateTableCaption() const;
    QString keyText() const;
    bool isInsideGrid(QObject* object) const;

    TJClient* m_connection;
    TFormRights m_rights;
    std::unique_ptr<GridLayoutModel> m_layout;
    bool m_modal = false;
    bool m_gridEditing = true;
    bool m_positionLoaded = false;
    bool m_closed = false;
    bool m_loaded = false;
    // The user dragged the folder tree's edge, now or in an earlier session.
    bool m_treeWidthByHand = false;
    bool m_treeFitQueued = false;
    TJValue m_prevFolder;
    bool m_hasPrevFolder = false;
    QString m_imageColumn;
    int m_editorColumns = -1;
    TReadOnlyColumns m_readOnly;
    QList<QIcon> m_pictures;
    // The chooser link of the request the list was opened for.
    TDataSet* m_chooserTarget = nullptr;
    QString m_chooserField, m_chooserKeyField, m_chooserNameField, m_chooserModalSD, m_chooserSearchText;
    QString m_chooserWhere;
    int m_modalResult = 0;
    bool m_searchSync = false;
    // The text the chooser itself last put into its search box; while the
    // box still holds it, the user has typed nothing there and OK takes the
    // list's current row.
    std::optional<QString> m_boxShown;
    // clearColumns ran: the next load lays the grid out again.
    bool m_columnsRebuilt = false;
};

} // namespace zx
