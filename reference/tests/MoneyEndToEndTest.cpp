// The money directories on zx-server: banks and their folder chooser, the
// rate a currency has now and the rates its card accepts, whose bank accounts
// each account list shows, the save rules of the account cards, and what a
// login limited to one firm sees of cash desks and accounts.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/fmFolderFieldDialog.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/grid/GridView.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "reference/CurrencyInterfaces.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Opens the money lists and cards in a real main window and checks them through the forms' data
// sets and, for saves, by SQL on the server. Two fixtures split the work: the reading tests share
// one server and must leave its rows as they found them, while the saving tests start their own.
// Each test builds a TfmMain on a login's context, shows it, opens its forms and closes the window
// at the end. Rows saved by one test stay for the next, so the saving tests count beforehand or
// select by their own account number or currency.
ZX_SUITE_LABELS(MoneyEndToEnd, "e2e");
ZX_SUITE_LABELS(MoneySavesEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Sorting lets a test compare the whole set of rows without depending on the order of the list.
// Duplicates are kept, so a row that a join returned twice would show as {1, 2, 2} and fail the
// comparison.
QList<int> moneyRowIds(TDataSet& table)
{
    QList<int> ids;
    for (int i = 0; i < table.recordCount(); ++i)
        ids << int(table.fieldByName(QStringLiteral("id"))->intAt(table.recordAt(i)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Base of both fixtures: it puts a scripted prompt in place for the length of each test, so a
// question or warning is recorded there and can be checked afterwards.
class MoneySuite : public ReferenceSuite {
protected:
    // A lookup as its chooser fills it: the key and the shown name.
    static void choose(TDataSet& t, const char* keyField, int id, const QString& name)
    {
        // Key and name are two separate fields of the record, and setting the key here does not
        // look the name up. Both have to be given, because the account's own name is later built
        // from the shown bank and type.
        setField(t, keyField, TJValue(id));
        QByteArray nameField(keyField);
        // Cuts the "_id" ending, so "bank_id" gives "bank" and "accountType_id" gives
        // "accountType". The key field must end in exactly these three characters, or the name
        // goes to a wrong field.
        nameField.chop(3);
        setField(t, nameField.constData(), TJValue(name));
    }

    // Must stay declared before promptScope, which holds its address: members are destroyed in
    // reverse order, so the scope ends while the prompt still exists.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// Reads the demo rows only.
class MoneyEndToEnd : public MoneySuite {
public:
    // The server is shared, so a test of this suite that edits a card has to cancel the edit, as
    // the folder chooser test does.
    static void SetUpTestSuite() { shareServer(); }
};

// Saves accounts, currencies and rates: a server of its own, with a currency
// that never had a rate and one whose rates the tests enter.
class MoneySavesEndToEnd : public MoneySuite {
public:
    static void SetUpTestSuite()
    {
        // The ids are left for the server to give, so the tests select them by currency name
        // instead of writing them down.
        startServer({QStringLiteral("insert into tbCurrency (name, longName, code) values ('CNY', 'Юань', '156')"),
                     QStringLiteral("insert into tbCurrency (name, longName, code) values ('KZT', 'Тенге', '398')")});
    }

protected:
    // Firm and counterparty accounts lie in the same table, so one count serves both cards. It
    // comes back as text and is compared as text.
    QString accountCount() { return value(QStringLiteral("select count(*) from tbBankAccount")); }
};

} // namespace

// ---- Which accounts each list shows; the lookups written without "Main."
// load on the server.

TEST_F(MoneyEndToEnd, TheFirmsAccountListLeavesOutEveryCounterpartysAccountTheOtherListShowsAll)
{
    TfmMain main(context);
    main.show();
    TfmTable* own = openLoadedList("fiOrgBankAccount");
    ASSERT_TRUE(own);
    // Together with the full list below this fixes the split: accounts 1 to 3 belong to firms, 4
    // and 5 to counterparties.
    EXPECT_EQ(moneyRowIds(own->table), (QList<int>{1, 2, 3}));
    // locate also moves the cursor, and CellText reads the row under it. The assertion stops the
    // test before it could compare the cells of some other row.
    ASSERT_TRUE(own->table.locate(QStringLiteral("id"), TJValue(2)));
    EXPECT_EQ(CellText(own->table, "firm"), "ООО «Вендинг»");
    EXPECT_EQ(CellText(own->table, "currency"), "USD");
    EXPECT_EQ(CellText(own->table, "bank"), "АО «Альфа-Банк»");

    TfmTable* all = openLoadedList("fiBankAccount");
    ASSERT_TRUE(all);
    EXPECT_EQ(moneyRowIds(all->table), (QList<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(all->table.locate(QStringLiteral("id"), TJValue(5)));
    EXPECT_EQ(CellText(all->table, "client"), "ТД Север");
    EXPECT_EQ(CellText(all->table, "currency"), "руб.");
    // "<no field>" means that the data set has no such column at all, unlike "null", which stands
    // for a column without a value.
    EXPECT_EQ(CellText(all->table, "firm"), "<no field>");
    // QWidget::close returns false when the window refuses to close, so this also checks that no
    // open form holds it back.
    EXPECT_TRUE(main.close());
}

// Checks each lookup on a loaded card by its shown name and, for some, by its key too, since the
// two are separate fields and one could arrive without the other.
TEST_F(MoneyEndToEnd, BothAccountCardsLoadTheirCurrencyAndSettlementBank)
{
    TfmMain main(context);
    main.show();
    TfmCard* own = openCard("fiOrgBankAccountCard", QStringLiteral("2"));
    ASSERT_TRUE(own);
    EXPECT_EQ(CellText(own->table, "firm"), "ООО «Вендинг»");
    EXPECT_EQ(CellText(own->table, "accountType"), "Валютный");
    EXPECT_EQ(CellText(own->table, "currency_id"), "2");
    EXPECT_EQ(CellText(own->table, "currency"), "USD");
    EXPECT_EQ(CellText(own->table, "bank"), "АО «Альфа-Банк»");
    EXPECT_EQ(CellText(own->table, "calc_bank_id"), "3");
    EXPECT_EQ(CellText(own->table, "calc_bank"), "ПАО Сбербанк");
    // The title carries the bank and the account type in the same "bank (type)" form that the
    // saved account names have.
    EXPECT_EQ(own->windowTitle(), "Банковский счет АО «Альфа-Банк» (Валютный)");

    TfmCard* client = openCard("fiBankAccountCard", QStringLiteral("4"));
    ASSERT_TRUE(client);
    EXPECT_EQ(CellText(client->table, "client"), "ООО \"Ромашка\"");
    EXPECT_EQ(CellText(client->table, "currency"), "руб.");
    // This account has no settlement bank: the lookup stays empty and the card must load all the
    // same.
    EXPECT_EQ(CellText(client->table, "calc_bank"), "null");
    EXPECT_TRUE(main.close());
}

// ---- A login limited to the first firm.

TEST_F(MoneyEndToEnd, ALoginOfTheFirstFirmSeesOnlyItsCashDesksAndAccounts)
{
    // Declared before the main window, which works on this login's context, so that the login is
    // destroyed after it.
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* cash = openLoadedList("fiCash");
    ASSERT_TRUE(cash);
    EXPECT_EQ(moneyRowIds(cash->table), (QList<int>{1, 2}));
    TfmTable* accounts = openLoadedList("fiOrgBankAccount");
    ASSERT_TRUE(accounts);
    // An unlimited login gets 1, 2 and 3 from the same list, so the missing 3 is the effect of the
    // limit.
    EXPECT_EQ(moneyRowIds(accounts->table), (QList<int>{1, 2}));

    // The other firm's account is not found by its card either.
    fi("fiOrgBankAccountCard")->open({}, QStringLiteral("3"), false);
    // A QPointer turns null when its object is deleted, which lets the test watch a card that may
    // close itself while it loads.
    QPointer<TfmCard> other = lastForm<TfmCard>(fi("fiOrgBankAccountCard"));
    // The wait ends in either outcome, card gone or card loaded, and the next check tells them
    // apart. Waiting for the closing alone would turn a wrongly opened card into a long timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other || !other->firstLoad; }, 20000));
    EXPECT_FALSE(other) << "the card closes";
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_TRUE(main.close());
}

// ---- Banks

// The card of a cash-flow type comes with the money documents: until then
// the list's commands that lead to it are greyed, and the grid edits nothing
// in its place.
TEST_F(MoneyEndToEnd, TheCashFlowTypeListWaitsForItsCard)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiCashFlowType");
    ASSERT_TRUE(list);
    // The five of the reference demo, the two its money incomes take and
    // the four of its payments out.
    EXPECT_EQ(list->table.recordCount(), 11);
    // The two buttons and the menu command are checked one by one, because each has its own
    // enabled state and tooltip.
    for (QAction* command : {list->btNewElement, list->btEdit, list->mnEdit}) {
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
        EXPECT_EQ(command->toolTip(), TAvailability::notImplementedTip());
    }
    EXPECT_FALSE(list->gridEditing());
    list->close();
    // Runs pending deleteLater calls now. Without this the closed list could still exist when the
    // list is opened again below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Once the card is there, whichever subsystem was installed first.
    TFmInterface card(&main, QStringLiteral("fiCashFlowTypeCard"));
    // The interface is a local made after the main window, so it is destroyed first; the list that
    // refers to it is closed before that.
    card.FormClass = QStringLiteral("TfmCard");
    TfmTable* again = openLoadedList("fiCashFlowType");
    ASSERT_TRUE(again);
    // The list's interface was already in use before this card existed, so comparing addresses
    // proves that the link is found later and leads to this very object.
    EXPECT_EQ(fi("fiCashFlowType")->Card, &card);
    EXPECT_TRUE(again->btNewElement->isEnabled());
    EXPECT_TRUE(again->btEdit->isEnabled());
    again->close();
    EXPECT_TRUE(main.close());
}

// The bank list opens at its root, where only folders stand: the columns of
// the banks' own texts are sized once a folder shows banks.
TEST_F(MoneyEndToEnd, TheBankListSizesItsColumnsFromTheFirstBanksShown)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiBank");
    ASSERT_TRUE(list);
    // Looks the column up by field name at each call, so a rebuilt layout is read afresh. It
    // returns -1 when there is no such column, which the first check below then reports.
    const auto bikWidth = [&] {
        const GridLayoutModel* layout = list->grid->layoutModel();
        for (int c = 0; c < layout->columnCount(); ++c)
            if (layout->column(c).fieldName.compare(QStringLiteral("bik"), Qt::CaseInsensitive) == 0)
                return layout->column(c).width;
        return -1;
    };
    ASSERT_GT(bikWidth(), 0);
    // Folder 1 is the one that holds bank 3. Its rows arrive later, so the next line keeps trying
    // to locate that bank while events are processed.
    ASSERT_TRUE(list->treeList->locateFolder(TJValue(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.locate(QStringLiteral("id"), TJValue(3)); }, 20000));
    // Measured in the grid's own font, so the check holds on a machine with other fonts. It is a
    // lower bound: the column may be wider than a nine-digit code.
    EXPECT_GE(bikWidth(), QFontMetrics(list->grid->font()).horizontalAdvance(QStringLiteral("044525225")));
    EXPECT_TRUE(main.close());
}

TEST_F(MoneyEndToEnd, TheBankCardsFolderChooserOffersTheFoldersOfTheBankDirectory)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiBankCard", QStringLiteral("3"));
    ASSERT_TRUE(card);
    EXPECT_EQ(CellText(card->table, "parent"), "Москва");

    // The main window's own chooser, answered as a user would: the folders
    // are looked at and the other town is chosen.
    QStringList offered;
    QString current;
    bool shown = false;
    // Has to be queued before the button is clicked: the chooser is modal, so the click returns
    // only after it is answered, and this timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmFolderFieldDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stays false when no chooser was on top, which separates a dialog that never appeared
        // from one that offered wrong folders.
        shown = true;
        // Read before walking the rows: the tree follows the cursor.
        current = dialog->treeList->currentFolderId().toString();
        for (dialog->tbTree.first(); !dialog->tbTree.eof(); dialog->tbTree.next())
            offered << CellText(dialog->tbTree, "id") + u' ' + CellText(dialog->tbTree, "name");
        dialog->treeList->locateFolder(TJValue(2));
        dialog->btOkClick();
    });
    // The row is found by field name, so moving it within the card does not matter; 0 is the first
    // button of that row.
    card->rowButtonClick(card->cardEdit->inspectorModel()->rowByFieldName(QStringLiteral("parent")), 0);
    ASSERT_TRUE(shown);
    // Makes the check independent of the tree's order. The root has no id and reads "null Банки",
    // which sorts after the entries that begin with a digit.
    offered.sort();
    // The root carries the list's caption.
    EXPECT_EQ(offered, (QStringList{"1 Москва", "2 Санкт-Петербург", "null Банки"}));
    // The chooser opened on the folder the bank lies in, not on the root.
    EXPECT_EQ(current, "1");
    EXPECT_EQ(CellText(card->table, "parent_id"), "2");
    EXPECT_EQ(CellText(card->table, "parent"), "Санкт-Петербург");
    // Drops the new folder, so bank 3 stays in its old one for the other tests on the shared
    // server.
    card->table.cancel();

    TfmTable* list = openLoadedList("fiBank");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->hasTreeMode());
    EXPECT_TRUE(main.close());
}

// ---- Currencies

TEST_F(MoneySavesEndToEnd, TheCurrencyListShowsTheRateValidNowAndNothingWithoutRates)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiCurrency");
    ASSERT_TRUE(list);
    const QString cny = value(QStringLiteral("select id from tbCurrency where name = 'CNY'"));
    // The rate is kept as text so that "null" can stand for a currency without any rate beside
    // real numbers such as "88.3".
    struct TRateCase {
        QString id;
        const char* rate;
    };
    // The euro's rate of 2099 is not valid yet.
    for (const TRateCase& c : {TRateCase{QStringLiteral("1"), "1"}, TRateCase{QStringLiteral("2"), "88.3"},
                               TRateCase{QStringLiteral("3"), "92.4"}, TRateCase{cny, "null"}}) {
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(c.id.toInt()))) << c.id.toStdString();
        TField* rate = list->table.fieldByName(QStringLiteral("rate"));
        // An empty rate is tested as null and not by its number, so that a zero could not pass for
        // it.
        if (QLatin1String(c.rate) == QLatin1String("null"))
            EXPECT_TRUE(rate->isNull()) << c.id.toStdString();
        else
            EXPECT_DOUBLE_EQ(rate->asFloat(), QString::fromLatin1(c.rate).toDouble()) << c.id.toStdString();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(MoneySavesEndToEnd, TheRatePageRefusesZeroAndNegativeRatesAndSavesAPositiveOne)
{
    TfmMain main(context);
    main.show();
    const QString kzt = value(QStringLiteral("select id from tbCurrency where name = 'KZT'"));
    // Narrowed to the one currency, so that the demo rates of the others do not enter the count.
    const QString rates = QStringLiteral("select count(*) from tbCurrencyRate where currency_id = ") + kzt;
    TfmCard* card = openCard("fiCurrencyCard", kzt);
    ASSERT_TRUE(card);
    auto* page = qobject_cast<TfrTable*>(card->getFrameByPage(TCurrencyInterfaces::pageRates()));
    ASSERT_TRUE(page);
    // The page can be reached as a frame or as a table; the test uses both ways and first makes
    // sure that they lead to the same rows.
    ASSERT_EQ(&page->table, CardPageTable(*card, TCurrencyInterfaces::pageRates()));

    // Zero is the border case: a rule written as "not negative" would let it through.
    for (const double refused : {0.0, -5.0}) {
        page->insertClick();
        setField(page->table, "dt", TJValue::fromDateTime(QDate(2026, 1, 1).startOfDay()));
        setField(page->table, "rate", TJValue(refused));
        // errorOf hands back the message of the error raised inside, so the wording shown to the
        // user is checked too.
        EXPECT_EQ(errorOf([&] { page->table.post(); }), "Курс должен быть больше нуля.") << refused;
        EXPECT_TRUE(page->table.isEditing()) << "the row waits for a correction";
        // Saving the card posts the row first: refused the same way.
        EXPECT_EQ(errorOf([&] { card->apply(true); }), "Курс должен быть больше нуля.") << refused;
        // Asks the server itself, since the refused row is still present in the page's own table.
        EXPECT_EQ(value(rates), "0") << refused;
        // Takes the refused row away; left in edit, it would get in the way of the next insert and
        // be refused again at the next save.
        page->table.cancel();
    }

    page->insertClick();
    setField(page->table, "dt", TJValue::fromDateTime(QDate(2026, 1, 1).startOfDay()));
    // A rate below one is valid: the limit is zero, so 0.2 has to pass.
    setField(page->table, "rate", TJValue(0.2));
    // post moves the row into the page's table; it is apply on the card that brings it to the
    // server.
    page->table.post();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select rate from tbCurrencyRate where currency_id = ") + kzt), "0.2");

    // The header's own save is not the page's business.
    setField(card->table, "longName", TJValue(QStringLiteral("Казахстанский тенге")));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select longName from tbCurrency where id = ") + kzt), "Казахстанский тенге");
    EXPECT_TRUE(main.close());
}

// ---- The save rules of the account cards

TEST_F(MoneySavesEndToEnd, AnAccountWithoutItsOwnerIsRefusedAndNothingReachesTheServer)
{
    TfmMain main(context);
    main.show();
    // One case for each account card: the owner left out at first, the message expected for it,
    // and an account number of its own by which the saved row is found.
    struct TOwnerCase {
        const char* card;
        const char* ownerField;
        int ownerId;
        const char* ownerName;
        const char* message;
        const char* number;
    };
    for (const TOwnerCase& c :
         {TOwnerCase{"fiBankAccountCard", "client_id", 3, "Кафе O'Brien", "Не указан контрагент.",
                     "40702810000000000011"},
          TOwnerCase{"fiOrgBankAccountCard", "firm_id", 2, "ИП Петров", "Не указана организация.",
                     "40702810000000000012"}}) {
        // Read anew for each case, because the case before has added an account.
        const QString before = accountCount();
        // An empty key opens the card on a new record.
        TfmCard* card = openCard(c.card, QString());
        ASSERT_TRUE(card) << c.card;
        setField(card->table, "accountNumber", TJValue(QString::fromLatin1(c.number)));
        choose(card->table, "bank_id", 4, QStringLiteral("АО «Альфа-Банк»"));
        choose(card->table, "currency_id", 1, QStringLiteral("руб."));
        choose(card->table, "accountType_id", 3, QStringLiteral("Депозитный"));

        EXPECT_EQ(errorOf([&] { card->apply(true); }), QString::fromUtf8(c.message)) << c.card;
        EXPECT_EQ(accountCount(), before) << c.card;
        EXPECT_TRUE(card->table.isEditing()) << c.card << ": the card stays in edit";
        // The refusal comes before the automatic naming, although bank and type are already filled
        // in.
        EXPECT_EQ(CellText(card->table, "name"), "null") << c.card << ": nothing is named yet";

        // Once the owner is chosen the same card saves, named after its bank.
        choose(card->table, c.ownerField, c.ownerId, QString::fromUtf8(c.ownerName));
        ASSERT_TRUE(card->apply(true)) << c.card;
        // Joins name and owner key into one text, so a single query checks both: for the first
        // case "АО «Альфа-Банк» (Депозитный)/3".
        EXPECT_EQ(value(QStringLiteral("select name || '/' || ") + QLatin1String(c.ownerField) +
                        QStringLiteral(" from tbBankAccount where accountNumber = '") + QLatin1String(c.number) +
                        u'\''),
                  QStringLiteral("АО «Альфа-Банк» (Депозитный)/") + QString::number(c.ownerId))
            << c.card;
    }
    EXPECT_TRUE(main.close());
}

TEST_F(MoneySavesEndToEnd, AnUnnamedAccountIsNamedAfterItsBankAndTypeATypedNameStays)
{
    TfmMain main(context);
    main.show();
    struct TNameCase {
        const char* card;
        int accountType;      // 0: none chosen
        const char* typed;    // empty: left unnamed
        const char* expected;
        const char* number;
    };
    // The name is built as "bank (type)". Without a type the brackets stay and are empty, "ПАО
    // Сбербанк ()", on both cards alike; a typed name is kept even when a type is chosen.
    for (const TNameCase& c :
         {TNameCase{"fiBankAccountCard", 1, "", "ПАО Сбербанк (Расчётный)", "40702810000000000021"},
          TNameCase{"fiBankAccountCard", 0, "", "ПАО Сбербанк ()", "40702810000000000022"},
          TNameCase{"fiBankAccountCard", 2, "Для оплат поставщику", "Для оплат поставщику", "40702810000000000023"},
          TNameCase{"fiOrgBankAccountCard", 0, "", "ПАО Сбербанк ()", "40702810000000000024"}}) {
        TfmCard* card = openCard(c.card, QString());
        ASSERT_TRUE(card) << c.card;
        setField(card->table, "accountNumber", TJValue(QString::fromLatin1(c.number)));
        // The two cards differ in their owner, and a save without one is refused, so each gets its
        // own before the naming can be tested.
        if (QLatin1String(c.card) == QLatin1String("fiBankAccountCard"))
            choose(card->table, "client_id", 2, QStringLiteral("ООО \"Ромашка\""));
        else
            choose(card->table, "firm_id", 1, QStringLiteral("ООО «Вендинг»"));
        choose(card->table, "bank_id", 3, QStringLiteral("ПАО Сбербанк"));
        choose(card->table, "currency_id", 1, QStringLiteral("руб."));
        if (c.accountType == 1)
            choose(card->table, "accountType_id", 1, QStringLiteral("Расчётный"));
        else if (c.accountType == 2)
            choose(card->table, "accountType_id", 2, QStringLiteral("Валютный"));
        // An empty text in the case means that the field is not touched at all, which leaves the
        // name as a new record has it.
        if (*c.typed)
            setField(card->table, "name", TJValue(QString::fromUtf8(c.typed)));
        ASSERT_TRUE(card->apply(true)) << c.number;
        EXPECT_EQ(value(QStringLiteral("select name from tbBankAccount where accountNumber = '") +
                        QLatin1String(c.number) + u'\''),
                  QString::fromUtf8(c.expected))
            << c.number;
        // The name made while saving must also appear on the open card, without loading it again.
        EXPECT_EQ(CellText(card->table, "name"), QString::fromUtf8(c.expected)) << c.number;
    }
    EXPECT_TRUE(main.close());
}
