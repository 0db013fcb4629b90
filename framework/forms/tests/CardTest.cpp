// The card's own rules without a server: opener value names, the fields a
// duplicate copies, where record notices go, the page look-ups, the rights
// matrix, the save decisions, the deletion mark against the posted flag, the
// close questions, and the memo page (caption, find, XML layout).

#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/InternalForm.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/forms/InternalFrame.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/report/Report.h"

#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translator.h"

#include <QAction>
#include <QHelpEvent>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QFile>
#include <QScopeGuard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Turns the outcome of a call into one string, so a single EXPECT_EQ checks both that an Error was
// raised and its exact wording. A run without an exception gives the marker text, which a test can
// also expect. Exceptions of types not derived from Error pass through to the caller.
template <class Work>
QString cardErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// ---- Value pairs -------------------------------------------------------------

struct ValueNameCase {
    const char* name;
    TCardValueTarget::Kind kind;
    // Zero-based page, so "table1" is 0. Header values carry -1, and -2 is this table's own mark
    // for a name that must raise.
    int page;
    const char* field;
};

TEST(CardValuePairs, NamesPickHeaderInsertOrEdit)
{
    // The part before the sign names the page without regard to case, and the rest is the field,
    // kept as written. "Table3+a-b" therefore gives page 2 and field "a-b": the minus after the
    // plus belongs to the field name.
    const ValueNameCase cases[] = {
        {"client_id", TCardValueTarget::Header, -1, "client_id"},
        {"table1+qty", TCardValueTarget::InsertRow, 0, "qty"},
        {"TABLE2-qty", TCardValueTarget::EditRow, 1, "qty"},
        {"Table3+a-b", TCardValueTarget::InsertRow, 2, "a-b"}, // both signs: split at "+"
        {"table1-a+b", TCardValueTarget::InsertRow, -2, ""},   // "+" wins: page "table1-a" is unknown
    };
    for (const ValueNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected message is fixed to "table1-a", so another raising name added to the table
        // would need its own text.
        if (c.page == -2) {
            EXPECT_EQ(cardErrorText([&] { ParseCardValueName(QString::fromUtf8(c.name)); }),
                      QStringLiteral("Table table1-a not found."));
            continue;
        }
        const TCardValueTarget t = ParseCardValueName(QString::fromUtf8(c.name));
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.pageIndex, c.page);
        EXPECT_EQ(t.fieldName, QString::fromUtf8(c.field));
    }
}

// The message quotes just the part before the sign. "table4" has the right shape but no such page
// exists, while "lines" does not have the shape at all; both end in the same error.
TEST(CardValuePairs, UnknownPageNamesRaise)
{
    EXPECT_EQ(cardErrorText([] { ParseCardValueName(QStringLiteral("table4+qty")); }),
              QStringLiteral("Table table4 not found."));
    EXPECT_EQ(cardErrorText([] { ParseCardValueName(QStringLiteral("lines-qty")); }),
              QStringLiteral("Table lines not found."));
}

// ---- Duplicate field choice -------------------------------------------------

class CardDuplicateFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        sel.from = QStringLiteral("tbDoc Main");
        sel.addCol(QStringLiteral("Main.id"));
        // Besides the row fields the list holds the companions a row can pull along, found by
        // name: "client_inn" beside "client", "base_..." beside "base". "inn" and "order_docNo_id"
        // exist too, so their absence from the results below comes from the choice of fields and
        // not from the record lacking them.
        for (const char* f : {"id", "docNo", "docDt", "note", "amount", "client_id", "client", "inn", "client_inn",
                              "base_docNo", "base_docId", "base_docDt", "base_table_id", "base_table_caption",
                              "base_amount", "base_currency", "order_docNo", "order_docDt", "order_docNo_id",
                              "total", "base", "order"})
            target.addField(QString::fromLatin1(f), TFieldType::String, 20);
        // A calculated field is left out of a copy: "total" has both a row and a field here and
        // still must not appear in the result.
        target.fieldByName(QStringLiteral("total"))->setCalculated(true);
        // Ties the visible "client" to Main.client_id. This lets the copy of a Modal row take
        // "client_id" as well, a field that has no row of its own.
        sel.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"), QStringLiteral("client"));
    }
    TSelection sel;
    TDataSet target;
};

TEST_F(CardDuplicateFields, HeaderOfADocumentLeavesNumberAndDateToTheNewRecord)
{
    // One row for each rule: the first is a category line, "id" must stay with the old record,
    // "missing" has no field in the target, and the Modal, Journ and Doc rows bring companions.
    // The "client" row also names "inn,client_inn", of which "client_inn" is copied and "inn" is
    // not.
    const std::vector<TCardCopyRow> rows = {
        {QStringLiteral("Документ"), TEditorKind::Text, true, {}},
        {QStringLiteral("id"), TEditorKind::Text, false, {}},
        {QStringLiteral("docNo"), TEditorKind::Text, false, {}},
        {QStringLiteral("docDt"), TEditorKind::Date, false, {}},
        {QStringLiteral("note"), TEditorKind::Memo, false, {}},
        {QStringLiteral("client"), TEditorKind::Modal, false, QStringLiteral("inn,client_inn")},
        {QStringLiteral("base"), TEditorKind::Journ, false, {}},
        {QStringLiteral("order"), TEditorKind::Doc, false, {}},
        {QStringLiteral("total"), TEditorKind::Text, false, {}},
        {QStringLiteral("missing"), TEditorKind::Text, false, {}},
    };
    // The last two arguments say that the rows are the header's and that the record is a document.
    // Comparing whole lists checks the order too: rows in their given order, each followed by its
    // companions.
    const QStringList doc = CardCopyFields(rows, target, sel, true, true);
    EXPECT_EQ(doc, (QStringList{"note", "client", "client_id", "client_inn", "base_docNo", "base_docId", "base_docDt",
                                "base_table_id", "base_table_caption", "base_amount", "base_currency", "order_docNo",
                                "order_docDt"}));

    // not a document: number and date are copied like any field
    const QStringList plain = CardCopyFields(rows, target, sel, true, false);
    EXPECT_TRUE(plain.contains(QStringLiteral("docNo")));
    EXPECT_TRUE(plain.contains(QStringLiteral("docDt")));

    // a card page: journal rows without the amount and currency companions,
    // and number and date copied even for a document
    const QStringList page = CardCopyFields(rows, target, sel, false, true);
    EXPECT_TRUE(page.contains(QStringLiteral("docNo")));
    EXPECT_FALSE(page.contains(QStringLiteral("base_amount")));
    EXPECT_FALSE(page.contains(QStringLiteral("base_currency")));
    EXPECT_TRUE(page.contains(QStringLiteral("base_table_caption")));
}

// ---- Notice routing ----------------------------------------------------------

class FakeList : public QWidget, public TRecordChangeListener {
public:
    // The names are given per object because routing goes by them: a list is found by its table,
    // while a journal has an empty table and is known by its interface name.
    FakeList(QString table, QString fi) : m_table(std::move(table)), m_fi(std::move(fi)) {}
    QString listenedTable() const override { return m_table; }
    QString listenerInterfaceName() const override { return m_fi; }
    // Keys pile up over several notices, so a check after a second notice must count what the
    // first one left.
    void refreshRecord(const QString& key) override { keys << key; }
    QStringList keys;

private:
    QString m_table, m_fi;
};

class FakeWorkspace : public TInternalForm {
public:
    void updateRights() override {}
    // Workspaces get the table and the plain key, joined here so that one string shows both.
    void recordChanged(const QString& table, const QString& id) override { seen << table + QLatin1Char(':') + id; }
    QStringList seen;
};

class FakeCardWithPages : public QWidget, public TRecordPageHost {
public:
    // The card is not a listener itself, so its page can be reached just through this list. The
    // cast is needed because the method is const while the caller wants listeners it may refresh.
    std::vector<TRecordChangeListener*> recordUpdatePages() const override { return {&const_cast<FakeList&>(page)}; }
    FakeList page{QStringLiteral("tbDocSale"), QStringLiteral("fiOther")};
};

TEST(CardNotify, EachKindOfFormHearsInItsWay)
{
    // The capitals differ from the notice's "tbDocSale" on purpose: tables are matched without
    // regard to case.
    FakeList same(QStringLiteral("TBDOCSALE"), QStringLiteral("fiDocSale"));
    FakeList other(QStringLiteral("tbClient"), QStringLiteral("fiClient"));
    FakeList journal(QString(), QStringLiteral("fiDocJourn"));
    FakeList saleJournal(QString(), QStringLiteral("fiSaleDocJourn"));
    FakeList cashJournal(QString(), QStringLiteral("fiCashDocJourn"));
    FakeWorkspace workspace;
    FakeCardWithPages card;
    const std::vector<QWidget*> forms = {&same, &other, &journal, &saleJournal, &cashJournal, &workspace, &card};

    // Lists get the key "15" as it is, while journals, which mix documents of several tables, get
    // it prefixed with the number 42 from the notice, as "42-15". The sale journal hears this card
    // because the card's interface is a sale one.
    NotifyRecordChanged(forms, {QStringLiteral("tbDocSale"), QStringLiteral("15"), 42, true,
                                QStringLiteral("fiDocSaleCard")});
    EXPECT_EQ(same.keys, QStringList{"15"});
    EXPECT_TRUE(other.keys.isEmpty());
    EXPECT_EQ(journal.keys, QStringList{"42-15"});
    EXPECT_EQ(saleJournal.keys, QStringList{"42-15"});
    EXPECT_TRUE(cashJournal.keys.isEmpty()); // only cash documents' cards
    EXPECT_EQ(workspace.seen, QStringList{"tbDocSale:15"});
    EXPECT_EQ(card.page.keys, QStringList{"15"});

    // a reference table: journals are not told, lists and workspaces are
    NotifyRecordChanged(forms, {QStringLiteral("tbClient"), QStringLiteral("3"), 7, false, QStringLiteral("fiClientCard")});
    EXPECT_EQ(other.keys, QStringList{"3"});
    // Still the key of the first notice: the second one, whose flag is false, added nothing.
    EXPECT_EQ(journal.keys, QStringList{"42-15"});

    // without an update table nobody hears anything
    NotifyRecordChanged(forms, {QString(), QStringLiteral("4"), -1, false, QString()});
    // The two entries come from the earlier notices, "tbDocSale:15" and "tbClient:3"; the third
    // added none.
    EXPECT_EQ(workspace.seen.size(), 2);
}

// ---- The card form without a server --------------------------------------------

class SpecialPage : public TInternalFrame {
public:
    using TInternalFrame::TInternalFrame;
    // Each hook just writes down its name, so the tests can read from steps which hooks the card
    // called and in what order. A hook added to the page interface must be recorded here too
    // before a test can see it.
    void prepare() override { steps << QStringLiteral("prepare"); }
    void saveSettings() override { steps << QStringLiteral("saveSettings"); }
    void refreshClick() override { steps << QStringLiteral("refreshClick"); }
    void beforeRefresh() override { steps << QStringLiteral("beforeRefresh"); }
    void afterRefresh() override { steps << QStringLiteral("afterRefresh"); }
    void pageActivated() override { steps << QStringLiteral("pageActivated"); }
    void beforeSave() override { steps << QStringLiteral("beforeSave"); }
    void beforeClose() override { steps << QStringLiteral("beforeClose"); }
    QStringList steps;
};

// Builds cards through the interface as the program does, but with a null connection and a record
// made by hand. Tests set onCreate and then call open, in that order, since the handler runs while
// the card is being made. The manager, the form class and the access validator are put in place by
// SetUp and taken back by TearDown.
class CardForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings file lies in a fresh temporary folder, so page indexes, layouts and options
        // stored by one test cannot reach the next.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        TfmCard::registerClass();
        // An earlier suite may have left its client here. With null, a request to the server
        // raises instead of passing unnoticed.
        TfmCard::setConnection(nullptr);
        fi = new TFmInterface(&owner, QStringLiteral("fiTestCard"));
        fi->FormClass = QStringLiteral("TfmCard");
        fi->Caption = QStringLiteral("Документ ^docNo");
        fi->CaptionNew = QStringLiteral("Новый документ");
        // The handler looks at onCreate when a card opens and not now, which lets a test assign it
        // after SetUp or change it between two openings.
        fi->OnFormCreate = [this](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            a.sel->from = QStringLiteral("tdDoc Main");
            a.sel->tableName = QStringLiteral("tdDoc");
            // These columns match the fields that open makes by hand. "isDeleted" has to be among
            // them, because a card without it hides its deletion command.
            for (const char* c : {"id", "isDeleted", "isActual", "docNo", "note"})
                a.sel->addCol(QStringLiteral("Main.") + QLatin1String(c), QString(), QLatin1String(c));
            // Gives each card of the fixture a header row 0 that is required; row numbers in the
            // tests below count from it.
            card->addField(QStringLiteral("docNo"), QStringLiteral("Номер"), QString(), nullptr, true);
            // Calling an empty std::function throws bad_function_call, and many tests set no
            // handler.
            if (onCreate)
                onCreate(*card);
        };
        // The validator is shared by the whole process and keeps a pointer to this fixture's
        // table, which is why TearDown has to take it back.
        validator().setTbAccess(&rights);
        validator().setLogin(QStringLiteral("Admin"));
    }
    void TearDown() override
    {
        // A test may have closed or deleted its card already; the QPointer is null then. A card
        // still open goes first, while the manager, its form class and the rights it was opened
        // with are in place.
        if (card)
            delete card.data();
        manager.reset();
        TfmManager::unregisterFormClass(QStringLiteral("TfmCard"));
        validator().setTbAccess(nullptr);
        validator().setLogin(QString());
        // Closed cards are deleted later through the event queue. Delivering those events here
        // ends them before the fixture's members are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static TAccessValidator& validator() { return accessValidator(); }

    // A card whose record is made by hand, as its load would leave it.
    TfmCard* open(const QString& key)
    {
        card = qobject_cast<TfmCard*>(fi->open({}, key, false));
        // Stopped before the event loop runs, so nothing the timer drives can touch the record
        // built below.
        card->Timer.stop();
        TJTable& t = card->table;
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("isDeleted"), TFieldType::Integer);
        t.addField(QStringLiteral("isActual"), TFieldType::Integer);
        t.addField(QStringLiteral("docNo"), TFieldType::String, 20);
        t.addField(QStringLiteral("note"), TFieldType::Memo);
        t.open();
        t.append();
        // Key "5" gives id 5, while "-1" and text that is not a number give -1, the id of a record
        // not saved yet.
        t.fieldByName(QStringLiteral("id"))->setAsInteger(key.toInt() > 0 ? key.toInt() : -1);
        t.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
        t.fieldByName(QStringLiteral("isActual"))->setAsInteger(0);
        t.post();
        // Without this the appended row would count as unsaved work, and closing or printing would
        // ask questions the tests do not expect.
        t.resetChanges();
        return card;
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    TMemoryRightsTable rights;
    // A guarded pointer, because closing destroys the card: tests check that it turned null, and
    // TearDown relies on it to avoid a second deletion.
    QPointer<TfmCard> card;
    std::function<void(TfmCard&)> onCreate;
};

TEST_F(CardForm, PagesAreFoundByTheirUntranslatedCaptionIgnoringCase)
{
    SpecialPage* special = nullptr;
    onCreate = [&](TfmCard& c) {
        // Before its first page a card shows no tab area; the same check after opening expects it
        // visible.
        EXPECT_FALSE(c.PageControl->isVisibleTo(&c));
        c.addCardPage(QStringLiteral("Реквизиты"));
        c.addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
        // The cast is right because the factory beside it makes exactly this class. addFramePage
        // returns the base type, and the test needs steps.
        special = static_cast<SpecialPage*>(
            c.addFramePage(QStringLiteral("Особая"), [](QWidget* owner) { return new SpecialPage(owner); }));
        c.addAction(QStringLiteral("Пересчитать"), false, nullptr, -1);
    };
    open(QStringLiteral("-1"));
    EXPECT_TRUE(card->PageControl->isVisibleTo(card));
    // Opening runs prepare once and no other hook: the list must equal this one entry, not just
    // contain it.
    EXPECT_EQ(special->steps, QStringList{"prepare"});
    EXPECT_EQ(special->card, card.data());
    // Object names count from 1 while frames() counts from 0, so frames()[2] is "frame_3".
    EXPECT_EQ(card->frames()[0]->objectName(), QStringLiteral("frame_1"));
    EXPECT_EQ(card->frames()[2]->objectName(), QStringLiteral("frame_3"));

    EXPECT_EQ(card->getFrameByPage(QStringLiteral("реквизиты")), card->frames()[0].data());
    EXPECT_EQ(card->getPageIndex(QStringLiteral("ПРИМЕЧАНИЕ")), 1);
    // The look-ups treat an unknown caption differently: getPageIndex gives -1, findFrameByPage
    // gives null, and the get methods that return a page raise.
    EXPECT_EQ(card->getPageIndex(QStringLiteral("Товары")), -1);
    EXPECT_EQ(card->findFrameByPage(QStringLiteral("Товары")), nullptr);
    // The page exists but is a memo page and not a table page, so asking for its table is reported
    // as not found.
    EXPECT_EQ(cardErrorText([&] { card->getTableByPage(QStringLiteral("Примечание")); }),
              QStringLiteral("Page \"Примечание\" not found (TfmCard.getTableByPage)."));
    EXPECT_EQ(cardErrorText([&] { card->getFrameByPage(QStringLiteral("Товары")); }),
              QStringLiteral("Page \"Товары\" not found (TfmCard.getFrameByPage)."));
    EXPECT_EQ(cardErrorText([&] { card->getTabSheetByPage(QStringLiteral("Товары")); }),
              QStringLiteral("Page \"Товары\" not found."));
    QWidget stranger;
    EXPECT_EQ(cardErrorText([&] { card->setFrameCaption(&stranger, QStringLiteral("x"), false); }),
              QStringLiteral("Frame not found (TfmCard.setFrameCaption)."));

    // actions: shown with the first, removed by their exact caption only
    EXPECT_TRUE(card->mnAction->isVisible());
    // Actions are counted by their data, which holds the caption as written in the code, and not
    // by the text shown in the menu.
    const auto actionCount = [&] {
        int n = 0;
        for (QAction* a : card->pmAction->actions())
            n += a->data().toString() == QStringLiteral("Пересчитать");
        return n;
    };
    card->deleteAction(QStringLiteral("пересчитать"));
    EXPECT_EQ(actionCount(), 1);
    card->deleteAction(QStringLiteral("Пересчитать"));
    EXPECT_EQ(actionCount(), 0);

    // A group's line goes with the action that started it, so a set of
    // actions rebuilt again and again keeps one line per group.
    const auto separators = [&] {
        int n = 0;
        for (QAction* a : card->pmAction->actions())
            n += a->isSeparator();
        return n;
    };
    // The menu may hold lines of its own already, so the rounds below compare with this count and
    // not with zero.
    const int lines = separators();
    for (int round = 0; round < 3; ++round) {
        // The flag true starts a group and brings one line; the second action joins that group and
        // adds none.
        card->addAction(QStringLiteral("Перезагрузить"), true, nullptr, -1);
        card->addAction(QStringLiteral("Сбросить"), false, nullptr, -1);
        EXPECT_EQ(separators(), lines + 1);
        card->deleteAction(QStringLiteral("Перезагрузить"));
        card->deleteAction(QStringLiteral("Сбросить"));
        EXPECT_EQ(separators(), lines);
    }
}

TEST_F(CardForm, RestoreActivePageKeepsAVisibleTab)
{
    onCreate = [](TfmCard& c) {
        c.addCardPage(QStringLiteral("Один"));
        c.addCardPage(QStringLiteral("Два"));
        c.addCardPage(QStringLiteral("Три"));
    };
    // Stored before the card exists, so the check after opening shows that making a card restores
    // the page without being asked.
    fi->putValue(QStringLiteral("pageControl_activePageIndex"), 2);
    open(QStringLiteral("-1"));
    EXPECT_EQ(card->PageControl->currentIndex(), 2);

    // With three pages the valid indexes are 0 to 2. An index of 3 is refused and the current page
    // is left alone, not reset to the first.
    fi->putValue(QStringLiteral("pageControl_activePageIndex"), 3); // as many as pages: stays
    card->restoreActivePage();
    EXPECT_EQ(card->PageControl->currentIndex(), 2);

    // Leaves page 1 as the single visible tab, so the hidden page 0 in the settings has one
    // possible replacement.
    card->PageControl->setTabVisible(0, false);
    card->PageControl->setTabVisible(2, false);
    fi->putValue(QStringLiteral("pageControl_activePageIndex"), 0); // hidden: the first visible one
    card->restoreActivePage();
    EXPECT_EQ(card->PageControl->currentIndex(), 1);
}

TEST_F(CardForm, NoHeaderRowsShowsOnlyThePages)
{
    // Replaces the fixture's handler altogether, so neither the docNo row nor the usual columns
    // are added. The header is then empty and the deletion command has no field to work on.
    fi->OnFormCreate = [](TFmCreateArgs& a) {
        a.sel->from = QStringLiteral("tdDoc Main");
        qobject_cast<TfmCard*>(a.fm)->addCardPage(QStringLiteral("Реквизиты"));
    };
    open(QStringLiteral("-1"));
    EXPECT_FALSE(card->pnTop->isVisibleTo(card));
    EXPECT_FALSE(card->mnCopyCard->isVisible());
    EXPECT_FALSE(card->mnVerticalList->isVisible());
    EXPECT_FALSE(card->mnDeleteRestore->isVisible()); // no "isDeleted" column
}

TEST_F(CardForm, ACardWhoseMakingFailsLeavesNothingBehind)
{
    // Throws after two pages exist, so the clean-up has to cope with a card that is partly built
    // and already known to the manager and the validator.
    onCreate = [](TfmCard& c) {
        c.addCardPage(QStringLiteral("Реквизиты"));
        c.addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
        throw Error(QStringLiteral("Нет связи"));
    };
    EXPECT_EQ(cardErrorText([&] { fi->open({}, QStringLiteral("-1"), false); }), QStringLiteral("Нет связи"));
    // Forms deleted through the event queue would still be listed; delivering the events first
    // makes the two checks below see the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fi->openForms().empty());
    EXPECT_TRUE(validator().forms().isEmpty());
    // The interface opens its card again once its handler works.
    onCreate = nullptr;
    open(QStringLiteral("-1"));
    EXPECT_TRUE(card);
}

TEST_F(CardForm, PermissionFlagsAndAnotherNewCardHideCommands)
{
    // These flags hide commands, whereas missing rights disable them, as the rights matrix shows.
    // The flags hold even for Admin.
    onCreate = [](TfmCard& c) {
        c.setCanInsert(false);
        c.setCanDelete(false);
        c.setCanDeleteMark(false);
    };
    open(QStringLiteral("5"));
    EXPECT_FALSE(card->mnNewElement->isVisible());
    EXPECT_FALSE(card->mnDelete->isVisible());
    EXPECT_FALSE(card->mnDeleteRestore->isVisible());
    EXPECT_TRUE(card->mnDuplicate->isVisible());
    // Removed so that the next opening with the same key builds a new card and runs the new
    // onCreate.
    delete card.data();

    // new records of this entity are made in another card
    TFmInterface other(&owner, QStringLiteral("fiTestNewCard"));
    fi->CardNew = &other;
    // Allowing duplication explicitly does not help: when new records belong to another card, this
    // one cannot fill a copy and hides the command.
    onCreate = [](TfmCard& c) { c.setCanDuplicate(true); };
    open(QStringLiteral("5"));
    EXPECT_FALSE(card->mnDuplicate->isVisible());
    EXPECT_FALSE(card->mnAutoInfill->isVisible());
    EXPECT_TRUE(card->mnNewElement->isVisible());
    delete card.data();
    // The other interface lives on this test's stack, so the pointer must be cleared before it
    // goes away and TearDown runs.
    fi->CardNew = nullptr;
}

struct RightsCase {
    // The three numbers go into the rights table as they stand; the four flags after them say
    // which commands must be enabled.
    const char* name;
    const char* key;
    int canInsert, canEdit, canDelete;
    bool newElement, save, mark, remove;
};

TEST_F(CardForm, RightsMatrix)
{
    // Saving asks for the insert right on a new record and for the edit right on a saved one. The
    // deletion mark needs a saved record and the edit right, and real deletion follows its own
    // right. With insert alone a saved card can start a new record but cannot save itself, giving
    // true, false, false, false.
    const RightsCase cases[] = {
        {"new, insert only", "-1", 1, 0, 0, true, true, false, false},
        {"new, edit only", "-1", 0, 1, 1, false, false, false, true},
        {"saved, edit only", "5", 0, 1, 0, false, true, true, false},
        {"saved, insert only", "5", 1, 0, 0, true, false, false, false},
        {"saved, everything", "5", 1, 1, 1, true, true, true, true},
    };
    // Under Admin the other tests work with an empty rights table, so an ordinary login is needed
    // for the rows to decide.
    validator().setLogin(QStringLiteral("ivanov"));
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table names the object "TestCard", the interface name "fiTestCard" without its first
        // two letters. The row is set before opening, so the card takes its rights from it.
        rights.setRows({{kRightsObjectInterface, QStringLiteral("TestCard"), 1, c.canInsert, c.canEdit, c.canDelete}});
        open(QString::fromLatin1(c.key));
        EXPECT_EQ(card->mnNewElement->isEnabled(), c.newElement);
        EXPECT_EQ(card->mnApply->isEnabled(), c.save);
        EXPECT_EQ(card->btOk->isEnabled(), c.save);
        EXPECT_EQ(card->btApply->isEnabled(), c.save);
        EXPECT_EQ(card->mnDeleteRestore->isEnabled(), c.mark);
        EXPECT_EQ(card->mnDelete->isEnabled(), c.remove);
        // Several cases use key "5"; each needs a card made under its own rights.
        delete card.data();
    }
}

TEST_F(CardForm, ApplyWithoutChangesSendsNothingAndTellsNobody)
{
    SpecialPage* special = nullptr;
    onCreate = [&](TfmCard& c) {
        special = static_cast<SpecialPage*>(
            c.addFramePage(QStringLiteral("Особая"), [](QWidget* owner) { return new SpecialPage(owner); }));
    };
    int applied = 0;
    fi->OnApply = [&](TFmTableArgs&) { ++applied; };
    open(QStringLiteral("5"));
    // Listens to the card's own table, so a notice sent by the save would leave a key in it.
    FakeList list(QStringLiteral("tdDoc"), QStringLiteral("fiTestList"));
    manager->addForm(&list);
    // without a connection any request would raise
    EXPECT_TRUE(card->apply(true));
    // The entity's handler and the pages' beforeSave run even when there is nothing to send, so
    // both must bear being called without changes.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(special->steps.last(), QStringLiteral("beforeSave"));
    EXPECT_TRUE(list.keys.isEmpty());
    // The list is on the stack; it must leave the manager before it is destroyed.
    manager->deleteForm(&list);
}

TEST_F(CardForm, RefusedConfirmationEndsTheSaveSilently)
{
    // With empty interface and form names the option is stored for the whole program and not for
    // one card.
    manager->putValue(QString(), QString(), QStringLiteral("card_editing_confirmation"), true);
    open(QStringLiteral("5"));
    card->table.edit();
    card->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Д-9"));
    card->setWindowTitle(QStringLiteral("Документ Д-1"));
    // The scripted answers are used up in order, one for each question, and the scope below puts
    // this prompt in place of the real one until the test ends.
    TScriptedPrompt prompt{idCancel};
    TPromptServiceScope scope(&prompt);
    // Refusal leaves apply as an Abort and not as a false result, so code placed after the call is
    // skipped without an error message.
    EXPECT_THROW(card->apply(false), Abort);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Изменения в карточке \"Документ Д-1\" будут сохранены."));
    // Refusing the save does not undo the edit; the user goes on with the changed value.
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("docNo"))->asString(), QStringLiteral("Д-9"));

    // a new record, or a card being closed, is not asked
    card->fClosing = true;
    // Takes the decision alone, without saving, since posting to the server is impossible here.
    // The option is still on, so fClosing is what suppresses the question.
    EXPECT_EQ(card->applyDecision(), TCardApplyStep::Post);
    EXPECT_EQ(prompt.questions().size(), 1);
}

TEST_F(CardForm, DeletionMarkIsTheOwnIdAndUnposts)
{
    open(QStringLiteral("5"));
    TJTable& t = card->table;
    t.edit();
    t.fieldByName(QStringLiteral("isActual"))->setAsInteger(1);
    EXPECT_TRUE(card->mnIsActual->isChecked()); // any change of the field moves the button
    t.post();

    // The mark stores the record's own id, 5 here, and not 1, and clears isActual in the same
    // step. A deleted document cannot stay posted, and the button follows the field.
    card->mnDeleteRestore->trigger();
    EXPECT_EQ(t.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 5);
    EXPECT_EQ(t.fieldByName(QStringLiteral("isActual"))->asInteger(), 0);
    EXPECT_FALSE(card->mnIsActual->isChecked());

    card->mnIsActual->trigger(); // posting removes the mark
    EXPECT_EQ(t.fieldByName(QStringLiteral("isActual"))->asInteger(), 1);
    EXPECT_EQ(t.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
    EXPECT_FALSE(card->mnDeleteRestore->isChecked());

    card->mnDeleteRestore->trigger();
    card->mnDeleteRestore->trigger(); // and unmarking leaves 0
    EXPECT_EQ(t.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
}

TEST_F(CardForm, CloseQuestionsCancelKeepsNoLeavesWithoutSaving)
{
    onCreate = [](TfmCard& c) {
        c.addCardPage(QStringLiteral("Один"));
        c.addCardPage(QStringLiteral("Два"));
    };
    open(QStringLiteral("5"));
    // Moves off the first page so that the index stored on closing, checked at the end, differs
    // from the default.
    card->PageControl->setCurrentIndex(1);
    card->table.edit();
    card->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Д-9"));
    card->setWindowTitle(QStringLiteral("Документ Д-1"));

    // The first closing is cancelled and the second one answered with No.
    TScriptedPrompt prompt{idCancel, idNo};
    TPromptServiceScope scope(&prompt);
    // False means that the card stays open, with its edit and its place in the interface's list.
    EXPECT_FALSE(card->closeCard());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->fClosing); // stays set
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения в карточке \"Документ Д-1\"?"));
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNoCancel);
    EXPECT_EQ(fi->findForm(QStringLiteral("5")), card.data());

    // No closes without a save; there is no connection here, so an attempt to save would raise.
    EXPECT_TRUE(card->closeCard());
    // A closed card is deleted through the event queue, so the pointer becomes null when the
    // events are delivered and not on return from closeCard.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
    EXPECT_EQ(fi->findForm(QStringLiteral("5")), nullptr);
    EXPECT_EQ(fi->getValue(QStringLiteral("pageControl_activePageIndex")).toInt(), 1);
}

TEST_F(CardForm, TheSaveQuestionsAreTranslatedByTheirWrittenText)
{
    QTemporaryDir languages;
    {
        // The inner block closes the file, which writes its content out before the translator
        // reads it.
        QFile f(languages.filePath(QStringLiteral("en.lng")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" "English\r\n");
        // Each line holds the text as written in the code, a tab and the translation. The per cent
        // sign stands for the card's title, so the look-up must happen before the title is put in;
        // a text with "Документ Д-1" already inside would match no line.
        f.write(QStringLiteral("Сохранить изменения в карточке \"%\"?\tSave the changes to the card \"%\"?\r\n"
                               "Изменения в карточке \"%\" будут сохранены.\tThe changes to the card \"%\" will be saved.\r\n")
                    .toUtf8());
    }
    TTranslator translator;
    translator.setLanguageFolder(languages.path());
    translator.setLanguage(QStringLiteral("en"));
    TTranslator* previous = globalTranslator;
    globalTranslator = &translator;
    // Declared after the translator, so it runs first on leaving and the global pointer does not
    // outlive the object. It also runs when an ASSERT ends the test early.
    const auto restore = qScopeGuard([previous] { globalTranslator = previous; });

    manager->putValue(QString(), QString(), QStringLiteral("card_editing_confirmation"), true);
    open(QStringLiteral("5"));
    card->table.edit();
    card->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Д-9"));
    card->setWindowTitle(QStringLiteral("Документ Д-1"));
    // One Cancel each for saving, refreshing and closing. Because every answer is Cancel, the edit
    // survives and the next command still has something to ask about.
    TScriptedPrompt prompt{idCancel, idCancel, idCancel};
    TPromptServiceScope scope(&prompt);
    EXPECT_THROW(card->apply(false), Abort);
    card->mnRefresh->trigger();
    EXPECT_FALSE(card->closeCard());
    QStringList asked;
    for (const auto& q : prompt.questions())
        asked << q.text;
    // Saving has its own question, while refreshing and closing share one.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("The changes to the card \"Документ Д-1\" will be saved."),
                                  QStringLiteral("Save the changes to the card \"Документ Д-1\"?"),
                                  QStringLiteral("Save the changes to the card \"Документ Д-1\"?")}));
}

TEST_F(CardForm, ACloseActionOtherThanFreeKeepsTheCardAndDoesWhatItSays)
{
    struct Case {
        TCloseAction action;
        bool visible, minimized;
    };
    for (const Case& c : {Case{TCloseAction::None, true, false}, Case{TCloseAction::Hide, false, false},
                          Case{TCloseAction::Minimize, true, true}}) {
        SCOPED_TRACE(int(c.action));
        // The handler keeps a reference to the loop's case, which is good for this round; it is
        // removed below before the round ends.
        fi->OnFormClose = [&c](TFmCloseArgs& a) { a.action = c.action; };
        open(QStringLiteral("5"));
        card->show();
        EXPECT_FALSE(card->closeCard());
        ASSERT_TRUE(card);
        EXPECT_EQ(fi->findForm(QStringLiteral("5")), card.data());
        // Qt counts a minimised window as visible, hence true and true for Minimize, while Hide
        // gives false and false.
        EXPECT_EQ(card->isVisible(), c.visible);
        EXPECT_EQ(card->isMinimized(), c.minimized);
        fi->OnFormClose = nullptr;
        // Without a handler the card takes its usual way out and is freed, which also makes room
        // for the next round with the same key.
        EXPECT_TRUE(card->closeCard());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(card);
    }
}

TEST_F(CardForm, PrintingAsksToSaveFirstAndCancelStopsIt)
{
    open(QStringLiteral("5"));
    TReport report;
    bool done = false;
    QWidget stranger;
    // The hook receives a plain widget, so it has to check the type itself; another form raises
    // instead of being cast blindly.
    EXPECT_EQ(cardErrorText([&] { TfmCard::beforePrintProc(&stranger, report, false, done); }),
              QStringLiteral("fm is not TfmCard (beforePrintProc)."));

    card->table.edit();
    card->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Д-9"));
    TScriptedPrompt prompt{idCancel};
    TPromptServiceScope scope(&prompt);
    TfmCard::beforePrintProc(card, report, false, done);
    // Setting done tells the caller that printing is dealt with, which is how a refused save stops
    // the report.
    EXPECT_TRUE(done);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Изменения будут сохранены."));

    // nothing to save: the handler decides
    card->table.cancel();
    int asked = 0;
    fi->OnPrintReport = [&](TFmPrintReportArgs& a) {
        ++asked;
        a.done = true;
    };
    // The refused call left it true; without the reset the last check would pass even if the
    // handler had not run.
    done = false;
    TfmCard::beforePrintProc(card, report, false, done);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(done);
}

TEST_F(CardForm, InspectorLayoutsAreKeptPerInterface)
{
    TfrCard* page = nullptr;
    onCreate = [&](TfmCard& c) {
        c.addField(QStringLiteral("note"), QStringLiteral("Примечание"), QString());
        page = c.addCardPage(QStringLiteral("Реквизиты"));
        page->addField(QStringLiteral("isActual"), QStringLiteral("Проведен"), QString());
        page->addField(QStringLiteral("isDeleted"), QStringLiteral("Удален"), QString());
    };
    open(QStringLiteral("5"));
    // The header hides its row 1 and the page its row 0. Opposite choices show that the two
    // layouts are stored apart, since one shared layout could not satisfy both.
    card->cardEdit->setRowVisible(1, false);
    page->cardEdit->setRowVisible(0, false);
    // Closing is what stores the layouts, so the card must be really closed here and not just
    // deleted.
    ASSERT_TRUE(card->closeCard());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The handler runs again and points page at the new card's page; the old one went with the
    // first card.
    open(QStringLiteral("5"));
    EXPECT_TRUE(card->cardEdit->isRowVisible(0));
    EXPECT_FALSE(card->cardEdit->isRowVisible(1));
    EXPECT_FALSE(page->cardEdit->isRowVisible(0));
    EXPECT_TRUE(page->cardEdit->isRowVisible(1));
}

// A page row holding a secret with a button that opens a dialog of a later
// subsystem: masked in the cell and in the page's copy, its button greyed
// and refusing with the tip until the dialog is registered.
TEST_F(CardForm, ASecretRowIsMaskedAndItsDialogButtonWaitsForItsDialog)
{
    const QString dialog = QStringLiteral("TfmCardTestTokenDialog");
    // The list of dialogs is shared by the whole process, so the name is taken out again even when
    // a check ends the test early.
    const auto forget = qScopeGuard([&] { TAvailability::unregisterDialog(dialog); });
    TfrCard* page = nullptr;
    QStringList clicked;
    fi->OnButtonColumnClick = [&](TFmButtonColumnArgs& a) { clicked << a.fieldName; };
    onCreate = [&](TfmCard& c) {
        page = c.addCardPage(QStringLiteral("Прочее"));
        // The part after the bar names the category and the part before it the caption, which is
        // why the copied text below starts with "Сервис" and has "Токен" under it.
        page->addField(QStringLiteral("docNo"), QStringLiteral("Токен | Сервис"), QStringLiteral("Button"));
        page->addField(QStringLiteral("note"), QStringLiteral("Примечание"), QString());
        page->setRowMasked(QStringLiteral("docNo"));
        page->bindRowDialog(QStringLiteral("docNo"), dialog);
        EXPECT_EQ(cardErrorText([&] { page->setRowMasked(QStringLiteral("nothing")); }),
                  QStringLiteral("Row not found (fieldName: nothing)."));
        EXPECT_EQ(cardErrorText([&] { page->bindRowDialog(QStringLiteral("nothing"), dialog); }),
                  QStringLiteral("Row not found (fieldName: nothing)."));
    };
    open(QStringLiteral("5"));
    ASSERT_TRUE(page);
    TJTable& t = card->table;
    t.edit();
    t.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("tok-1234"));
    t.fieldByName(QStringLiteral("note"))->setAsString(QStringLiteral("видно"));
    t.post();

    const TInspectorModel* rows = page->cardEdit->inspectorModel();
    // Found by field name because category rows count as rows too, so the index is not the order
    // of the addField calls.
    const int token = rows->rowByFieldName(QStringLiteral("docNo"));
    EXPECT_EQ(rows->indexOfRow(token).data().toString(), QStringLiteral("********"));
    // Emptied first, so that text left from an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    page->mnCopyCard->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Сервис\r\nТокен\t********\r\nПримечание\tвидно\r\n"));

    // Builds a new editor on each call, as the view does when editing starts, because an editor
    // takes its buttons' state from the dialog list when it is made. Returns whether button 0 is
    // enabled and its tip.
    const auto button0 = [&] {
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(
            page->cardEdit->rowDelegate(token)->createEditor(page->cardEdit->viewport(), option, rows->indexOfRow(token)));
        auto* buttons = qobject_cast<TButtonEdit*>(editor.get());
        EXPECT_TRUE(buttons);
        if (!buttons)
            return std::make_pair(false, QString());
        // Masking has to reach the editor too, or the value would become readable as soon as the
        // cell is opened.
        EXPECT_EQ(buttons->lineEdit()->echoMode(), QLineEdit::Password);
        return std::make_pair(buttons->button(0)->isEnabled(), buttons->button(0)->toolTip());
    };
    EXPECT_EQ(button0(), std::make_pair(false, TAvailability::notImplementedTip()));
    // The click is called directly, past the greyed button: the page itself refuses and raises the
    // same tip, so the rule does not depend on the widget's state.
    EXPECT_EQ(cardErrorText([&] { page->rowButtonClick(token, 0); }), TAvailability::notImplementedTip());
    EXPECT_TRUE(clicked.isEmpty()) << "the entity's handler is not reached";

    TAvailability::registerDialog(dialog);
    EXPECT_EQ(button0(), std::make_pair(true, QString()));
    EXPECT_EQ(cardErrorText([&] { page->rowButtonClick(token, 0); }), QStringLiteral("<no error>"));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("docNo")});
}

TEST_F(CardForm, RequiredHeaderRowsAreMarked)
{
    onCreate = [](TfmCard& c) {
        // The return value is the new field's row. Row 0 is docNo, the unknown category "Прочее"
        // takes row 1, so the field lands on 2.
        EXPECT_EQ(c.addCoverField({QStringLiteral("note"), QStringLiteral("Примечание | Прочее"), QStringLiteral("Memo"),
                                   0, QString(), nullptr, false, QString()}),
                  2); // after its new category row
    };
    open(QStringLiteral("-1"));
    const TInspectorModel* model = card->cardEdit->inspectorModel();
    EXPECT_TRUE(model->row(0).required);
    EXPECT_FALSE(model->row(2).required);
    EXPECT_TRUE(model->row(1).isCategory);
    EXPECT_EQ(model->row(1).caption, QStringLiteral("Прочее"));
}

TEST_F(CardForm, LongCaptionsReadInFullInTheHeader)
{
    const QString firms = QStringLiteral("Доступ ко всем организациям");
    const QString clients = QStringLiteral("Доступ ко всем контрагентам");
    onCreate = [&](TfmCard& c) {
        // Row 0 is the fixture's docNo, so this caption is row 1, the one measured below.
        c.addField(QStringLiteral("isActual"), firms, QStringLiteral("Check"));
        c.addField(QStringLiteral("isDeleted"), clients, QStringLiteral("Check"));
    };
    open(QStringLiteral("5"));
    card->resize(700, 500);
    card->show();
    // Lets the shown card finish its layout; the cell's rectangle has no useful width before that.
    QCoreApplication::processEvents();
    TInspectorView* header = card->cardEdit;
    const QModelIndex caption =
        header->inspectorModel()->indexOfRow(1, TInspectorModel::CaptionColumn);
    ASSERT_EQ(caption.data().toString(), firms);
    // The two captions differ only at their ends: both must fit.
    EXPECT_GE(header->visualRect(caption).width(), header->fontMetrics().horizontalAdvance(firms));

    // Narrowed by hand, the caption shows in full as the tip.
    header->setDividerPos(60);
    QCoreApplication::processEvents();
    const QRect cell = header->visualRect(caption);
    // Item views answer tool tip events arriving at their viewport, so the position is given in
    // viewport coordinates and the event is sent there and not to the view.
    QHelpEvent help(QEvent::ToolTip, cell.center(), header->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(header->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), firms);
    // The tip is shared by the whole application; hiding it keeps it out of later tests.
    QToolTip::hideText();
}

// ---- The card's window in the main window's document area ----------------------

// The document area is smaller than the screen, as the main window's menus,
// tool bars and window bar leave it.
class CardWindow : public CardForm {
protected:
    void SetUp() override
    {
        CardForm::SetUp();
        mdi.resize(640, 400);
        mdi.show();
        // Replaces the base fixture's manager, which has no document area, with one that opens
        // cards inside mdi. The settings file stays the same.
        manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath(QStringLiteral("zx.xml")));
    }
    void TearDown() override
    {
        CardForm::TearDown();
        // The base fixture goes first and takes the card and the manager away; windows left in the
        // area are removed after that. subWindowList returns a copy, so deleting in the loop does
        // not disturb it.
        for (QMdiSubWindow* w : mdi.subWindowList())
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Writes the four values under the interface and the form class, as one remembered place for
    // all cards of this interface, whatever their key.
    void storeBounds(const QRect& r)
    {
        TSettingsStore& s = manager->settings();
        s.putValue(fi->objectName(), QStringLiteral("TfmCard"), QStringLiteral("mdichild_left"), r.left());
        s.putValue(fi->objectName(), QStringLiteral("TfmCard"), QStringLiteral("mdichild_top"), r.top());
        s.putValue(fi->objectName(), QStringLiteral("TfmCard"), QStringLiteral("mdichild_width"), r.width());
        s.putValue(fi->objectName(), QStringLiteral("TfmCard"), QStringLiteral("mdichild_height"), r.height());
    }
    QRect opened()
    {
        open(QStringLiteral("5"));
        TfmEnvelop* e = TfmManager::envelopeOf(card);
        // A card without an envelope gives a null rectangle, which equals none of the expected
        // ones, so the test fails instead of reading through a null pointer.
        return e ? e->geometry() : QRect();
    }
    QMdiArea mdi;
};

TEST_F(CardWindow, OpensNoLargerThanTheDocumentArea)
{
    const QRect area = mdi.viewport()->rect();
    // The expected rectangles below hold for exactly this size, so a style that takes room from
    // the viewport stops the test here.
    ASSERT_EQ(area.size(), QSize(640, 400));
    struct Case {
        const char* name;
        QRect stored; // null: nothing stored
        QRect expected;
    };
    // A place is cut in each direction separately. For QRect(100, 30, 1200, 250) the width falls
    // to 640 and the left edge moves to 0, while the top 30 and height 250 fit within 400 and
    // stay.
    const Case cases[] = {
        {"nothing stored: the screen's size is cut to the area", QRect(), QRect(0, 0, 640, 400)},
        {"a stored place that fits wins", QRect(20, 30, 400, 250), QRect(20, 30, 400, 250)},
        {"too wide: as wide as the area", QRect(100, 30, 1200, 250), QRect(0, 30, 640, 250)},
        {"too high: as high as the area", QRect(20, 10, 400, 900), QRect(20, 0, 400, 400)},
        {"both", QRect(5, 5, 2000, 1500), QRect(0, 0, 640, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without a stored place has to come first: the settings live through the loop,
        // and the later cases write into them.
        if (!c.stored.isNull())
            storeBounds(c.stored);
        EXPECT_EQ(opened(), c.expected);
        // The form fills its window and no more.
        EXPECT_LE(card->width(), 640);
        delete card.data();
    }
}

TEST_F(CardWindow, ACloseActionPutsTheWholeDocumentWindowAside)
{
    for (const TCloseAction action : {TCloseAction::Hide, TCloseAction::Minimize}) {
        SCOPED_TRACE(int(action));
        fi->OnFormClose = [action](TFmCloseArgs& a) { a.action = action; };
        open(QStringLiteral("5"));
        TfmEnvelop* envelope = TfmManager::envelopeOf(card);
        ASSERT_TRUE(envelope);
        ASSERT_TRUE(envelope->isVisible());
        EXPECT_FALSE(card->closeCard());
        ASSERT_TRUE(card);
        // Not an empty frame left in the document area, nor Qt's own
        // minimised bar: the envelope goes, and a minimised one comes back
        // from the task bar.
        EXPECT_FALSE(envelope->isVisible());
        // The envelope keeps its own minimised state beside Qt's; both are checked, because Qt's
        // would show a small bar inside the area.
        EXPECT_EQ(envelope->isOwnMinimized(), action == TCloseAction::Minimize);
        EXPECT_FALSE(envelope->isMinimized());
        fi->OnFormClose = nullptr;
        // Neither action frees the window, so it is destroyed here and the next round starts with
        // the same key anew.
        delete envelope;
    }
}

// ---- Memo page ---------------------------------------------------------------

class MemoPage : public CardForm {
protected:
    void SetUp() override
    {
        CardForm::SetUp();
        // Set after the base SetUp and before open, the span in which the fixture's handler can
        // still pick it up.
        onCreate = [this](TfmCard& c) {
            c.addCardPage(QStringLiteral("Реквизиты"));
            memo = c.addMemoPage(QStringLiteral("Примечание"), QStringLiteral("note"));
        };
        open(QStringLiteral("5"));
    }
    // Index 1 because the card page was added first; changing that order would make the tests read
    // the wrong tab.
    QString tab() const { return card->PageControl->tabText(1); }
    TfrMemo* memo = nullptr;
};

TEST_F(MemoPage, CaptionTellsWhetherTheFieldIsFilled)
{
    memo->loadText();
    memo->updateCaption();
    EXPECT_EQ(tab(), QStringLiteral("Примечание"));
    // Typing is enough: the editor's change starts the edit, fills the field and renews the
    // caption, with no call to updateCaption here.
    memo->memo->insertPlainText(QStringLiteral("x"));
    EXPECT_EQ(tab(), QStringLiteral("Примечание (указано)"));
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("note"))->asString(), QStringLiteral("x"));
    EXPECT_TRUE(card->table.isEditing());

    // Ends the edit made by typing, so the second half starts from a settled record.
    card->table.post();
    card->table.resetChanges();
    memo->memo->clear();
    memo->loadText();
    memo->updateCaption();
    EXPECT_EQ(tab(), QStringLiteral("Примечание"));
}

TEST_F(MemoPage, FindIgnoresCaseOnRequestAndStopsAfterTheLastMatch)
{
    // No answers are scripted: the search is expected to report a failure through this prompt, and
    // its text is read back below.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    // The matches start at 0, 8 and 12: "Abc", a space, "and", a space, "ABC", then the line break
    // at 11 and "abc".
    memo->memo->setPlainText(QStringLiteral("Abc and ABC\nabc"));
    QTextCursor start(memo->memo->document());
    memo->memo->setTextCursor(start);

    EXPECT_TRUE(memo->findNext(QStringLiteral("aBC"), false));
    EXPECT_EQ(memo->memo->textCursor().selectionStart(), 0);
    EXPECT_TRUE(memo->findNext(QStringLiteral("aBC"), false));
    EXPECT_EQ(memo->memo->textCursor().selectionStart(), 8);
    EXPECT_TRUE(memo->findNext(QStringLiteral("aBC"), false));
    EXPECT_EQ(memo->memo->textCursor().selectionStart(), 12);
    EXPECT_FALSE(memo->findNext(QStringLiteral("aBC"), false)); // no wrap to the top
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Искомый элемент не найден."));
    // A failed search leaves the last match selected, so the user does not lose the place.
    EXPECT_EQ(memo->memo->textCursor().selectionStart(), 12);

    // Back to the top, since a search goes on from the cursor and would find nothing after 12.
    memo->memo->setTextCursor(start);
    EXPECT_TRUE(memo->findNext(QStringLiteral("abc"), true));
    EXPECT_EQ(memo->memo->textCursor().selectionStart(), 12); // only the lower-case one
}

TEST_F(MemoPage, XmlFormattingIsIdempotentAndKeepsEntities)
{
    // Holds what a plain parse and rewrite tends to alter: an entity in an attribute, a numeric
    // character reference, an empty element, a comment and a CDATA section.
    const QString raw = QStringLiteral("<?xml version=\"1.0\"?><root a=\"1&amp;2\"><item>x &lt; y&#1071;</item>"
                                       "<empty/><group><!-- note --><v>1</v></group><text><![CDATA[a<b]]></text></root>");
    const QString pretty = TfrMemo::PrettyXml(raw);
    // Elements holding just text stay on one line and nested ones are indented by two spaces a
    // level. The references "&amp;", "&lt;" and "&#1071;" are kept as written and not turned into
    // characters.
    EXPECT_EQ(pretty, QStringLiteral("<?xml version=\"1.0\"?>\n"
                                     "<root a=\"1&amp;2\">\n"
                                     "  <item>x &lt; y&#1071;</item>\n"
                                     "  <empty/>\n"
                                     "  <group>\n"
                                     "    <!-- note -->\n"
                                     "    <v>1</v>\n"
                                     "  </group>\n"
                                     "  <text><![CDATA[a<b]]></text>\n"
                                     "</root>"));
    EXPECT_EQ(TfrMemo::PrettyXml(pretty), pretty);
    // A null string marks text that cannot be parsed, which is how formatXml can tell it from a
    // result.
    EXPECT_TRUE(TfrMemo::PrettyXml(QStringLiteral("not <xml")).isNull());

    // through the page: formatted text changes nothing and starts no edit
    memo->memo->setPlainText(pretty);
    // Putting the text into the editor changed the field and started an edit; it is posted so that
    // the isEditing check below speaks of formatXml alone.
    card->table.post();
    card->table.resetChanges();
    EXPECT_FALSE(memo->formatXml());
    EXPECT_FALSE(card->table.isEditing());
    memo->memo->setPlainText(QStringLiteral("plain text"));
    card->table.post();
    // False covers both cases, text already formatted and text that is not XML; in the second the
    // editor must keep the text untouched.
    EXPECT_FALSE(memo->formatXml());
    EXPECT_EQ(memo->memo->toPlainText(), QStringLiteral("plain text"));
    memo->memo->setPlainText(raw);
    card->table.post();
    EXPECT_TRUE(memo->formatXml());
    // The formatted text reaches the field as well as the editor, so it is saved with the record.
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("note"))->asString(), pretty);
}

} // namespace
