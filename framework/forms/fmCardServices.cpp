/*
 * Stores and reloads the template that new records start from, and connects the card to
 * attachments, links, pictures and hidden detail tables. The template is an XML element in the
 * settings, with a header holding one child per filled field and one table element per page.
 * Saving rebuilds it and loading writes it back, both through the same test for editable fields.
 * In a template card the tables are mere local storage, so posts stay local and change marks are
 * reset afterwards. bindServices hands out callbacks that read the live card, and must have run
 * before the link and attachment commands are used.
 */
#include "framework/forms/fmCard.h"

#include "framework/base/CardContext.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/CardAttachments.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/forms/CardAutoInfill.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frPage.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/connection/JClient.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

namespace zx {

// ---------------------------------------------------------------------------
// Templates of new records

QDomElement TfmCard::autoInfillElement() const
{
    // An autoinfill card works over the template's own interface.
    const QString name = fAutoInfill ? fFmInterface->objectName() : AutoInfillInterfaceName(fFmInterface->objectName());
    // An ordinary card derives the template's name from its own, while a template card already
    // bears it, so both reach the same element.
    return TFmInterface::fmManager()->settings().getSettingsElement(name, QString(), QStringLiteral("autoInfill"));
}

// A field is editable if at least one place lets the user change it: the main inspector, a card
// page or a memo page. Loading and saving templates both filter by this, so a field that is
// read-only everywhere neither enters a template nor is overwritten by one.
bool TfmCard::isEditableField(const QString& fieldName) const
{
    const auto edits = [&](const TInspectorView* view) {
        const TInspectorModel* model = view->inspectorModel();
        for (int id = 0; id < model->rowTotal(); ++id) {
            const TInspectorModel::Row& r = model->row(id);
            if (!r.isCategory && CardSameText(r.fieldName, fieldName) && !model->isRowReadOnly(id))
                return true;
        }
        return false;
    };
    if (edits(cardEdit))
        return true;
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* page = qobject_cast<TfrCard*>(f); page && edits(page->cardEdit))
            return true;
        if (auto* memo = qobject_cast<TfrMemo*>(f);
            memo && CardSameText(memo->fieldName(), fieldName) && !memo->memo->isReadOnly())
            return true;
    }
    return false;
}

QStringList TfmCard::autoInfillPageColumns(TCardPage& page) const
{
    // Without a table frame of its own the page keeps every column it posts
    // but its key and its link to the header; a lookup goes by its name.
    QStringList out;
    const TSelection* sel = page.pageSelection();
    if (!sel)
        return out;
    // A lookup has an id column and a name column. The name stands for both, so the id aliases are
    // collected here to be left out.
    QStringList ids;
    for (const TModalPair& pair : sel->modalPairs())
        ids << pair.idAlias;
    for (int i = 0; i < sel->getColumnCount(); ++i) {
        const TSelectionColumn* c = sel->getColumn(i);
        const QString& name = c->alias;
        const bool named = sel->findModalPair(name) != nullptr;
        // A lookup's name passes although it has no posted field of its own. From id, item_id,
        // item and qty, where item_id and item form a pair, the result is item and qty.
        if ((c->postedField.isEmpty() && !named) || CardSameText(name, sel->keyField) ||
            CardSameText(name, QStringLiteral("id")) || CardSameText(name, sel->linkField) ||
            ids.contains(name, Qt::CaseInsensitive))
            continue;
        // A column that is read-only in the page's table is dropped; one the table does not have
        // is kept.
        if (const TField* f = page.pageTable()->findField(name); f && f->readOnly())
            continue;
        out << name;
    }
    return out;
}

// Writes the stored template into the current header record and then into the pages. An installed
// loader replaces all of this. refreshAutoInfill appends the record before it calls here.
void TfmCard::loadAutoInfill()
{
    if (autoInfillLoader()) {
        autoInfillLoader()(*this);
        return;
    }
    const QDomElement root = autoInfillElement();
    TJClient* client = serviceConnection();
    const QDomElement header = root.firstChildElement(QStringLiteral("header"));
    // Tag names are compared without regard to case. A missing tag gives the same empty text as an
    // empty one, and the caller then leaves the field as it is.
    const auto child = [](const QDomElement& parent, const QString& name) {
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (CardSameText(e.tagName(), name))
                return e.text();
        return QString();
    };
    if (!header.isNull()) {
        if (table.state() == TDataSetState::Browse)
            table.edit();
        for (int i = 0; i < table.fieldCount(); ++i) {
            TField* field = table.field(i);
            const QString name = field->fieldName();
            if (!isEditableField(name))
                continue;
            const TModalPair* pair = fSelection.findModalPair(name);
            const QString idName = pair ? pair->idAlias : QString();
            // A lookup is stored under its id: for a field customer paired with customer_id, the
            // value is read from the customer_id element.
            const QString stored = child(header, idName.isEmpty() ? name : idName);
            if (stored.isEmpty())
                continue;
            if (idName.isEmpty()) {
                // The last argument is true only for docDt in a real record, not while the
                // template itself is being edited.
                SetAutoInfillValue(*field, stored, !fAutoInfill && CardSameText(name, QStringLiteral("docDt")));
                continue;
            }
            // The name is read again: the stored id may since have been renamed.
            const QString expression = fSelection.getColumnExpression(name);
            // Splits an expression such as c.name into the join alias c and the column name.
            // Without a dot after at least one character there is no join to read from, and the
            // error below follows.
            const qsizetype dot = expression.indexOf(QLatin1Char('.'));
            const TLeftJoin* join = dot > 0 ? fSelection.findLeftJoin(expression.left(dot).trimmed()) : nullptr;
            // refreshAutoInfill turns this error into a warning. The fields and pages after this
            // one are then not filled.
            if (!join || !client)
                throw Error(QStringLiteral("Lookup of field \"") + name + QStringLiteral("\" cannot be read."));
            TJValue shown;
            TField* idField = table.findField(idName);
            if (ReadAutoInfillLookup(*client, expression.mid(dot + 1).trimmed(), join->table, join->keyField, stored,
                                     shown)) {
                field->setValue(shown);
                if (idField)
                    SetAutoInfillValue(*idField, stored);
            } else {
                // The stored id no longer leads to a row, so name and id are both emptied; keeping
                // one would leave the pair at odds.
                field->clear();
                if (idField)
                    idField->clear();
            }
        }
    }
    for (const QPointer<QWidget>& f : fFrames) {
        TCardPage* page = CardPageOf(f);
        if (!page)
            continue;
        // Rows find their page by its caption, so a page that has been renamed no longer gets its
        // stored rows. The first matching element is used and later ones are ignored.
        for (QDomElement e = root.firstChildElement(QStringLiteral("table")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("table"))) {
            if (!CardSameText(e.attribute(QStringLiteral("frame_caption")), page->pageCaption))
                continue;
            // A page with template rows of its own reads and writes them itself; saveAutoInfill
            // makes the same choice, so the two must stay in step.
            if (page->hasTemplateRows())
                page->loadTemplateRows(e);
            else if (page->pageTable()->active())
                LoadAutoInfillRows(*page->pageTable(), page->pageSelection(), autoInfillPageColumns(*page), e, client);
            break;
        }
    }
}

// Takes the place of the server save when apply runs in a template card. The element is emptied
// and built anew from the card, so values the user has cleared disappear from the template.
void TfmCard::saveAutoInfill()
{
    if (autoInfillSaver()) {
        autoInfillSaver()(*this);
        return;
    }
    cardEdit->postEditor();
    QDomElement root = autoInfillElement();
    while (!root.firstChild().isNull())
        root.removeChild(root.firstChild());
    // The attribute map is live and shrinks with each removal, so the first item is taken every
    // time instead of counting upwards.
    while (root.attributes().count() > 0)
        root.removeAttribute(root.attributes().item(0).nodeName());
    // New elements have to be created by the document that owns the settings element they are
    // appended to.
    QDomDocument doc = root.ownerDocument();
    QDomElement header = doc.createElement(QStringLiteral("header"));
    root.appendChild(header);
    for (int i = 0; i < table.fieldCount(); ++i) {
        const QString fieldName = table.field(i)->fieldName();
        if (!isEditableField(fieldName))
            continue;
        // Must be the name loadAutoInfill looks for, which is the id alias in the case of a
        // lookup.
        const QString name = AutoInfillStoredName(&fSelection, fieldName);
        const TField* f = table.findField(name);
        // A closed or empty table gives empty text, and empty values are not written, so on
        // loading such a field keeps whatever it starts with.
        const QString text = f && table.active() && !table.isEmpty() ? AutoInfillValueText(*f) : QString();
        if (text.isEmpty())
            continue;
        QDomElement e = doc.createElement(name);
        e.appendChild(doc.createTextNode(text));
        header.appendChild(e);
    }
    for (size_t i = 0; i < fFrames.size(); ++i) {
        TCardPage* page = CardPageOf(fFrames[i]);
        // The index serves both lists, so fFrames and the tabs must be in the same order. Pages
        // hidden by prepareAutoInfill are left out of the template.
        if (!page || !PageControl->isTabVisible(int(i)))
            continue;
        QDomElement e = doc.createElement(QStringLiteral("table"));
        e.setAttribute(QStringLiteral("frame_caption"), page->pageCaption);
        root.appendChild(e);
        if (page->hasTemplateRows())
            page->saveTemplateRows(e);
        else
            SaveAutoInfillRows(*page->pageTable(), page->pageSelection(), autoInfillPageColumns(*page), e);
    }
    // Only locally: a template never reaches the server.
    if (table.isEditing())
        table.post();
    // Without the reset here and in the details, hasChanges would still report changes and closing
    // would ask to save a template just stored.
    table.resetChanges();
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table())
            t->resetChanges();
}

// Fills a template card: the selection is opened for key -1, one record is appended and the
// template is written into it. Pages and handlers get the same before and after calls as around a
// load, so they can prepare and then show the values.
void TfmCard::refreshAutoInfill()
{
    TCardWaitCursor wait;
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeRefresh();
        else if (auto* detail = CardPageOf(f))
            detail->beforeLoad();
    }
    fFmInterface->doBeforeRefresh(this, &table);
    fSelection.recordId = QStringLiteral("-1");
    fSelection.additionalWhere.clear();
    fSelection.selectFromDB(nullptr);
    table.append();
    // A template that cannot be read in full does not keep the card from opening; the user is
    // warned and sees what was filled up to that point.
    try {
        loadAutoInfill();
    } catch (const Error& e) {
        ShowWarning(Translate(QStringLiteral("Ошибка автозаполнения: ")) + e.message());
    }
    framesAfterLoad();
    fFmInterface->doAfterRefresh(this, &table);
    // Posting locally and resetting the marks makes the loaded template count as unchanged, so
    // closing it untouched raises no question.
    if (table.isEditing())
        table.post();
    table.resetChanges();
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table()) {
            if (t->isEditing())
                t->post();
            t->resetChanges();
        }
    firstLoad = false;
}

void TfmCard::prepareAutoInfill()
{
    // Column defaults would otherwise appear in the appended record and be saved as if they
    // belonged to the template.
    for (int i = 0; i < fSelection.getColumnCount(); ++i)
        fSelection.getColumn(i)->defaultValue.clear();
    HideReadOnlyRows(*cardEdit);
    for (int i = int(fFrames.size()) - 1; i >= 0; --i) {
        QWidget* f = fFrames[size_t(i)];
        // A page has to earn its tab; a frame of none of the kinds below stays hidden.
        bool keep = false;
        if (auto* page = qobject_cast<TfrCard*>(f)) {
            // Read-only rows must be hidden first, as the next line keeps the page only if some
            // row is still visible.
            HideReadOnlyRows(*page->cardEdit);
            keep = !page->cardEdit->visibleRowsInOrder().empty();
        } else if (auto* memo = qobject_cast<TfrMemo*>(f)) {
            keep = !memo->memo->isReadOnly();
        } else if (auto* detail = dynamic_cast<TfrPage*>(f)) {
            // A template holds rows a new record starts with: a page that
            // takes no new rows, or shows no column to fill, has no place in it.
            keep = detail->pageKind() == TCardPageKind::Table && detail->canInsert;
            if (keep) {
                const QStringList editable = autoInfillPageColumns(*detail);
                HideReadOnlyColumns(detail->layout(), [&](const GridLayoutModel::Column& c) {
                    return !editable.contains(c.fieldName, Qt::CaseInsensitive);
                });
                // With no column left to fill, the page could not contribute to the template, so
                // its tab goes as well.
                keep = !editable.isEmpty();
            }
        }
        PageControl->setTabVisible(i, keep);
    }
    // With no tab left, the page control would be an empty area, so it is hidden as a whole.
    bool anyTab = false;
    for (int i = 0; i < PageControl->count(); ++i)
        anyTab = anyTab || PageControl->isTabVisible(i);
    if (!anyTab)
        PageControl->hide();
}

// ---------------------------------------------------------------------------
// Services around the record

TJClient* TfmCard::serviceConnection() const
{
    // The card's own connection is used if it is of the needed type, otherwise the one from the
    // card context. loadAutoInfill tests the result for null before it reads lookups.
    if (auto* client = dynamic_cast<TJClient*>(connection()))
        return client;
    return TCardContext::connection();
}

// The callbacks capture the card and read its table when called, so they follow a record from new
// to saved. The table id and the connection are copied once. If the structure cannot be read, the
// table id stays 0.
void TfmCard::bindServices()
{
    int tableId = 0;
    try {
        if (TTableStructure* t = schemaTable())
            tableId = t->table_id;
    } catch (const Error&) {
    }
    // Zero stands for no record: the table is closed or empty, or the id is missing or null.
    const auto recordId = [this]() -> qint64 {
        if (!table.active() || table.isEmpty())
            return 0;
        const TField* id = table.findField(QStringLiteral("id"));
        return id && !id->isNull() ? id->asLargeInt() : 0;
    };
    // A posting error leaves a saved record: the caller goes on by its id.
    const auto save = [this] { apply(true); };

    m_attachments->TableId = tableId;
    m_attachments->RecordId = recordId;
    m_attachments->AttachmentCount = [this] {
        const TField* f = table.active() && !table.isEmpty() ? table.findField(QStringLiteral("attachment_count"))
                                                             : nullptr;
        return f ? f->asInteger() : 0;
    };
    m_attachments->SaveRecord = save;

    m_links.card = this;
    m_links.fi = fFmInterface;
    m_links.connection = serviceConnection();
    m_links.table = &table;
    m_links.tableId = tableId;
    m_links.updateTable = fSelection.tableName;
    m_links.modal = m_modal;
    m_links.SaveRecord = save;
    // The editor is posted first, so text still being typed counts as a change.
    m_links.HasChanges = [this] {
        cardEdit->postEditor();
        return hasChanges();
    };
    // Takes the first row in display order that has a field; category headings and rows without
    // one are passed over.
    for (int id : cardEdit->inspectorModel()->rowsInOrder()) {
        const TInspectorModel::Row& r = cardEdit->inspectorModel()->row(id);
        if (!r.isCategory && !r.fieldName.isEmpty()) {
            m_links.firstRowField = r.fieldName;
            break;
        }
    }
    TCardLinks::bindAction(mnHistory, QString::fromLatin1(TCardLinks::kHistory));
    TCardLinks::bindAction(mnRegMoving, QString::fromLatin1(TCardLinks::kRegMoving));
    TCardLinks::bindAction(mnDocSubordination, QString::fromLatin1(TCardLinks::kDocSubordination));
}

void TfmCard::attachmentClick()
{
    cardEdit->postEditor();
    // Built at each click, so the menu reflects the record as it is now.
    m_attachments->buildMenu();
    QToolButton* button = m_attachments->button();
    // The point lies at the button's left edge and one button height down: with a height of 24 it
    // is 0, 24, and the menu opens just below.
    m_attachments->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfmCard::historyClick()
{
    // As in the commands that follow, typed text has to reach the table before the link looks at
    // the record.
    cardEdit->postEditor();
    m_links.openHistory();
}

void TfmCard::regMovingClick()
{
    cardEdit->postEditor();
    m_links.openRegMoving();
}

void TfmCard::docSubordinationClick()
{
    cardEdit->postEditor();
    m_links.openDocSubordination();
}

void TfmCard::mergeClick()
{
    cardEdit->postEditor();
    m_links.startMerge();
}

// An empty idField turns pictures off: the menu is hidden, and fieldChanged and loadPicture do
// nothing. The fields are set before updateMenu so that it works with the new values. Settings are
// loaded under the same condition as closeEvent saves them.
void TfmCard::setPictureFields(const QString& idField, const QString& versionField, const QString& nameField,
                               TFmInterface* fmInterface, bool readOnly)
{
    m_picturePane->pictureIdField = idField;
    m_picturePane->pictureVersionField = versionField;
    m_picturePane->pictureNameField = nameField;
    m_picturePane->pictureFmInterface = fmInterface;
    m_picturePane->pictureReadOnly = readOnly;
    m_picturePane->updateMenu();
    mnPicture->setVisible(!idField.isEmpty());
    if (!idField.isEmpty())
        m_picturePane->loadSettings(fFmInterface);
}

void TfmCard::loadPicture()
{
    if (m_picturePane && !m_picturePane->pictureIdField.isEmpty())
        m_picturePane->loadPicture();
}

void TfmCard::placePicturePane()
{
    const int at = m_imageSplitter->indexOf(m_picturePane);
    const int wanted = m_picturePane->leftAligned() ? 0 : 1;
    if (at != wanted) {
        // The width is read before the move, since inserting the pane lets the splitter lay out
        // its parts again.
        const int paneWidth = m_picturePane->width();
        m_imageSplitter->insertWidget(wanted, m_picturePane);
        QList<int> sizes = m_imageSplitter->sizes();
        // The pane keeps its width and the other part gets the rest: 700 and 300 with the pane
        // moved to the left become 300 and 700. If the sizes are still 0 and 0 and the pane is 250
        // wide, the total is raised to 350, which leaves 100 for the other part.
        const int total = std::max(sizes[0] + sizes[1], paneWidth + 100);
        sizes[wanted] = paneWidth;
        sizes[1 - wanted] = total - paneWidth;
        m_imageSplitter->setSizes(sizes);
    }
    m_picturePane->setVisible(m_picturePane->mnPicture->isChecked());
    // isVisible() is also false while the form itself is not shown, so no picture is loaded at
    // that time.
    if (m_picturePane->isVisible())
        loadPicture();
}

// Tries the header's fixed name first, then the hidden details, then the pages. Returns null if
// none fits.
TDataSet* TfmCard::findTable(const QString& name)
{
    if (CardSameText(name, QStringLiteral("table")))
        return &table;
    if (TJTable* hidden = findHiddenDetail(name))
        return hidden;
    try {
        // The parser takes the name of a value, so a dummy field part is added and only the page
        // index is used. A name it rejects is simply not a page.
        const TCardValueTarget t = ParseCardValueName(name + QStringLiteral("+x"));
        if (TCardPage* page = detailFrame(t.pageIndex))
            return page->pageTable();
    } catch (const Error&) {
    }
    return nullptr;
}

// Adds a detail table that has no page. An empty name or one findTable already knows is refused,
// without regard to case, so a hidden table cannot shadow a page or the header.
TJTable* TfmCard::addHiddenDetail(const QString& name, const QString& linkField)
{
    if (name.isEmpty() || findTable(name))
        throw Error(QStringLiteral("Table \"") + name + QStringLiteral("\" already exists (TfmCard.addHiddenDetail)."));
    THiddenDetail detail;
    detail.name = name;
    detail.selection = fSelection.addDetail(linkField);
    detail.table = std::make_unique<TJTable>();
    // m_hiddenDetails owns the table and the caller gets a borrowed pointer. Moving the entry into
    // the list moves the unique_ptr and not the table, so t remains valid.
    TJTable* t = detail.table.get();
    t->JClient = table.JClient.get();
    detail.selection->setTable(t);
    t->KeyField = detail.selection->keyField;
    // The master link keeps the rows of this record in view and gives rows
    // made under a new record its key once the server has made it.
    t->setMasterSource(&table, fSelection.keyField, linkField);
    m_hiddenDetails.push_back(std::move(detail));
    return t;
}

TJTable* TfmCard::findHiddenDetail(const QString& name) const
{
    // addHiddenDetail keeps the names distinct, so the first match is the only one.
    for (const THiddenDetail& d : m_hiddenDetails)
        if (CardSameText(d.name, name))
            return d.table.get();
    return nullptr;
}

TSelection* TfmCard::hiddenDetailSelection(const QString& name) const
{
    for (const THiddenDetail& d : m_hiddenDetails)
        if (CardSameText(d.name, name))
            return d.selection;
    // Null tells the caller that no hidden detail has this name; header and page names are not
    // looked up here.
    return nullptr;
}

} // namespace zx
