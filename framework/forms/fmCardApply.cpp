/*
 * Takes an edited card through saving, deleting, printing and closing. A field change fans out to
 * the entity's handler, the picture and the memo pages. Saving gathers what the editor and pages
 * still hold, lets applyDecision judge whether there is something to post, and posts the header
 * table, whose before-post hook makes the server call. After that the form key, the rights, the
 * other open forms and the posting-error page are brought up to date. Commands that work on a
 * saved record call apply first. Closing is steered by fClosing, which silences the save
 * confirmation, and m_closed, which makes a close unconditional.
 */
#include "framework/forms/fmCard.h"

#include "framework/base/fmManager.h"
#include "framework/dialogs/CardPicturePane.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/CardRequiredFields.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/fmCardHelpers.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frPage.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include "core/gui/ErrorHandler.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QCloseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>

namespace zx {

namespace {

// updateActErrorPage looks the page up by this text; a card with no page of this name shows no
// error tab.
const QString kActErrorPage = QStringLiteral("Ошибки проведения");

} // namespace

// ---------------------------------------------------------------------------
// Field changes and the two flags

void TfmCard::fieldChanged(TField& field)
{
    // m_syncing stops a change of isActual that arises while the button is being set from setting
    // it again, and the scope guard clears the flag even if a slot throws. Just the value 1 checks
    // the button; 2 would leave it unchecked.
    if (CardSameText(field.fieldName(), QStringLiteral("isActual")) && !m_syncing) {
        m_syncing = true;
        const auto done = qScopeGuard([this] { m_syncing = false; });
        mnIsActual->setChecked(field.asInteger() == 1);
    }
    // The handler runs before the picture and the memos are reloaded, so both show values it has
    // just written.
    if (fFmInterface) {
        TCardWaitCursor wait;
        fFmInterface->doFieldChange(this, &table, &field);
    }
    if (m_picturePane && !m_picturePane->pictureIdField.isEmpty() &&
        (CardSameText(field.fieldName(), m_picturePane->pictureIdField) ||
         CardSameText(field.fieldName(), m_picturePane->pictureVersionField)))
        loadPicture();
    // A memo page shows what entity rules write into its field.
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* memo = qobject_cast<TfrMemo*>(f); memo && CardSameText(memo->fieldName(), field.fieldName()))
            memo->loadText();
}

// The action has already toggled when this runs, so isChecked() is the wanted new state. Marking
// also takes isActual away, as isActualClick takes the mark away: record 57 with isActual 1 ends
// with isDeleted 57 and isActual 0.
void TfmCard::deleteRestoreClick()
{
    cardEdit->postEditor();
    // A field can be set only in an edit state; a record already in Edit or Insert keeps the state
    // it has.
    if (table.state() == TDataSetState::Browse)
        table.edit();
    const bool down = mnDeleteRestore->isChecked();
    TField* mark = table.fieldByName(QStringLiteral("isDeleted"));
    // A marked record carries its own id, so a mark survives copying rows.
    if (down)
        mark->setValue(table.fieldByName(table.KeyField)->value());
    else
        mark->setAsInteger(0);
    if (down)
        if (TField* actual = table.findField(QStringLiteral("isActual")); actual && actual->asInteger() > 0) {
            actual->setAsInteger(0);
            mnIsActual->setChecked(false);
        }
}

void TfmCard::isActualClick()
{
    cardEdit->postEditor();
    TField* actual = table.findField(QStringLiteral("isActual"));
    if (!table.active() || !actual)
        return;
    const bool down = mnIsActual->isChecked();
    // When field and button already agree, the record must not be put into edit: hasChanges counts
    // an open edit state as a change, so the card would ask about saving for nothing.
    if ((actual->asInteger() == 1) == down)
        return;
    if (table.state() == TDataSetState::Browse)
        table.edit();
    actual->setAsInteger(down ? 1 : 0);
    // Zero is the unmarked value; any other number is a record id and so a mark that has to go.
    if (down)
        if (TField* mark = table.findField(QStringLiteral("isDeleted")); mark && mark->asInteger() != 0) {
            mark->setAsInteger(0);
            mnDeleteRestore->setChecked(false);
        }
}

// ---------------------------------------------------------------------------
// Saving

bool TfmCard::hasChanges() const
{
    // An open edit state counts as a change even if no value differs, for the header and for the
    // detail tables alike.
    if (table.isModified() || table.isEditing())
        return true;
    for (int i = 0; i < fSelection.getDetailCount(); ++i)
        if (TJTable* t = fSelection.getDetail(i)->table(); t && (t->isModified() || t->isEditing()))
            return true;
    return false;
}

// Pages and the entity's doApply handler write their last values before the test for changes,
// because either may be what makes the record differ. Testing first would lose such values.
// Refused means that the user cancelled the confirmation.
TCardApplyStep TfmCard::applyDecision()
{
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->beforeSave();
        else if (auto* detail = CardPageOf(f))
            detail->beforeSave();
    }
    fFmInterface->doApply(this, &table);
    if (!hasChanges())
        return TCardApplyStep::NothingChanged;
    // The confirmation needs a saved record and the card_editing_confirmation setting. closeEvent
    // sets fClosing before it puts its own save question, so the apply it calls does not ask a
    // second time.
    if (!fClosing && !isNewKey() &&
        TFmInterface::fmManager()
            ->getValue(QString(), QString(), QStringLiteral("card_editing_confirmation"), false)
            .toBool() &&
        !AskOkCancelFmt(QStringLiteral("Изменения в карточке \"%\" будут сохранены."), {windowTitle()}))
        return TCardApplyStep::Refused;
    return TCardApplyStep::Post;
}

// True for a row of a document table that is actual now and whose selection has an actError column
// to report through. A structure that cannot be read counts as no document, so saving goes on
// without the posting check.
bool TfmCard::isPostedDocument() const
{
    try {
        TTableStructure* t = schemaTable();
        if (!t || t->tableType != TTableStructure::kDocumentTable)
            return false;
    } catch (const Error&) {
        return false;
    }
    TField* actual = table.findField(QStringLiteral("isActual"));
    return fSelection.columnExists(QStringLiteral("actError")) && actual && actual->asInteger() == 1;
}

// Returns true when the card was saved or had nothing to save. False does not mean unsaved: the
// record is stored, but its posting left an error text. A refusal by the user or the server leaves
// as an exception, so a caller that ignores the result still stops there.
bool TfmCard::apply(bool refresh)
{
    cardEdit->postEditor();
    // A template card ends here: its content goes to the settings, without a server call or a
    // confirmation.
    if (fAutoInfill) {
        saveAutoInfill();
        return true;
    }
    switch (applyDecision()) {
    case TCardApplyStep::NothingChanged:
        return true;
    case TCardApplyStep::Refused:
        // Thrown rather than returned, so that commands such as duplicateClick do not go on as if
        // the record were saved.
        throw Abort();
    case TCardApplyStep::Post:
        break;
    }

    std::vector<std::pair<TJTable*, TBookmark>> marks;
    for (int i = 0; i < fSelection.getDetailCount(); ++i) {
        TJTable* t = fSelection.getDetail(i)->table();
        if (!t || !t->active())
            continue;
        // The row being edited is posted before its bookmark is taken, so the bookmark names the
        // finished row.
        if (t->isEditing())
            t->post();
        marks.emplace_back(t, t->getBookmark());
    }
    // A change only in the pages still posts the header, which carries them.
    if (table.state() == TDataSetState::Browse)
        table.edit();
    {
        TCardWaitCursor wait;
        // The server work runs in the header's before-post, so that a refusal
        // leaves the record in its edit state with every change in place.
        table.BeforePost = [this](TDataSet&) {
            fFmInterface->doBeforePost(this, &table);
            // What the handlers did not fill is the user's to give: he is
            // told which field before anything reaches the server, unless
            // the card's document is saved as a draft for its posting to
            // say what it lacks.
            const TCardRequiredFields required(*this);
            // Even when the check is skipped for drafts, the object is needed below to word the
            // server's refusal of an empty column.
            if (!m_savesDrafts)
                required.check();
            // Read before the call, so for a new record the rights are asked for under its unsaved
            // key.
            const QString key = recordKey();
            int id = 0;
            try {
                id = table.applyToDB(&m_rights->forPost(key));
            } catch (const Error& e) {
                // A not-null refusal is reworded in terms of the card's fields; other errors pass
                // on unchanged.
                if (NotNullColumnOf(e.message()))
                    throw required.translate(e);
                throw;
            }
            // The server's id replaces the provisional key in both places. A card opened as -1 and
            // saved as 1042 then has 1042 in the key field and in recordId, and a later refresh
            // reads that row. An equal key is not rewritten.
            if (id > 0) {
                if (table.fieldByName(table.KeyField)->asInteger() != id)
                    table.fieldByName(table.KeyField)->setAsInteger(id);
                fSelection.recordId = QString::number(id);
            }
            setCaptionFromRecord();
        };
        // The hook is removed however the post ends. Left in place, it would turn a later local
        // post, such as the one in saveAutoInfill, into a server call.
        const auto unhook = qScopeGuard([this] { table.BeforePost = nullptr; });
        table.post();
    }
    fFmInterface->doAfterPost(this, &table);
    fValues.clear();
    // Page tables return to their former rows; a table closed meanwhile or a row that is gone is
    // passed over.
    for (const auto& [t, bm] : marks)
        if (t->active() && t->bookmarkValid(bm))
            t->gotoBookmark(bm);
    // Has to follow the post, since a new record gets its real key only there.
    fFmInterface->setFormKey(this, recordKey());
    // A new record is now a saved one: edit rights govern its buttons.
    updateRights();

    // A posted document is reread whatever the caller asked for, so that the actError tested below
    // is the one the server holds now.
    const bool posted = isPostedDocument();
    if (posted)
        refresh = true;
    if (refresh)
        refreshCard();
    notifyRecordChanged();
    updateActErrorPage();
    // This also applies when closeEvent is the caller: m_closed is still false then, the warning
    // appears, and the false result keeps the card open.
    if (posted && !m_closed) {
        TField* error = table.findField(QStringLiteral("actError"));
        if (error && !error->asString().isEmpty()) {
            if (m_actErrorSheet)
                PageControl->setCurrentWidget(m_actErrorSheet);
            ShowWarning(Translate(QStringLiteral("При проведении документа возникли ошибки:")) +
                        QStringLiteral("\n\n") + error->asString());
            return false;
        }
    }
    return true;
}

// Looks the page up anew on each call and keeps its widget in m_actErrorSheet, which apply uses to
// bring it forward. The tab is visible only while actError has text. Nothing happens for a card
// without the page or the column.
void TfmCard::updateActErrorPage()
{
    const int index = getPageIndex(kActErrorPage);
    if (index < 0 || !fSelection.columnExists(QStringLiteral("actError")))
        return;
    m_actErrorSheet = PageControl->widget(index);
    TField* error = table.findField(QStringLiteral("actError"));
    PageControl->setTabVisible(index, error && table.active() && !error->asString().isEmpty());
}

void TfmCard::notifyRecordChanged()
{
    if (fSelection.tableName.isEmpty())
        return;
    TRecordChange change;
    change.tableName = fSelection.tableName;
    change.key = recordKey();
    change.cardInterfaceName = fFmInterface ? fFmInterface->objectName() : QString();
    // The table's structure is a bonus: if it cannot be read, the notice still goes out with table
    // name and key.
    try {
        if (TTableStructure* t = schemaTable()) {
            change.tableId = t->table_id;
            change.isDocument = t->tableType == TTableStructure::kDocumentTable;
        }
    } catch (const Error&) {
    }
    // The list is complete before the first form is told, so a form that opens or closes in
    // response does not shift the indexes of this loop.
    std::vector<QWidget*> forms;
    TfmManager* manager = TFmInterface::fmManager();
    for (int i = 0; i < manager->formCount(); ++i)
        forms.push_back(manager->form(i));
    NotifyRecordChanged(forms, change);
}

// Collects the pages that want notices of changed records. The pointers are borrowed and the pages
// stay the property of their parents. findChildren goes down through all levels, so lists nested
// deep in a special page are found too.
std::vector<TRecordChangeListener*> TfmCard::recordUpdatePages() const
{
    std::vector<TRecordChangeListener*> out;
    for (const QPointer<QWidget>& f : fFrames) {
        if (auto* detail = dynamic_cast<TfrPage*>(f.data()); detail && detail->recordUpdates())
            out.push_back(detail);
        // A special page may hold lists of its own that asked for the notices.
        if (auto* special = qobject_cast<TInternalFrame*>(f.data()))
            for (TfrPage* inner : special->findChildren<TfrPage*>())
                if (inner->recordUpdates())
                    out.push_back(inner);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Rights

void TfmCard::updateRights()
{
    if (fAutoInfill || !m_rights)
        return;
    const bool insert = m_rights->allowed(opInsert);
    mnNewElement->setEnabled(insert);
    // A new record is saved under the insert right, a saved one under the edit right. A user who
    // may insert but not edit therefore loses the save buttons after the first apply.
    const bool saved = !isNewKey();
    const bool save = saved ? m_rights->allowed(opEdit) : insert;
    for (QAction* a : {mnApply})
        a->setEnabled(save);
    btOk->setEnabled(save);
    btApply->setEnabled(save);
    // Marking needs a saved record because the mark is the record's own id. Deleting is not tied
    // to that, as deleteClick can discard an unsaved record.
    mnDeleteRestore->setEnabled(saved && m_rights->allowed(opEdit));
    mnDelete->setEnabled(m_rights->allowed(opDelete));
}

// ---------------------------------------------------------------------------
// Commands

void TfmCard::okClick()
{
    // No refresh, as the card is about to close. If posting left an error, the card stays open
    // with the text in view.
    if (apply(false))
        close();
}

void TfmCard::applyClick()
{
    apply(true);
}

void TfmCard::refreshClick()
{
    for (const QPointer<QWidget>& f : fFrames)
        if (auto* frame = qobject_cast<TInternalFrame*>(f))
            frame->refreshClick();
    cardEdit->postEditor();
    // On Yes, a failed or refused save throws, so the reread below is not reached and the input
    // stays. On No, the card is reread without saving.
    if (hasChanges()) {
        const int answer = AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {windowTitle()});
        if (answer == idCancel)
            return;
        if (answer == idYes)
            apply(true);
    }
    refreshCard();
}

void TfmCard::newElementClick()
{
    // True means that the entity's handler has dealt with the command itself; deleteClick follows
    // the same rule.
    if (fFmInterface->doMenuInsert(this, &table))
        return;
    TFmInterface* target = fFmInterface->CardNew ? fFmInterface->CardNew.data() : fFmInterface.data();
    QVariantList values;
    TField* parentId = table.findField(QStringLiteral("parent_id"));
    TField* parent = table.findField(QStringLiteral("parent"));
    // The list alternates names and values, for example parent_id, 12, parent, Tools, so the new
    // element starts under the same parent. A null parent_id is passed as an empty variant, not as
    // 0, to keep "no parent" apart from an id.
    if (parentId && parent)
        values = {QStringLiteral("parent_id"), parentId->isNull() ? QVariant() : QVariant(parentId->asInteger()),
                  QStringLiteral("parent"), parent->asString()};
    target->open(values, QStringLiteral("-1"), m_modal);
}

void TfmCard::duplicateClick()
{
    // The copy is read from this card by a new one of the same interface, so there is none when
    // new records open in another.
    if (fFmInterface->CardNew && fFmInterface->CardNew != fFmInterface)
        return;
    cardEdit->postEditor();
    if (hasChanges()) {
        if (!AskOkCancel(QStringLiteral("Перед копированием элемента изменения будут сохранены.")))
            return;
        // The result is ignored on purpose: after a posting error the record is saved all the same
        // and can be copied.
        apply(true);
    }
    fFmInterface->open({}, QStringLiteral("-1"), m_modal, this);
}

void TfmCard::deleteClick()
{
    if (fFmInterface->doMenuDelete(this, &table))
        return;
    if (!AskOkCancel(QStringLiteral("Карточка будет удалена.")))
        return;
    // A record that was never saved has no server row, so it is dropped locally and no other form
    // is notified. Setting m_closed first keeps closeEvent from asking about saving it.
    if (table.state() == TDataSetState::Insert) {
        table.cancel();
        table.resetChanges();
        m_closed = true;
        close();
        return;
    }
    fFmInterface->doBeforeDelete(this, &table);
    table.deleteFromDB(&m_rights->forDelete());
    table.resetChanges();
    // Created only after the deletion has succeeded: a refused deletion leaves the card open,
    // while from here on the card closes even if a notice throws.
    const auto closeAnyway = qScopeGuard([this] {
        m_closed = true;
        close();
    });
    notifyRecordChanged();
}

void TfmCard::copyCardClick()
{
    cardEdit->postEditor();
    const TInspectorModel* model = cardEdit->inspectorModel();
    InspectorLayoutModel layout = cardEdit->layout();
    // Translates a row number of the layout into a model id. With the order 4, 7, row 1 shows the
    // value of id 7, and row 2 lies past the end and gives empty text.
    const std::vector<int> order = model->rowsInOrder();
    CopyInspectorToClipboard(layout, [&](int row) {
        return row < int(order.size()) ? model->displayedValue(order[size_t(row)]) : QString();
    });
}

void TfmCard::customizingClick()
{
    cardEdit->postEditor();
    cardEdit->setCustomizing(!cardEdit->isCustomizing());
}

void TfmCard::showAllColumnsClick()
{
    cardEdit->postEditor();
    cardEdit->showAllRows();
}

void TfmCard::verticalListClick()
{
    cardEdit->postEditor();
    cardEdit->setAutoBandCount(!mnVerticalList->isChecked());
}

void TfmCard::printReportClick()
{
    TfmManager* manager = TFmInterface::fmManager();
    TPrintReports::of(*manager).showPrintReports(topToolBar->widgetForAction(mnPrintReport), false,
                                             fFmInterface->objectName(), this, BuiltInReports(fPrintReports),
                                             &TfmCard::beforePrintProc);
}

// Saves the card and hands its tables to the report. It is static and gets the card as fm, hence
// the cast. done is set when the user declines the save, and otherwise by the OnPrintReport
// handler.
void TfmCard::beforePrintProc(QWidget* fm, TReport& report, bool, bool& done)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    if (!card)
        throw Error(QStringLiteral("fm is not TfmCard (beforePrintProc)."));
    card->cardEdit->postEditor();
    if (card->hasChanges()) {
        if (!AskOkCancel(QStringLiteral("Изменения будут сохранены."))) {
            done = true;
            return;
        }
        card->apply(true);
    }
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    reports.setPrintReportTable(&card->table, 1, 1);
    std::vector<TDataSet*> pages;
    for (const QPointer<QWidget>& f : card->fFrames)
        if (auto* detail = CardPageOf(f); detail && detail->pageKind() == TCardPageKind::Table)
            pages.push_back(detail->pageTable());
    // Pads the list so that three entries can be read: one table page gives that page and two
    // nulls. With five pages, the first three are passed.
    pages.resize(std::max<size_t>(pages.size(), 3), nullptr);
    reports.setPrintReportTable1(pages[0]);
    reports.setPrintReportTable2(pages[1]);
    reports.setPrintReportTable3(pages[2]);
    if (TField* id = card->table.findField(QStringLiteral("id")))
        report.setVariable(QStringLiteral("ID"), id->asInteger());
    if (card->fFmInterface && card->fFmInterface->OnPrintReport) {
        TFmPrintReportArgs args{card, &report, false};
        card->fFmInterface->OnPrintReport(args);
        done = args.done;
    }
}

void TfmCard::autoInfillClick()
{
    cardEdit->postEditor();
    fFmInterface->editAutoInfill(this);
}

// ---------------------------------------------------------------------------
// Closing

bool TfmCard::closeCard()
{
    // close() returns false when closeEvent ignored the event, which tells the caller that the
    // card is still open.
    return close();
}

// An ordinary close can be stopped by a page, the user, a failed save or the entity's close
// handler. A forced one, with m_closed set beforehand, skips those questions. Both then store the
// settings, unregister the form and let go of the interface.
void TfmCard::closeEvent(QCloseEvent* event)
{
    // A further close event after the card has finished is accepted at once, because the steps
    // below need fFmInterface.
    if (m_closed && !fFmInterface) {
        event->accept();
        return;
    }
    const bool forced = m_closed;
    fClosing = true;
    if (!forced) {
        try {
            for (const QPointer<QWidget>& f : fFrames)
                if (auto* frame = qobject_cast<TInternalFrame*>(f))
                    frame->beforeClose();
            cardEdit->postEditor();
            if (hasChanges()) {
                const int answer =
                    AskYesNoCancelFmt(QStringLiteral("Сохранить изменения в карточке \"%\"?"), {windowTitle()});
                if (answer == idCancel) {
                    event->ignore();
                    return;
                }
                if (answer == idYes && !apply(false)) {
                    event->ignore();
                    return;
                }
            }
            // Any answer but Free keeps the form alive, so the event is ignored; Hide and Minimize
            // also put the form aside.
            const TCloseAction action = fFmInterface->doFormClose(this, TCloseAction::Free);
            if (action != TCloseAction::Free) {
                event->ignore();
                if (action == TCloseAction::Hide || action == TCloseAction::Minimize)
                    TfmManager::putFormAside(this, action == TCloseAction::Minimize);
                return;
            }
        } catch (...) {
            event->ignore();
            ShowException(std::current_exception());
            return;
        }
    }
    // Done while fFmInterface is still set, since its object name is the key the settings are
    // stored under.
    Guarded([this] {
        const InspectorLayoutModel layout = cardEdit->layout();
        TFmInterface::fmManager()->settings().saveInspectorLayout(
            fFmInterface->objectName(), QString(), TSettingsStore::layoutKey(QString(), cardEdit->objectName()), &layout);
        runSaveSettings();
        fFmInterface->putValue(QStringLiteral("pageControl_activePageIndex"), PageControl->currentIndex());
        if (!m_picturePane->pictureIdField.isEmpty())
            m_picturePane->saveSettings(fFmInterface);
        // The height is stored only when both parts are shown and the layout was loaded; otherwise
        // it would not be one the user had set.
        if (!PageControl->isHidden() && !pnTop->isHidden() && m_layoutLoaded)
            fFmInterface->putValue(QStringLiteral("pnTop.Height"), pnTop->height());
    });
    m_closed = true;
    Timer.stop();
    m_rights->unregisterForm();
    event->accept();
    // The member is cleared before formClosed is called, so a close event raised from there takes
    // the short way out at the top.
    TFmInterface* fi = fFmInterface;
    fFmInterface = nullptr;
    if (fi)
        fi->formClosed(this);
}

} // namespace zx
