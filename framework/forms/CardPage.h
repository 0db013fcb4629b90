#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QDomElement;

namespace zx {

class TDataSet;
class TDatabaseStructure;
class TFmInterface;
class TJTable;
class TJTransport;
class TSelection;

enum class TCardPageKind { Table, TreeList };

// What a card asks of a detail page (a table page or a tree-list page). The
// card drives its pages through these steps only, always in page order, so a
// page works the same under a card, a special form or a test.
class TCardPage {
public:
    virtual ~TCardPage() = default;

    virtual TCardPageKind pageKind() const = 0;
    virtual QWidget* pageWidget() = 0;
    // The page table (key field "id"), owned by the page.
    virtual TJTable* pageTable() = 0;
    TSelection* pageSelection() const { return m_selection; }

    // The owner's binding: the table gets the connection, becomes a detail of
    // masterTable (master field = masterKeyField, detail field = the
    // selection's link field) when the selection has a link field and a
    // master table is given, and the selection is bound to the table.
    virtual void bindSelection(TSelection* sel, TJTransport* connection, TDataSet* masterTable = nullptr,
                               const QString& masterKeyField = QStringLiteral("id")) = 0;

    // ---- The card's frame steps.
    // End of the card's creation, after the set-up handler built the columns.
    virtual void prepare() = 0;
    // Start of every load of the card (the filter into the selection).
    virtual void beforeLoad() = 0;
    // End of every load of the card.
    virtual void afterLoad() = 0;
    // Start of the card's apply: a row being edited is posted locally.
    virtual void beforeSave() = 0;
    // Closing of the card.
    virtual void saveSettings() = 0;
    // First load of a duplicate: the rows of the source card's page of the
    // same kind and caption become new rows of this page.
    virtual void copyRowsFrom(TCardPage& source) = 0;

    // ---- Table pages only; the others answer as a page that never takes part.
    // Registered for record updates: the card calls refreshRecord when a card
    // of the same update table saved a record.
    virtual bool recordUpdates() const { return false; }
    virtual void refreshRecord(const QString& /*key*/) {}
    // The rows of the card's autoinfill template, one "table" element a page.
    virtual bool hasTemplateRows() const { return false; }
    virtual void saveTemplateRows(QDomElement& /*element*/) {}
    virtual void loadTemplateRows(const QDomElement& /*element*/) {}
    virtual void updateCaption() {}

    // ---- State the owner sets.
    // Untranslated; the key of every page look-up.
    QString pageCaption;
    QPointer<TFmInterface> fmInterface;
    // The form every event names as fm.
    QPointer<QWidget> ownerForm;
    // Where the history button learns whether a table keeps history; not owned.
    TDatabaseStructure* schema = nullptr;
    // The card's setFrameCaption; a page without it keeps its caption (pages
    // of other forms).
    std::function<void(const QString& caption)> OnCaptionChange;
    // While set, the table events are not passed on to the entity interface.
    bool eventsSuppressed = false;
    // A user's change of a page bound to no server table (see
    // boundToNoTable): the card puts its header into edit, so that the change
    // counts and closing asks to save it.
    std::function<void()> OnUserChange;

    // A page whose selection is no detail and names neither FROM nor an
    // update table: the card never loads or saves it; its rows are what the
    // handlers put in.
    bool boundToNoTable() const;

    bool canInsert = true;
    bool canCopyRec = true;
    bool canEdit = true;
    bool canDelete = true;

protected:
    TSelection* m_selection = nullptr;
};

} // namespace zx
