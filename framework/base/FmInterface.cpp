/*
 * Implements the description of an entity's window: how it is opened, shown modally, found again
 * and closed, and how its events reach the handlers. open() leaves its parameters in the manager's
 * request, lets the registered factory build the form, and lists the form in m_forms until it is
 * closed or destroyed. Choosers and template cards run on temporary copies whose object name
 * differs, which separates their settings from the original's. The do... relays pack arguments for
 * the handlers, and several of them ignore forms that are not listed yet. Grid column buttons lead
 * to choosers, cards or the column handler.
 */
#include "framework/base/FmInterface.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/SqlText.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"
#include "framework/base/HtmlHelpRouter.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridItemDelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QMdiArea>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace zx {

namespace {

// Holds the interfaces created with an owner, in order of creation. The list does not own them;
// the destructor takes each one out.
std::vector<TFmInterface*>& interfaces()
{
    static std::vector<TFmInterface*> list;
    return list;
}

} // namespace

// Turns a value passed to open() into a field value. A null variant becomes an empty value, and a
// type not listed here goes in as text.
TJValue VariantToJValue(const QVariant& v)
{
    if (v.isNull())
        return TJValue();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return TJValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TJValue(v.toInt());
    // Unsigned and long values take the 64-bit route: 3000000000 fits a UInt but would overflow a
    // 32-bit int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return TJValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return TJValue(v.toDouble());
    case QMetaType::QDateTime:
        return TJValue::fromDateTime(v.toDateTime());
    case QMetaType::QDate:
        // A plain date becomes midnight, or the first valid moment of that day where a clock
        // change skips midnight.
        return TJValue::fromDateTime(v.toDate().startOfDay());
    default:
        return TJValue(v.toString());
    }
}

namespace {

// Splits "table+field" or "table-field" at the first separator.
bool splitAt(const QString& name, QChar separator, QString& table, QString& field)
{
    // With '+' as separator, "goods+price" gives table "goods" and field "price". Later separators
    // stay in the field part, and without a separator both outputs are left untouched.
    const qsizetype at = name.indexOf(separator);
    if (at < 0)
        return false;
    table = name.left(at);
    field = name.mid(at + 1);
    return true;
}

TDataSet* cardTable(TFmDataSetHost* host, const QString& name)
{
    TDataSet* table = host->findTable(name);
    if (!table)
        throw Error(Translate(QStringLiteral("Карточка не содержит набора данных \"%1\".")).arg(name));
    return table;
}

TFolderFieldChooser& folderChooserSlot()
{
    // A slot filled from outside, so that this code can call the folder chooser without depending
    // on it. It stays empty until setFolderFieldChooser() is called.
    static TFolderFieldChooser chooser;
    return chooser;
}

// The lookup pairs of a column's field live in the selection that loaded the
// table; a column without one is a set-up fault worth a clear message.
const TSelection& selectionOf(const TDataSet* table)
{
    const auto* jt = dynamic_cast<const TJTable*>(table);
    const auto* sel = jt ? dynamic_cast<const TSelection*>(jt->selection) : nullptr;
    if (!sel)
        throw Error(QStringLiteral("Table has no selection (TFmInterface.columnButtonClick)."));
    return *sel;
}

QString lookupKeyField(const TDataSet* table, const QString& fieldName)
{
    // Finds the field that holds the id behind a displayed name, so the buttons can read or clear
    // the key along with the text.
    return selectionOf(table).getModalPairByAlias(fieldName).idAlias;
}

// "fm is FormClass": the class or one derived from it.
bool isInstanceOf(const QObject* fm, const QString& className)
{
    if (!fm || className.isEmpty())
        return false;
    for (const QMetaObject* m = fm->metaObject(); m; m = m->superClass()) {
        // className() includes the namespace, while FormClass holds the bare name: "zx::TfmCard"
        // is compared as "TfmCard", ignoring case. Walking up the base classes accepts derived
        // forms too.
        QString name = QString::fromLatin1(m->className());
        const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
        if (colon >= 0)
            name = name.mid(colon + 2);
        if (name.compare(className, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

TFmInterface::TFmInterface(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
    // An interface with an owner can be found through the registry. Temporary copies have none and
    // stay out of it, so a chooser's copy does not turn up in lookups by name.
    if (owner) {
        interfaces().push_back(this);
        m_registered = true;
    }
}

TFmInterface::~TFmInterface()
{
    // The flag remembers whether the constructor registered the object, so an unregistered copy
    // skips the search.
    if (m_registered) {
        auto& list = interfaces();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

const std::vector<TFmInterface*>& TFmInterface::registry()
{
    return interfaces();
}

void TFmInterface::copyFrom(const TFmInterface& s)
{
    // Copies settings and handlers but not the object name, the template link or the open forms: a
    // copy starts with no windows and gets its name from the caller. A new property that choosers
    // should inherit has to be added here.
    FormClass = s.FormClass;
    Caption = s.Caption;
    CaptionNew = s.CaptionNew;
    Card = s.Card;
    CardNew = s.CardNew;
    Enabled = s.Enabled;
    ImageIndex = s.ImageIndex;
    OnFormCreate = s.OnFormCreate;
    OnFormClose = s.OnFormClose;
    AfterInsert = s.AfterInsert;
    AfterRefresh = s.AfterRefresh;
    BeforeRefresh = s.BeforeRefresh;
    BeforePost = s.BeforePost;
    AfterPost = s.AfterPost;
    BeforeDelete = s.BeforeDelete;
    OnActionClick = s.OnActionClick;
    OnButtonColumnClick = s.OnButtonColumnClick;
    OnModalDialogClose = s.OnModalDialogClose;
    OnFieldChange = s.OnFieldChange;
    OnGridDrawCell = s.OnGridDrawCell;
    OnGridDrawFooter = s.OnGridDrawFooter;
    OnCardDrawValue = s.OnCardDrawValue;
    OnCalcFields = s.OnCalcFields;
    OnTableEditing = s.OnTableEditing;
    OnMenuInsert = s.OnMenuInsert;
    OnMenuEdit = s.OnMenuEdit;
    OnMenuDelete = s.OnMenuDelete;
    OnPageChange = s.OnPageChange;
    OnFilterPanelChange = s.OnFilterPanelChange;
    OnApply = s.OnApply;
    OnPrintReport = s.OnPrintReport;
}

void TFmInterface::setTemplateInterface(TFmInterface* source)
{
    // A copy of a copy still points to where the first copy came from, so
    // every chooser context shares one help topic.
    m_template = source && source->m_template ? source->m_template.data() : source;
}

TfmManager* TFmInterface::fmManager()
{
    const auto& list = TfmManager::managers();
    if (list.empty())
        throw Error(QStringLiteral("fmManager not found."));
    // The first manager serves the interfaces. Having none is an error, so code that may run
    // during shutdown has to test the list before calling this.
    return list.front();
}

// ---------------------------------------------------------------------------
// Opening

QWidget* TFmInterface::open(const QVariantList& values, const QString& key, bool modal, QWidget* duplicateOf)
{
    // A window already open under the same key is brought to the front and returned; otherwise a
    // new form is built. A modal call returns null, and does so after the window has gone.
    TfmManager* manager = fmManager();
    // Each new record is a window of its own: an unsaved new card must not
    // swallow a second "new" or a duplicate.
    if (!modal && !key.isEmpty() && key != QLatin1String("-1")) {
        if (QWidget* form = findForm(key)) {
            // A form in an envelope is restored and activated through that envelope; a form
            // without one is a window of its own and is handled directly.
            if (TfmEnvelop* envelope = TfmManager::envelopeOf(form)) {
                envelope->showFromMinimized();
                envelope->show();
                if (QMdiArea* area = envelope->mdiArea())
                    area->setActiveSubWindow(envelope);
                envelope->raise();
            } else {
                if (form->windowState() & Qt::WindowMinimized)
                    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
                form->show();
                form->raise();
            }
            // The constructor of this card ran long ago, so the values have to be written into its
            // tables now. Other form classes are just brought forward.
            if (TSettingsStore::formClassName(form).compare(QLatin1String("TfmCard"), Qt::CaseInsensitive) == 0)
                applyValues(form, values);
            return form;
        }
    }

    // Checked before the pending request is touched.
    if (!TfmManager::findFormClass(FormClass))
        throw Error(QStringLiteral("Class \"%1\" not found.").arg(FormClass));

    // The factory takes no arguments, so what the form needs to know is left here before
    // construct() runs. The template fields are reset as well, otherwise an earlier
    // editAutoInfill() would still show through.
    TOpenRequest& r = manager->request();
    r.requestInterface = this;
    r.requestKey = key;
    r.requestModal = modal;
    r.autoInfill = false;
    r.autoInfillCard = nullptr;
    r.duplicateOf = duplicateOf;
    r.requestValues = values;

    // A throwing constructor (OnFormCreate) leaves nothing behind: the form is
    // neither listed nor registered yet.
    std::unique_ptr<QWidget> form(construct());

    // The order is the interface's own image, then the manager's default icon, then the
    // application's. An index outside the image list falls through to the defaults.
    if (ImageIndex >= 0 && ImageIndex < int(manager->Images.size()))
        form->setWindowIcon(manager->Images[size_t(ImageIndex)]);
    else if (!manager->DefaultIcon.isNull())
        form->setWindowIcon(manager->DefaultIcon);
    else
        form->setWindowIcon(QApplication::windowIcon());

    // Listed after construction, so isOpenForm() is false while the constructor runs and the
    // relays that test it stay silent during the set-up.
    m_forms.push_back({key, form.get()});
    QWidget* raw = form.get();
    // Covers a form deleted without formClosed(). With this interface as the context, the
    // connection ends with it, which matters for the short-lived copies.
    connect(raw, &QObject::destroyed, this, [this, raw] { forget(raw); });

    if (modal) {
        manager->addForm(raw);
        raw->hide();
        // Ownership passes to showModal(), which blocks until the window is hidden or destroyed.
        showModal(form.release());
        return nullptr;
    }
    try {
        manager->envelope(raw);
        manager->addForm(raw);
    } catch (...) {
        // Taken off the list before the exception leaves, after which the unique_ptr deletes the
        // form.
        forget(raw);
        throw;
    }
    QWidget* shown = form.release();
    return shown;
}

QWidget* TFmInterface::construct()
{
    const TfmManager::TFormFactory* factory = TfmManager::findFormClass(FormClass);
    // An unregistered class and a factory that returns null end in the same error, so callers get
    // a valid form or an exception.
    QWidget* form = factory ? (*factory)() : nullptr;
    if (!form)
        throw Error(QStringLiteral("Class \"%1\" not found.").arg(FormClass));
    return form;
}

void TFmInterface::editAutoInfill(QWidget* card)
{
    TfmManager* manager = fmManager();
    if (!TfmManager::findFormClass(FormClass))
        throw Error(QStringLiteral("Class \"%1\" not found.").arg(FormClass));
    // The template card works over a copy of its own name, so that its
    // position, layouts and template are kept apart from the card's.
    TFmInterface copy(nullptr, objectName() + QStringLiteral("_AUTOINFILL"));
    copy.copyFrom(*this);
    TOpenRequest& r = manager->request();
    r.requestInterface = &copy;
    // The same key that open() treats as a new record. The request also points to the card whose
    // template is being edited.
    r.requestKey = QStringLiteral("-1");
    r.requestModal = true;
    r.autoInfill = true;
    r.autoInfillCard = card;
    r.requestValues.clear();
    r.duplicateOf = nullptr;
    std::unique_ptr<QWidget> form(copy.construct());
    // The form is registered with the manager but not entered in the copy's m_forms; showModal()
    // allows for that when it cleans up.
    manager->addForm(form.get());
    form->hide();
    copy.showModal(form.release());
}

QWidget* TFmInterface::showModal(QWidget* form)
{
    // The form is freed when its modal showing ends, however it ends.
    std::unique_ptr<QWidget> owned(form);
    QPointer<QWidget> guard(form);
    // The unique_ptr owns the form here. If Qt also deleted it on close, there would be two
    // owners.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Closing a window hides it, so watching for Hide catches both close() and hide(). The event
    // itself is passed on unchanged.
    struct HideWatch : QObject {
        QEventLoop* loop;
        explicit HideWatch(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } watch(&loop);
    form->installEventFilter(&watch);
    connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // The form may have closed itself while being shown. Its quit() would then have come before
    // exec(), where it has no effect, and the loop would wait without end.
    if (guard && guard->isVisible())
        loop.exec();
    if (guard) {
        // A chooser opened by open() is in m_forms, while a template card is known to the manager
        // alone, so both lists are asked. A form that already went through formClosed() is in
        // neither.
        guard->removeEventFilter(&watch);
        // Hidden without closing: it still has to leave the lists.
        if (isOpenForm(guard) || fmManager()->isRegistered(guard))
            formClosed(guard);
    } else {
        // Something else deleted the form during the loop, so the pointer is let go to avoid a
        // second delete.
        owned.release();
    }
    return nullptr;
}

// Writes name and value pairs into the form's tables. "goods+price" inserts a row in goods and
// sets price, "goods-price" sets it in the current row, and a plain "price" goes to the main data
// set, named "table". Forms that host no data sets are skipped.
void TFmInterface::applyValues(QWidget* form, const QVariantList& values)
{
    auto* host = dynamic_cast<TFmDataSetHost*>(form);
    if (!host)
        return;
    // Integer division drops a last name without a value: five entries make two pairs.
    const qsizetype pairs = values.size() / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const QString name = values[i * 2].toString();
        const TJValue value = VariantToJValue(values[i * 2 + 1]);
        QString tableName, fieldName;
        if (splitAt(name, QLatin1Char('+'), tableName, fieldName)) {
            TDataSet* table = cardTable(host, tableName);
            // Inserts for each '+' entry, so further fields of the same new row belong under '-',
            // which continues a row already being edited. {"goods+id", 5, "goods-qty", 2} fills
            // one row.
            table->insert();
            table->fieldByName(fieldName)->setValue(value);
        } else if (splitAt(name, QLatin1Char('-'), tableName, fieldName)) {
            TDataSet* table = cardTable(host, tableName);
            if (!table->isEditing())
                table->edit();
            table->fieldByName(fieldName)->setValue(value);
        } else {
            TDataSet* table = cardTable(host, QStringLiteral("table"));
            // Edit mode is entered from Browse alone, so a record just being inserted keeps its
            // state and receives the value.
            if (table->state() == TDataSetState::Browse)
                table->edit();
            table->fieldByName(name)->setValue(value);
        }
    }
}

QWidget* TFmInterface::findForm(const QString& key) const
{
    // Entries whose form is already gone are passed over. If two forms share a key, the one opened
    // first is found.
    for (const TOpenForm& f : m_forms)
        if (f.form && f.key == key)
            return f.form;
    return nullptr;
}

// Changes the key under which open() finds the window, for instance once a new record has got its
// id. A form that is not listed is ignored.
void TFmInterface::setFormKey(QWidget* form, const QString& key)
{
    for (TOpenForm& f : m_forms)
        if (f.form.data() == form) {
            f.key = key;
            return;
        }
}

bool TFmInterface::isOpenForm(const QWidget* form) const
{
    if (!form)
        return false;
    return std::any_of(m_forms.begin(), m_forms.end(), [form](const TOpenForm& f) { return f.form.data() == form; });
}

void TFmInterface::forget(QWidget* form)
{
    // When destroyed() arrives, QPointer has already been cleared, so the entry is recognised by
    // its null pointer and not by address. The form parameter is just compared, not dereferenced,
    // and may point to an object being destroyed.
    m_forms.erase(std::remove_if(m_forms.begin(), m_forms.end(),
                                 [form](const TOpenForm& f) { return f.form.data() == form || !f.form; }),
                  m_forms.end());
}

void TFmInterface::formClosed(QWidget* form)
{
    // Takes a closing form out of its envelope, out of m_forms and out of the manager. Modal forms
    // have no envelope and go straight to the lists.
    if (TfmEnvelop* envelope = TfmManager::envelopeOf(form)) {
        // The envelope stays while its form refuses to close; once the form
        // has gone, it closes too, unless it started the closing itself.
        envelope->releaseForm();
        if (!envelope->isClosing())
            envelope->close();
    }
    forget(form);
    // Tested first because fmManager() raises when there is no manager, as can happen while the
    // program shuts down.
    if (!TfmManager::managers().empty())
        fmManager()->deleteForm(form);
}

// ---------------------------------------------------------------------------
// Choosers

QString TFmInterface::chooserName(const QString& frameName, const QString& fieldName) const
{
    // Gives the chooser a settings name per field: interface "fiOrder", frame "goods" and field
    // "unit" make "fiOrder__ModalDialog__goods___unit". Changing the pattern would detach the
    // settings stored under the old names.
    return objectName() + QStringLiteral("__ModalDialog__") +
           (frameName.isEmpty() ? QString() : frameName + QLatin1Char('_')) + QStringLiteral("__") + fieldName;
}

void TFmInterface::showModalDialog(TDataSet* table, const QString& fieldName, const QString& caption,
                                   TFmInterface* templ, const QString& keyField, const QString& nameField,
                                   const QString& searchText, const QString& modalSD, QWidget* fm,
                                   const QString& frameName)
{
    if (!templ)
        throw Error(QStringLiteral("Template interface is not specified."));
    // Freed on every way out, also when the chooser raises.
    TFmInterface copy;
    copy.copyFrom(*templ);
    copy.setTemplateInterface(templ);
    copy.Caption = Translate(QStringLiteral("Выбор: ")) + Translate(caption);
    copy.setObjectName(chooserName(frameName, fieldName));
    copy.setChooser(true);

    // These fields tell the chooser where to write the choice. They are set before open(), which
    // fills its own part of the request and leaves them alone.
    TOpenRequest& r = fmManager()->request();
    r.chooserDataSet = table;
    r.chooserField = fieldName;
    r.chooserKeyField = keyField;
    r.chooserNameField = nameField;
    r.chooserModalSD = modalSD;
    r.chooserSearchText = searchText;

    QString keyName;
    QString before;
    const TField* key = nullptr;
    // Remembers the key as text, to see later whether the user chose something else. If the
    // selection has no lookup pair for the field, there is nothing to compare and
    // OnModalDialogClose is not raised.
    if (auto* jt = dynamic_cast<TJTable*>(table)) {
        if (auto* sel = dynamic_cast<TSelection*>(jt->selection)) {
            if (const TModalPair* pair = sel->findModalPair(fieldName)) {
                keyName = pair->idAlias;
                key = table->fieldByName(keyName);
                before = key->asString();
            }
        }
    }

    // Blocks until the chooser has gone, so the comparison below sees the final value. The modal
    // flag also skips the search for an open window.
    copy.open({}, QStringLiteral("0"), true);

    // Raised on this interface, whose form holds the field, and not on the chooser's copy.
    // Choosing the same record again, or leaving without a choice, raises nothing.
    if (key && key->asString() != before)
        doModalDialogClose(fm, table, keyName);
}

void TFmInterface::setFolderFieldChooser(TFolderFieldChooser chooser)
{
    folderChooserSlot() = std::move(chooser);
}

const TFolderFieldChooser& TFmInterface::folderFieldChooser()
{
    return folderChooserSlot();
}

void TFmInterface::columnButtonClick(const TButtonColumn& column, int buttonIndex, QWidget* fm, TDataSet* table,
                                     const QString& fieldName, const QString& searchText)
{
    // Handles the buttons of lookup, folder, journal and document columns itself; what no branch
    // takes goes to OnButtonColumnClick. A column without an editor counts as plain text and ends
    // up there too.
    const TEditorKind kind = column.editor ? column.editor->kind : TEditorKind::Text;
    auto* target = column.editor ? qobject_cast<TFmInterface*>(column.editor->fmInterface.data()) : nullptr;
    // A card opened from a modal window must be modal too, or it would sit
    // behind it out of reach.
    const bool modal = TfmManager::envelopeOf(fm) == nullptr;
    // Pairs a name with a field of the row, prefixed by the column's field: for "base" it starts
    // "docId;base_docId;docDt;base_docDt". The chooser receives it as its modalSD.
    const QString journalModalSD =
        QStringLiteral("docId;%1_docId;docDt;%1_docDt;table_id;%1_table_id;tableCaption;%1_table_caption;"
                       "amount;%1_amount;currency;%1_currency")
            .arg(fieldName);

    if (kind == TEditorKind::Modal && buttonIndex == 1 && target && target->Card) {
        const QString key = table->fieldByName(lookupKeyField(table, fieldName))->asString();
        // An empty lookup opens nothing, and the click still counts as handled, so the column
        // handler below is not called.
        if (!key.isEmpty())
            target->Card->open({}, key, modal);
        return;
    }
    // Button 0 lets the user choose a folder and button 1 clears the choice. In a read-only column
    // neither branch applies, and the click goes on to the column handler.
    if (kind == TEditorKind::Folder && buttonIndex == 0 && column.editable) {
        const TSelection& sel = selectionOf(table);
        TFolderFieldChoice choice;
        choice.table = table;
        choice.tableName = sel.tableName;
        choice.showDeleted = sel.columnExists(QStringLiteral("isDeleted"));
        choice.rootCaption =
            target && !target->Caption.isEmpty() ? target->Caption : Translate(QStringLiteral("Корень"));
        choice.nameField = fieldName;
        choice.idField = lookupKeyField(table, fieldName);
        const TFolderFieldChooser& chooser = folderFieldChooser();
        if (!chooser)
            throw Error(TAvailability::notImplementedTip());
        chooser(choice);
        return;
    }
    if (kind == TEditorKind::Folder && buttonIndex == 1 && column.editable) {
        const QString idField = lookupKeyField(table, fieldName);
        // The table may stay out of edit mode, and then the fields are left alone. Id and name are
        // cleared together so that the row does not show a name without its key.
        if (table->state() == TDataSetState::Browse)
            table->edit();
        if (!table->isEditing())
            return;
        table->fieldByName(idField)->clear();
        table->fieldByName(fieldName)->clear();
        return;
    }
    // The visible field here is the column's name plus "_docNo", so the lookup pair has to be
    // defined under that alias. Without a target interface showModalDialog() raises an error.
    if (kind == TEditorKind::Journ && buttonIndex == 0 && column.editable) {
        showModalDialog(table, fieldName + QStringLiteral("_docNo"), column.caption, target, QStringLiteral("id"),
                        QStringLiteral("docNo"), searchText, journalModalSD, fm, column.frameName);
        return;
    }
    if (kind == TEditorKind::Doc && buttonIndex == 0 && column.editable) {
        showModalDialog(table, fieldName + QStringLiteral("_docNo"), column.caption, target, QStringLiteral("id"),
                        QStringLiteral("docNo"), searchText, QStringLiteral("docDt;%1_docDt").arg(fieldName), fm,
                        column.frameName);
        return;
    }
    // Opening the document does not ask whether the column is editable, so it works in read-only
    // grids as well.
    if (kind == TEditorKind::Journ && buttonIndex == 1) {
        openJournalDocument(fieldName, table, fm);
        return;
    }
    if (kind == TEditorKind::Doc && buttonIndex == 1 && target && target->Card) {
        const QString keyField = lookupKeyField(table, fieldName + QStringLiteral("_docNo"));
        const int id = table->fieldByName(keyField)->asInteger();
        if (id > 0)
            target->Card->open({}, QString::number(id), modal);
        return;
    }
    // The click is passed on when the form is of this interface's own class or derived from it.
    if (OnButtonColumnClick && isInstanceOf(fm, FormClass)) {
        TFmButtonColumnArgs a{fm, table, fieldName, buttonIndex};
        OnButtonColumnClick(a);
    }
}

void TFmInterface::openJournalDocument(const QString& fieldName, TDataSet* table, QWidget* fm)
{
    // A journal row can refer to documents of different tables, so the row itself holds both the
    // table's id and the document's. Zero or a negative number in either means there is nothing to
    // open.
    const int tableId = table->fieldByName(fieldName + QStringLiteral("_table_id"))->asInteger();
    const int docId = table->fieldByName(fieldName + QStringLiteral("_docId"))->asInteger();
    if (tableId <= 0 || docId <= 0)
        return;
    TfmManager* manager = fmManager();
    const QString tableName = manager->TableNameById ? manager->TableNameById(tableId) : QString();
    if (tableName.isEmpty())
        return;
    // The first two characters of the table name are replaced: "tbOrder" leads to the interface
    // "fiOrderCard". A table without such an interface is passed over silently.
    TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fi") + tableName.mid(2) + QStringLiteral("Card"));
    if (!card)
        return;
    card->open({}, QString::number(docId), TfmManager::envelopeOf(fm) == nullptr);
}

// ---------------------------------------------------------------------------
// Captions

QString TFmInterface::expandCaption(const QString& caption, const TDataSet& dataSet)
{
    // Identifiers are read from the caption as written: a value put in
    // already may neither lengthen the name before it nor be expanded again;
    // walking backwards keeps the earlier positions valid in the result.
    QString result = caption;
    // Replaces ^name with the field's value. In "Order ^no of ^dt" the marks are at 6 and 13; the
    // one at 13 is replaced first, so position 6 still holds in the result.
    for (qsizetype i = caption.size() - 1; i >= 0; --i) {
        if (caption[i] != QLatin1Char('^'))
            continue;
        // CopyIdentifier() counts from one, so the character after a mark at index 13 is number
        // 15.
        const QString name = CopyIdentifier(caption, int(i) + 2);
        const TField* field = dataSet.fieldByName(name);
        QString text;
        if (!field->isNull() && (field->dataType() == TFieldType::DateTime || field->dataType() == TFieldType::Date)) {
            text = DateTimeText(field->asDateTime());
        } else {
            text = field->asString();
        }
        // Removes the mark and the name together: one character for '^' plus the length of the
        // identifier. A null field leaves its asString() text there.
        result.replace(i, 1 + name.size(), text);
    }
    return result;
}

void TFmInterface::showHelp() const
{
    THelpRouter* router = THtmlHelpRouter::mainRouter();
    if (!router)
        return;
    router->showTopic(helpTopic());
}

QString TFmInterface::helpTopic() const
{
    // Every chooser and template copy shares the topic of its interface.
    return m_template ? m_template->objectName() : objectName();
}

// ---------------------------------------------------------------------------
// Relays

void TFmInterface::doFormCreate(TSelection* sel, QWidget* fm)
{
    TFmCreateArgs a{sel, fm};
    fire(OnFormCreate, a);
}

TCloseAction TFmInterface::doFormClose(QWidget* fm, TCloseAction action)
{
    TFmCloseArgs a{fm, action};
    fire(OnFormClose, a);
    // The handler may change the action in the arguments, and that value is what the closing form
    // gets back; with no change the proposed action stands.
    return a.action;
}

#define ZX_TABLE_RELAY(relay, event)                                                                  \
    void TFmInterface::relay(QWidget* fm, TDataSet* table)                                            \
    {                                                                                                 \
        TFmTableArgs a{fm, table};                                                                    \
        fire(event, a);                                                                               \
    }
// These relays do not test isOpenForm(), so they also fire for a form still being built, when its
// first refresh runs in the constructor for example.
ZX_TABLE_RELAY(doAfterInsert, AfterInsert)
ZX_TABLE_RELAY(doBeforeDelete, BeforeDelete)
ZX_TABLE_RELAY(doBeforePost, BeforePost)
ZX_TABLE_RELAY(doAfterPost, AfterPost)
ZX_TABLE_RELAY(doAfterRefresh, AfterRefresh)
ZX_TABLE_RELAY(doBeforeRefresh, BeforeRefresh)
ZX_TABLE_RELAY(doApply, OnApply)
#undef ZX_TABLE_RELAY

void TFmInterface::doActionClick(QWidget* fm, const QString& frameCaption, const QString& action)
{
    TFmActionArgs a{fm, frameCaption, action};
    fire(OnActionClick, a);
}

void TFmInterface::doModalDialogClose(QWidget* fm, TDataSet* table, const QString& fieldName)
{
    TFmFieldNameArgs a{fm, table, fieldName};
    fire(OnModalDialogClose, a);
}

void TFmInterface::doPageChange(QWidget* fm)
{
    TFmFormArgs a{fm};
    fire(OnPageChange, a);
}

bool TFmInterface::doPageChanging(QWidget* fm, bool allowChange)
{
    TFmPageChangingArgs a{fm, allowChange};
    fire(OnPageChanging, a);
    // The handler can veto the page change by altering allowChange; otherwise the caller's own
    // answer comes back.
    return a.allowChange;
}

bool TFmInterface::doFilterPanelChange(QWidget* fm, QObject* formOrFrame, QObject* sender, bool done)
{
    TFmFilterPanelArgs a{fm, formOrFrame, sender, done};
    fire(OnFilterPanelChange, a);
    return a.done;
}

bool TFmInterface::doMenuInsert(QWidget* fm, TDataSet* table)
{
    // Starts as not done. A handler that sets done tells the form to skip its standard action; the
    // edit and delete relays follow the same pattern.
    TFmMenuArgs a{fm, table, false};
    fire(OnMenuInsert, a);
    return a.done;
}

bool TFmInterface::doMenuEdit(QWidget* fm, TDataSet* table)
{
    TFmMenuArgs a{fm, table, false};
    fire(OnMenuEdit, a);
    return a.done;
}

bool TFmInterface::doMenuDelete(QWidget* fm, TDataSet* table)
{
    TFmMenuArgs a{fm, table, false};
    fire(OnMenuDelete, a);
    return a.done;
}

void TFmInterface::doFieldChange(QWidget* fm, TDataSet* table, TField* field)
{
    // Field changes made while the form is being built are not reported, since open() lists the
    // form after its constructor has finished.
    if (!isOpenForm(fm))
        return;
    TFmFieldChangeArgs a{fm, table, field};
    fire(OnFieldChange, a);
}

void TFmInterface::doGridDrawCell(TFmGridDrawArgs& args)
{
    if (isOpenForm(args.fm))
        fire(OnGridDrawCell, args);
}

void TFmInterface::drawGridCell(QWidget* fm, TDataSet* table, QWidget* grid, const QModelIndex& node, int column,
                                TGridCellDrawArgs& args)
{
    // Leaves before the arguments are copied, because this runs for each painted cell and many
    // interfaces need no custom drawing.
    if (!OnGridDrawCell)
        return;
    TFmGridDrawArgs d;
    d.fm = fm;
    d.table = table;
    d.grid = grid;
    d.node = node;
    d.column = column;
    d.rect = args.rect;
    d.selected = args.selected;
    d.focused = args.focused;
    d.newItemRow = args.newItemRow;
    d.groupRow = args.groupRow;
    d.checkBox = args.checkBox;
    d.text = args.text;
    d.color = args.background;
    d.textColor = args.textColor;
    // Passed by pointer, so a handler's change to the font acts on the caller's arguments
    // directly; the other results are copied back below.
    d.font = &args.font;
    d.alignment = args.alignment;
    d.image = args.image;
    // An exception must not escape into painting. The cell is then drawn with its original text,
    // colours and image, as the copying back is skipped.
    try {
        doGridDrawCell(d);
    } catch (...) {
        return;
    }
    args.text = d.text;
    args.checkBox = d.checkBox;
    args.background = d.color;
    args.textColor = d.textColor;
    args.alignment = d.alignment;
    args.image = d.image;
    // The handler can add done but not take back one that was set before the call.
    args.done = args.done || d.done;
}

void TFmInterface::doGridDrawFooter(TFmGridDrawArgs& args)
{
    if (isOpenForm(args.fm))
        fire(OnGridDrawFooter, args);
}

bool TFmInterface::doTableEditing(QWidget* fm, TDataSet* table, const QString& fieldName, bool allow)
{
    // For a form not listed yet, the caller's answer stands and no handler is asked.
    if (!isOpenForm(fm))
        return allow;
    TFmTableEditingArgs a{fm, table, fieldName, allow};
    fire(OnTableEditing, a);
    return a.allow;
}

// ---------------------------------------------------------------------------
// Settings

QVariant TFmInterface::getValue(const QString& name, const QVariant& def)
{
    // Values are stored under the object name, so a chooser or template copy reads and writes its
    // own and leaves those of the original alone. Renaming an interface loses sight of its stored
    // settings.
    return fmManager()->getValue(objectName(), QString(), name, def);
}

void TFmInterface::putValue(const QString& name, const QVariant& value)
{
    fmManager()->putValue(objectName(), QString(), name, value);
}

void TFmInterface::loadPosition(QWidget* form, bool modal)
{
    fmManager()->loadPosition(objectName(), form, modal);
}

void TFmInterface::loadProperty(QObject* component, const QString& propertyName, const QVariant& def, bool scale)
{
    fmManager()->loadProperty(objectName(), component, propertyName, def, scale);
}

QDomElement TFmInterface::getSettingsElement(const QString& name)
{
    return fmManager()->settings().getSettingsElement(objectName(), QString(), name);
}

TFmInterface* NewListInterface(QObject* owner, const QString& name, const QString& caption, TFmInterface* card)
{
    // The owner both registers the interface and deletes it. One card serves for opening a record
    // and for a new one until the caller changes CardNew.
    auto* fi = new TFmInterface(owner, name);
    fi->FormClass = QStringLiteral("TfmTable");
    fi->Caption = caption;
    fi->Card = card;
    fi->CardNew = card;
    return fi;
}

TFmInterface* NewCardInterface(QObject* owner, const QString& name, const QString& caption,
                               const QString& captionNew)
{
    auto* fi = new TFmInterface(owner, name);
    fi->FormClass = QStringLiteral("TfmCard");
    fi->Caption = caption;
    fi->CaptionNew = captionNew;
    return fi;
}

QWidget* OpenInterfaceFrom(QWidget* from, const QString& fiName, const QString& key, const QVariantList& values)
{
    TFmInterface* fi = TfmManager::findFmInterface(fiName);
    // Tested before opening, so the user gets the "not implemented" text and not an error about a
    // missing form class.
    if (!fi || !TAvailability::interfaceAvailable(fiName))
        throw Error(TAvailability::notImplementedTip());
    // A window shown modally can only lead to another modal one.
    return fi->open(values, key, from && from->parentWidget() == nullptr);
}

} // namespace zx
