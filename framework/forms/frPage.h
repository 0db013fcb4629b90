#pragma once

#include "framework/base/CoverTarget.h"
#include "framework/base/RecordNotify.h"
#include "framework/controls/ReadOnlyColumns.h"
#include "framework/forms/CardPage.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridLayoutModel.h"

#include "core/data/JTable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QToolBar;

namespace zx {

class GridView;
class TdxGridManager;
class TFmInterface;

// What the table page and the tree-list page have in common: the page table
// and its events passed on to the entity interface, the tool bar and the
// right-button menu, the column builder, the actions menu, record commands,
// history and the stored grid layout. The view (a grid or a tree list) is the
// subclass's; it calls setView from its constructor.
class TfrPage : public QWidget, public TCoverTarget, public TCardPage, public TRecordChangeListener {
    Q_OBJECT
public:
    ~TfrPage() override;

    // A card hands a page the records other cards saved, when the page asked.
    QString listenedTable() const override;
    QString listenerInterfaceName() const override;
    void refreshRecord(const QString& key) override { TCardPage::refreshRecord(key); }

    TJTable table;
    QToolBar* toolBar = nullptr;
    QAction* mnInsert = nullptr;
    QAction* mnCopyRec = nullptr;
    QAction* mnEdit = nullptr;
    QAction* mnDelete = nullptr;
    QAction* btSearch = nullptr;
    QAction* mnCopyTable = nullptr;
    QAction* mnSaveTable = nullptr;
    QAction* mnExpand = nullptr;
    QAction* mnCollapse = nullptr;
    QAction* mnColWidth = nullptr;
    QAction* mnColsWidth = nullptr;
    QAction* mnCustomize = nullptr;
    QAction* mnShowAllColumns = nullptr;
    QAction* mnHistory = nullptr;
    QAction* tbActionSeparator = nullptr;
    QAction* mnAction = nullptr;
    // The "Действия" drop-down.
    QMenu* pmTableFrameAction = nullptr;
    // The right-button menu: items mirroring tool-bar buttons.
    QMenu* popupMenu = nullptr;
    TdxGridManager* gridManager = nullptr;

    GridView* view() const { return m_view; }
    GridLayoutModel& layout() { return m_layout; }

    // ---- TCardPage
    QWidget* pageWidget() override { return this; }
    TJTable* pageTable() override { return &table; }
    void bindSelection(TSelection* sel, TJTransport* connection, TDataSet* masterTable = nullptr,
                       const QString& masterKeyField = QStringLiteral("id")) override;
    void saveSettings() override;

    // ---- The column builder: the caption translated, the column built, its
    // caption and band registered with the header manager and stored in the
    // selection column; a required column gets 1 added to its tag (its empty
    // cells are drawn light red). Returns the column's layout index.
    int addColumn(const QString& alias, const QString& caption, const QString& kind = QString(),
                  int summaryType = 0, const QString& format = QString(), TFmInterface* fi = nullptr,
                  bool required = false, const QString& modalSD = QString());
    int columnTag(const QString& alias) const { return m_tags.value(alias.toLower(), 0); }
    bool columnRequired(const QString& alias) const { return (columnTag(alias) & 1) != 0; }
    // A read-only column opens no editor; a read-only chooser column loses its
    // chooser button at prepare.
    void setColumnReadOnly(const QString& alias, bool on = true) { m_readOnly.set(alias, on); }
    bool columnReadOnly(const QString& alias) const { return m_readOnly.contains(alias); }

    // ---- TCoverTarget
    QWidget* coverWidget() override { return this; }
    void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex) override;
    // Changed after the page was prepared (a card locking a posted
    // document's lines on refresh), the buttons follow at once.
    void setCanInsert(bool on) override { canInsert = on; showButton(mnInsert, on); }
    void setCanCopyRec(bool on) override { canCopyRec = on; showButton(mnCopyRec, on); }
    void setCanDelete(bool on) override { canDelete = on; showButton(mnDelete, on); }
    void setCanEdit(bool on) override { canEdit = on; showButton(mnEdit, on); }
    int addCoverColumn(const TCoverColumnSpec& spec) override;
    void setCoverColumnHeaderDrawHook(const QString& alias, TGridHeaderDrawHook hook) override;
    void setCoverImageColumn(const QString& alias, const QList<QIcon>& images,
                             const QList<TImageChoice>& choices, bool descriptions) override;

    // In-place editing in the view (the grid's editing option). Set through
    // the facade on table pages only (TfrTable::setGridEditing).
    void applyGridEditing(bool on);
    bool gridEditing() const { return m_gridEditing; }
    // A page whose view shows another page's dataset (a second view of the
    // same lines) has no table opening of its own to build its column
    // editors on: its owner calls this once that dataset is open.
    void followShownDataSet() { installDelegates(); }

    // ---- Commands; each asks the entity interface first where it may take over.
    void insertClick();
    // The current row copied (CopyCurrentRow); the view gets the focus.
    void copyRecClick();
    virtual void editClick();
    virtual void deleteClick();
    void historyClick();
    void copyTableClick();
    // The view's rows into a file the user names.
    virtual void saveTableClick() = 0;
    // Every node (or group) of the view opened or closed.
    virtual void expandClick(bool expand);
    void customizeClick();
    // The find dialog over the view; the text found stays highlighted.
    virtual void searchClick();
    void showAllColumnsClick();
    void actionClick(const QString& caption);
    // A column button: button 0 of an editable lookup column opens the
    // chooser, anything else goes to the entity interface.
    void columnButtonClick(const QString& fieldName, int buttonIndex, const QString& typed = QString());

    // The text a lookup column's chooser starts with.
    QString typedText;

signals:
    void captionChanged(const QString& caption);

protected:
    explicit TfrPage(QWidget* owner);
    void setView(GridView* view);
    QAction* addTool(const QString& name, const QString& text);
    // The buttons both pages have, in their order: the record commands to
    // "Копировать таблицу", and the view's from "Раскрыть дерево" to "Действия".
    void addRecordTools();
    void addViewTools();
    // Connects the shared buttons to their commands; a failing command shows
    // its message instead of leaving the event loop.
    void connectTools();
    static std::function<void()> guarded(std::function<void()> command);
    QAction* mirror(QAction* source);
    // The page's keys: Insert, Ctrl+Delete, Ctrl+F; a double click edits, and
    // so does Enter while in-place editing is off (with it on, Enter on a
    // lookup column opens the chooser).
    void installKeys();
    // Steps of prepare that both pages share, in their order.
    void hideButtonsByFlags();
    static void showButton(QAction* button, bool on);
    void prepareView();
    // Builds the chooser and editor delegates of the columns once the table
    // has fields.
    void installDelegates();
    QString settingsKey(const QString& suffix) const { return objectName() + suffix; }
    TFmInterface* events() const;
    // Events go to the entity interface unless suppressed.
    bool passEvents() const { return !eventsSuppressed && fmInterface; }
    // A change the user made on a page bound to no table; handlers fill such
    // a page with its controls disabled.
    void userChanged();

    virtual void tableAfterInsert();
    virtual void tableAfterOpen();
    virtual void tableAfterScroll() {}
    virtual void tableAfterChange() {}
    // The page's own drawing rules, before the entity's.
    virtual void decorateCell(const QModelIndex& /*index*/, TGridCellDrawArgs& /*args*/) {}

    GridView* m_view = nullptr;
    GridLayoutModel m_layout;
    QHash<QString, int> m_tags;
    TReadOnlyColumns m_readOnly;
    QStringList m_delegateFields;
    bool m_delegatesPending = false;
    bool m_gridEditing = true;
    QAction* m_enterEdit = nullptr;
    QPointer<QWidget> m_chooser;
    QString m_searchText;
};

} // namespace zx
