/*
 * Sets up the list and card of fiscal servers and runs the card's search for registers. The
 * constructor ties the windows' events to static handlers, which define columns, pages and the
 * search action when a form is created. A search asks the server for registers, lets the user
 * choose among them in a dialog and sends the chosen connections back. The registers page is then
 * read again on a timer, by an object that the card owns and that is found by its name, so one
 * card has one such wait at a time.
 */
#include "trade/fiscal/CashServerInterfaces.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/query/Selection.h"
#include "core/services/KernelAPI.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frPage.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "trade/fiscal/CashRegisterInterfaces.h"
#include "trade/fiscal/CashRegisterRules.h"
#include "trade/fiscal/fmDetectedCashRegisters.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTimer>

#include <initializer_list>
#include <vector>

namespace zx {

namespace {

const QString kCsPosted = QStringLiteral("*");
const char* const kPollName = "cashServerPoll";

// The walk starts at the widget itself, so the card or anything nested in it leads to the card. A
// null widget or one outside a card gives null, which the callers test.
TfmCard* csCardOf(QWidget* fm)
{
    for (QWidget* w = fm; w; w = w->parentWidget())
        if (auto* card = qobject_cast<TfmCard*>(w))
            return card;
    return nullptr;
}

TfrPage* registersPage(TfmCard& card)
{
    return qobject_cast<TfrPage*>(card.findFrameByPage(TCashServerInterfaces::pageRegisters()));
}

// The page of registers read again until its count changes, at most
// kPolls times, with the hourglass up meanwhile; the window stays live.
// Owned by the card: closing it ends the wait.
class TCashServerPoll : public QObject {
public:
    TCashServerPoll(TfmCard& card, int before) : QObject(&card), m_card(&card), m_before(before)
    {
        // TCashServerInterfaces::polling looks for this name among the card's direct children, so
        // both the name and the card as parent are needed to keep a second wait from starting.
        setObjectName(QLatin1String(kPollName));
        // Override cursors form a stack, so this call needs exactly one restore, which finish
        // makes.
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_timer.setInterval(TCashServerInterfaces::kPollMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        // The first read comes one interval after the start, not at once, and the longest wait is
        // about kPolls times kPollMs plus the time of the reads.
        m_timer.start();
    }
    // Covers the card closing in the middle of a wait, which would otherwise leave the hourglass
    // up for the whole application.
    ~TCashServerPoll() override { finish(); }

private:
    void tick()
    {
        ++m_polls;
        // The last permitted poll still reads the page before the wait ends.
        bool done = m_polls >= TCashServerInterfaces::kPolls;
        // A failing read ends the wait with its error.
        done |= !Guarded([&] {
            TfrPage* page = m_card ? registersPage(*m_card) : nullptr;
            // Without the page or its selection there is nothing to read, so the wait ends
            // quietly.
            if (!page || !page->pageSelection()) {
                done = true;
                return;
            }
            page->pageSelection()->selectFromDB();
            // Any difference counts, fewer rows as well as more. The wait ends at the first
            // change, even when several registers were sent and only one has appeared.
            done |= page->table.recordCount() != m_before;
        });
        if (done) {
            finish();
            // The object is inside its own timer's signal here, so its deletion is left to the
            // event loop; deleting it directly would destroy the timer while it is still emitting.
            deleteLater();
        }
    }
    void finish()
    {
        m_timer.stop();
        // Runs once from tick and again from the destructor; the flag keeps the second run from
        // removing a cursor that someone else has set.
        if (!m_finished)
            QApplication::restoreOverrideCursor();
        m_finished = true;
    }

    QPointer<TfmCard> m_card;
    QTimer m_timer;
    int m_before = 0;
    int m_polls = 0;
    bool m_finished = false;
};

} // namespace

const QString& TCashServerInterfaces::pageRegisters()
{
    static const QString s = QStringLiteral("Кассовые модули");
    return s;
}

const QString& TCashServerInterfaces::pageNote()
{
    static const QString s = QStringLiteral("Примечание");
    return s;
}

const QString& TCashServerInterfaces::actionSearch()
{
    static const QString s = QStringLiteral("Автоматический поиск ККТ");
    return s;
}

TCashServerInterfaces::TCashServerInterfaces(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("CashServerInterfaces"));
    // The card interface is made before the list because the list takes it as an argument.
    fiCashServerCard = NewCardInterface(owner, QStringLiteral("fiCashServerCard"),
                                        QStringLiteral("Фискальный сервер № ^id"), QString());
    fiCashServer = NewListInterface(owner, QStringLiteral("fiCashServer"), QStringLiteral("Фискальные серверы"),
                                    fiCashServerCard);
    fiCashServer->OnFormCreate = [](TFmCreateArgs& a) { fiCashServerFormCreate(a); };
    fiCashServerCard->OnFormCreate = [](TFmCreateArgs& a) { fiCashServerCardFormCreate(a); };
    fiCashServerCard->OnMenuEdit = [](TFmMenuArgs& a) { fiCashServerCardMenuEdit(a); };
    fiCashServerCard->OnActionClick = [](TFmActionArgs& a) { fiCashServerCardActionClick(a); };
}

void TCashServerInterfaces::fiCashServerFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCashServer"));
    c.setFrom(QStringLiteral("tbCashServer Main"));
    c.setCanInsert(false);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCsPosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kCsPosted).AddColumn(QStringLiteral("Наименование"));
    c.addCol(QStringLiteral("Main.version"), QString(), kCsPosted).AddColumn(QStringLiteral("Версия ПО"));
    c.addCol(QStringLiteral("Main.pc"), QString(), kCsPosted).AddColumn(QStringLiteral("Компьютер"));
    c.addCol(QStringLiteral("Main.last_activity_dt"), QString(), kCsPosted)
        .AddColumn(QStringLiteral("Последняя активность"));
}

void TCashServerInterfaces::fiCashServerCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbCashServer"));
    c.setFrom(QStringLiteral("tbCashServer Main"));
    c.setCanInsert(false);
    c.setCanDuplicate(false);
    c.setCanMerge(false);
    auto* card = qobject_cast<TfmCard*>(a.fm);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kCsPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kCsPosted).AddField(QStringLiteral("Наименование"));
    // Collects the inspector rows of the values shown but not typed in by the user; they are
    // locked further down, once the card is known to be there.
    std::vector<int> readOnly;
    readOnly.push_back(
        c.addCol(QStringLiteral("Main.version"), QString(), kCsPosted).AddField(QStringLiteral("Версия ПО")).index);
    readOnly.push_back(
        c.addCol(QStringLiteral("Main.pc"), QString(), kCsPosted).AddField(QStringLiteral("Компьютер")).index);
    readOnly.push_back(c.addCol(QStringLiteral("Main.last_activity_dt"), QString(), kCsPosted)
                           .AddField(QStringLiteral("Последняя активность"))
                           .index);
    c.addCol(QStringLiteral("Main.note"), QString(), kCsPosted);
    c.addAction(actionSearch());
    // A form that is not a TfmCard still gets its columns and the registers page, but no locked
    // rows and, below, no note page.
    if (card)
        for (int row : readOnly)
            if (row >= 0)
                card->cardEdit->inspectorModel()->setRowReadOnly(row, true);

    // The second table page holds the registers, tied to the server through cashServer_id.
    // Inserting, copying, deleting and grid editing are all switched off, so rows are not changed
    // from here; a register is opened in its own card instead.
    TCover p = addTablePage(a.sel, a.fm, QStringLiteral("cashServer_id"), pageRegisters());
    p.setTable(QStringLiteral("tbCashRegister"));
    p.setFrom(QStringLiteral("tbCashRegister Main"));
    p.setCanInsert(false);
    p.setCanCopyRec(false);
    p.setCanDelete(false);
    p.setCanDeleteMark(false);
    p.setGridEditing(false);
    p.addCol(QStringLiteral("Main.id")).AddColumn(QStringLiteral("№"));
    p.addCol(QStringLiteral("Main.cashServer_id"), QString(), kCsPosted);
    p.addCol(QStringLiteral("Main.isDeleted"), QString(), kCsPosted);
    p.addLJCol(QStringLiteral("Main.cashRegisterModel_id tbCashRegisterModel id name"))
        .AddColumn(QStringLiteral("Модель"));
    p.addCol(QStringLiteral("Main.worksNumber")).AddColumn(QStringLiteral("Заводской номер"));
    p.addCol(QStringLiteral("Main.last_activity_dt")).AddColumn(QStringLiteral("Последняя активность"));
    p.addCol(QStringLiteral("Main.connectionStr")).AddColumn(QStringLiteral("Подключение"));

    if (card)
        card->addMemoPage(pageNote(), QStringLiteral("note"));
}

void TCashServerInterfaces::fiCashServerCardMenuEdit(TFmMenuArgs& a)
{
    TfmCard* card = csCardOf(a.fm);
    // The handler acts only on a row of the registers page. For any other table, or an empty page,
    // it returns with done untouched.
    if (!card || !a.table || a.table != CardPageTable(*card, pageRegisters()) || a.table->isEmpty())
        return;
    a.done = true;
    const TField* id = a.table->findField(QStringLiteral("id"));
    OpenInterfaceFrom(card, QStringLiteral("fiCashRegisterCard"), id ? id->asString() : QString());
}

void TCashServerInterfaces::fiCashServerCardActionClick(TFmActionArgs& a)
{
    TfmCard* card = csCardOf(a.fm);
    // The action is recognised by its caption, compared as translated text, so the caption given
    // to addAction and the one tested here must come from the same function.
    if (card && SameTranslatedText(a.action, actionSearch()))
        searchCashRegisters(*card);
}

bool TCashServerInterfaces::polling(const TfmCard& card)
{
    return card.findChild<QObject*>(QLatin1String(kPollName), Qt::FindDirectChildrenOnly) != nullptr;
}

void TCashServerInterfaces::searchCashRegisters(TfmCard& card)
{
    const TField* idField = card.table.findField(QStringLiteral("id"));
    const int server = idField && !idField->isNull() ? int(idField->asLargeInt()) : 0;
    TKernelAPI& kernel = FiscalKernel();
    // A malformed answer raises here, before the dialog opens and before anything is sent to the
    // server.
    const std::vector<TFoundCashRegister> found = ParseFoundCashRegisters(kernel.findCashRegisters(server));
    if (found.empty()) {
        ShowInfo(QStringLiteral("Новых ККТ не обнаружено."));
        return;
    }
    TfmDetectedCashRegisters dialog(&card);
    dialog.setFound(found);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The ticks are read from the dialog's own list, since the local one still has every register
    // ticked, as parsing leaves it.
    const QStringList connections = CheckedCashRegisterConnections(dialog.found());
    if (connections.isEmpty())
        return;
    kernel.addCashServerConnections(server, connections);
    // The server makes the registers in its own time; the page is read
    // again until they are there.
    TJTable* page = CardPageTable(card, pageRegisters());
    // A search made during a running wait has still sent its connections; only a second timer is
    // avoided, and the first one goes on reading the same page.
    if (!page || polling(card))
        return;
    // The count is that of the page as last read, before the new registers can show, so registers
    // the server adds quickly are noticed at the first poll. The card owns the object, which also
    // deletes itself when the wait ends.
    new TCashServerPoll(card, page->recordCount());
}

} // namespace zx
