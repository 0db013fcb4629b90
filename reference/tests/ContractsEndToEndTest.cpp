// Contracts on zx-server: a new contract is dated today and, saved unnamed,
// is called after its type; a login limited to her own clients and her firm
// sees only the contracts of both; the debt of a contract sums its
// settlements at their rates; the contract and account types are only read.
//
// The demo's settlements: contract 1 owes 1870 - 500 roubles, contract 4
// 100 dollars at 88.3, contract 2 paid 905 and owes 800 since; contract 3
// has none. petrova manages clients 3, 8 and 10 and works for firm 1 only.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

ZX_SUITE_LABELS(ContractsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QList<int> contractsRowIds(TDataSet& table)
{
    QList<int> ids;
    for (int i = 0; i < table.recordCount(); ++i)
        ids << int(table.fieldByName(QStringLiteral("id"))->intAt(table.recordAt(i)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Saves contracts, so it has a server of its own.
class ContractsEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    // A lookup as its chooser fills it: the key and the shown name.
    static void choose(TDataSet& t, const char* keyField, int id, const QString& name)
    {
        setField(t, keyField, TJValue(id));
        QByteArray nameField(keyField);
        nameField.chop(3);
        setField(t, nameField.constData(), TJValue(name));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

// ---- A new contract

TEST_F(ContractsEndToEnd, ANewContractIsDatedTodayAndSavedUnnamedIsCalledAfterItsType)
{
    struct Case {
        QString typed;
        QString saved;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Договор оказания услуг")},
        {QStringLiteral("Договор 15/2025"), QStringLiteral("Договор 15/2025")},
    };
    TfmMain main(context);
    main.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        const QDate before = QDate::currentDate();
        TfmCard* card = openCard("fiContractCard", QString());
        const QDate after = QDate::currentDate();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Новый договор контрагента"));
        TField* date = card->table.fieldByName(QStringLiteral("contractDate"));
        ASSERT_FALSE(date->isNull()) << "dated as it is made";
        // Today, or the next day should midnight pass while the card opens.
        const QDate made = date->asDateTime().date();
        EXPECT_TRUE(made == before || made == after) << made.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(date->asDateTime(), made.startOfDay()) << "without the time";

        if (!c.typed.isEmpty())
            setField(card->table, "name", TJValue(c.typed));
        choose(card->table, "firm_id", 1, QStringLiteral("ООО «Вендинг»"));
        choose(card->table, "client_id", 5, QStringLiteral("ТД Север"));
        choose(card->table, "contractType_id", 3, QStringLiteral("Договор оказания услуг"));
        card->apply(true);

        const QString id = CellText(card->table, "id");
        ASSERT_GT(id.toInt(), 0) << "saved";
        EXPECT_EQ(value(QStringLiteral("select name, cast(contractDate as varchar(10)), firm_id, client_id, contractType_id "
                                       "from tbContract where id = ") +
                        id),
                  c.saved + QStringLiteral(" ") + made.toString(Qt::ISODate) +
                      QStringLiteral(" 1 5 3"));
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Договор \"") + c.saved + QStringLiteral("\""));
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// ---- Who sees which contracts

TEST_F(ContractsEndToEnd, TheMenuItemOpensEveryContractForTheAdministrator)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnContract"));
    ASSERT_TRUE(item->isEnabled()) << "the command is live";
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiContract"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Договоры контрагентов"));
    const QList<int> all = [&] {
        QList<int> ids;
        for (const QString& s : value(QStringLiteral("select list(id) from tbContract")).split(u','))
            ids << s.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }();
    EXPECT_EQ(contractsRowIds(list->table), all);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(4)));
    for (const auto& [field, shown] : {std::pair{"firm", "ИП Петров"}, {"client", "ООО \"Ромашка\""},
                                       {"contractType", "Договор аренды"}, {"currency", "USD"},
                                       {"priceType", "Оптовая"}})
        EXPECT_EQ(CellText(list->table, field), QString::fromUtf8(shown)) << field;
    EXPECT_TRUE(main.close());
}

TEST_F(ContractsEndToEnd, ALoginLimitedToHerClientsAndFirmSeesOnlyTheirContracts)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmTable* list = openLoadedList("fiContract");
    ASSERT_TRUE(list);
    // 1 and 4 are another manager's client's, 3 of a client nobody manages,
    // 5 her client's with the other firm.
    EXPECT_EQ(contractsRowIds(list->table), (QList<int>{2, 6}));

    // The cards of the contracts she may not see do not come up either.
    struct Case {
        const char* key;
        bool shown;
    };
    for (const Case& c : {Case{"2", true}, Case{"1", false}, Case{"5", false}}) {
        SCOPED_TRACE(c.key);
        const int warnings = int(prompt.questions().size());
        fi("fiContractCard")->open({}, QLatin1String(c.key), false);
        QPointer<TfmCard> card = lastForm<TfmCard>(fi("fiContractCard"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card || !card->firstLoad; }, 20000));
        EXPECT_EQ(bool(card), c.shown);
        EXPECT_EQ(int(prompt.questions().size()) > warnings, !c.shown) << "the hidden one is reported";
        if (card)
            card->close();
    }
    EXPECT_TRUE(main.close());
}

// ---- Debts

TEST_F(ContractsEndToEnd, TheDebtOfAContractSumsItsSettlementsAtTheirRatesAndIsNotTyped)
{
    // Checked against the register itself, so that the card shows what the
    // settlements hold and the figures below are the demo's.
    // Contract 4's 6 480 less Ромашка's request paid 1 000 in cash and 1 500
    // by bank, and more the 200 refunded to Ромашка in cash. The rent paid
    // out last month raises contracts 1 (5 000 in cash, 2 000 by bank) and 2
    // (5 500 by bank). Contract 1 also carries Ромашка's request shipped by
    // two sales (1 140 and 440) and partly returned (120), and the 171 of
    // the first sale, Р-001, which its rule posts like any other.
    ASSERT_NEAR(value(QStringLiteral("select sum((amount_in - amount_out) * currencyRate) from tbRegClient "
                                     "where contract_id = 4"))
                    .toDouble(),
                4180.0, 0.005);
    struct Case {
        const char* key;
        // none: no settlements, so no debt at all rather than zero
        std::optional<double> debt;
    };
    TfmMain main(context);
    main.show();
    for (const Case& c : {Case{"1", 13125.0}, Case{"4", 4180.0}, Case{"2", 6960.0}, Case{"5", std::nullopt}}) {
        SCOPED_TRACE(c.key);
        TfmCard* card = openCard("fiContractCard", QLatin1String(c.key));
        ASSERT_TRUE(card);
        TField* debt = card->table.fieldByName(QStringLiteral("debt"));
        ASSERT_EQ(!debt->isNull(), c.debt.has_value());
        if (c.debt) {
            EXPECT_NEAR(debt->asFloat(), *c.debt, 0.005);
        }
        TInspectorModel* rows = card->cardEdit->inspectorModel();
        const int row = rows->rowByFieldName(QStringLiteral("debt"));
        ASSERT_GE(row, 0);
        EXPECT_TRUE(rows->isRowReadOnly(row));
        EXPECT_FALSE(rows->isRowReadOnly(rows->rowByFieldName(QStringLiteral("name"))));
        card->close();
    }
    EXPECT_TRUE(main.close());
}

// ---- The type directories

TEST_F(ContractsEndToEnd, ContractAndAccountTypesAreListedButNothingInThemIsEdited)
{
    struct Case {
        const char* fi;
        const char* caption;
        const char* table;
    };
    TfmMain main(context);
    main.show();
    for (const Case& c : {Case{"fiContractType", "Типы договоров контрагентов", "tbContractType"},
                          Case{"fiAccountType", "Типы банковских счетов", "tbAccountType"}}) {
        SCOPED_TRACE(c.fi);
        TfmTable* list = openLoadedList(c.fi);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->windowTitle(), QString::fromUtf8(c.caption));
        QStringList names;
        for (list->table.first(); !list->table.eof(); list->table.next())
            names << CellText(list->table, "name");
        names.sort();
        QStringList stored = value(QStringLiteral("select list(name, '|') from ") + QLatin1String(c.table))
                                 .split(u'|');
        stored.sort();
        EXPECT_EQ(names, stored);
        EXPECT_TRUE(list->selection.tableName.isEmpty()) << "nothing to save into";
        for (QAction* command : {list->mnNewElement, list->mnCopyRec, list->mnEdit, list->mnDelete, list->mnApply})
            EXPECT_FALSE(command->isVisible()) << command->objectName().toStdString();
        ASSERT_TRUE(list->grid->dataSetModel());
        EXPECT_TRUE(list->grid->dataSetModel()->isReadOnly());
        list->close();
    }
    EXPECT_TRUE(main.close());
}
