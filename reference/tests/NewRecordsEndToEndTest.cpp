// Every reference directory takes a record made from scratch: its card opened
// as new, only what the user must give filled, saved, and the row found on
// zx-server; the workday list takes a row typed into its grid the same way.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/tests/NewRecordFill.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

// Makes new records through cards and grids and then reads them back from the server with SQL. One
// test runs a table of cases through the same steps, so a new directory card needs just a new
// entry there; the others look at defaults that a new record brings by itself and at a row entered
// directly in a list. All of them write to one server started for the suite, so records pile up
// from test to test and the queries pick out their own by key or code.
ZX_SUITE_LABELS(ReferenceNewRecordsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Each case names the card, its table and the fields to fill, and optionally a page with the
// fields of one row on it. A select supplies the id and name of a lookup; taking the first by id
// keeps the choice steady while earlier cases add rows. Both account cases write to tbBankAccount,
// hence the different numbers. They give neither name nor type, as an account can be saved without
// them.
const TNewRecordCase kReferenceCases[] = {
    {"fiBankCard", "tbBank", {{"name", "Банк с нуля"}}},
    {"fiBankAccountCard",
     "tbBankAccount",
     {{"accountNumber", "40702810000000000001"},
      {"client", "select first 1 id, name from tbClient order by id"},
      {"currency", "select first 1 id, name from tbCurrency order by id"},
      {"bank", "select first 1 id, name from tbBank order by id"}}},
    {"fiOrgBankAccountCard",
     "tbBankAccount",
     {{"accountNumber", "40702810000000000002"},
      {"firm", "select first 1 id, name from tbFirm order by id"},
      {"currency", "select first 1 id, name from tbCurrency order by id"},
      {"bank", "select first 1 id, name from tbBank order by id"}}},
    {"fiCashCard",
     "tbCash",
     {{"firm", "select first 1 id, name from tbFirm order by id"},
      {"name", "Касса с нуля"},
      {"currency", "select first 1 id, name from tbCurrency order by id"}}},
    {"fiClientCard", "tbClient", {{"name", "Контрагент с нуля"}}},
    {"fiContractCard",
     "tbContract",
     {{"firm", "select first 1 id, name from tbFirm order by id"},
      {"client", "select first 1 id, name from tbClient order by id"},
      {"contractType", "select first 1 id, name from tbContractType order by id"}}},
    {"fiCurrencyCard", "tbCurrency", {{"name", "ЮАНЬ"}, {"longName", "Китайский юань"}, {"code", "156"}}},
    {"fiEmployeeCard", "tbEmployee", {{"name", "Сотрудник С Нуля"}}},
    {"fiAppointmentCard", "tbAppointment", {{"name", "Должность с нуля"}}},
    {"fiFirmCard", "tbFirm", {{"name", "Организация с нуля"}}},
    {"fiNomenclatureCard",
     "tbNomenclature",
     {{"name", "Товар с нуля"}, {"base_okei", "select first 1 id, name from tbOKEI order by id"}}},
    {"fiNDSRateCard", "tbNDSRate", {{"name", "НДС с нуля"}, {"percent", "7"}}},
    {"fiOKEICard", "tbOKEI", {{"name", "ед. с нуля"}}},
    {"fiPriceTypeCard", "tbPriceType", {{"name", "Тип цен с нуля"}}},
    {"fiManufacturerCard", "tbManufacturer", {{"name", "Производитель с нуля"}}},
    // The event code row leaves "Игнорировать" as it comes.
    {"fiVMModelCard",
     "tbVMModel",
     {{"name", "Модель с нуля"},
      {"manufacturer", "select first 1 id, name from tbManufacturer order by id"},
      {"vmKind", "select first 1 id, name from tbVMKind order by id"}},
     "Специфичные коды событий EVA-DTS",
     {{"name", "Дверь открыта"}, {"code", "EGS_1"}}},
    {"fiContainerTypeCard", "tbContainerType", {{"name", "Контейнер с нуля"}}},
    // "Длина" is left as it comes.
    {"fiNumeratorCard", "tbNumerator", {{"name", "Нумератор с нуля"}}},
    {"fiPointCard",
     "tbPoint",
     {{"name", "Точка с нуля"}, {"subdivision", "select first 1 id, name from tbSubdivision order by id"}}},
    {"fiPointTypeCard", "tbPointType", {{"name", "Тип точки с нуля"}}},
    {"fiSubdivisionCard", "tbSubdivision", {{"name", "Подразделение с нуля"}}},
    {"fiWarehouseCard", "tbWarehouse", {{"name", "Склад с нуля"}}},
};

// Writes records.
class ReferenceNewRecordsEndToEnd : public ReferenceSuite {
public:
    // Starts a server for this suite instead of sharing one, so the added records do not change
    // what the reading tests expect.
    static void SetUpTestSuite() { startServer(); }
};

TEST_F(ReferenceNewRecordsEndToEnd, EveryDirectoryCardSavesARecordMadeFromScratch)
{
    TfmMain main(context);
    main.show();
    for (const TNewRecordCase& c : kReferenceCases) {
        // Adds the card's name to every failure inside the loop, including those reported from
        // within the helpers.
        SCOPED_TRACE(c.card);
        TfmCard* card = openCard(c.card, QString());
        // Leaves the whole test, not just this case, so the cards after a failing one are not
        // tried.
        ASSERT_TRUE(card);
        ExpectNewRecordSaved(*card, admin, c);
        // Null for the cases without a page. Where one is given, a count of 1 shows that the new
        // record holds the filled row and no other.
        if (c.page)
            EXPECT_EQ(card->getTableByPage(QString::fromUtf8(c.page))->recordCount(), 1) << c.page;
        card->close();
    }
}

TEST_F(ReferenceNewRecordsEndToEnd, ANewEventCodeRowKeepsItsUntickedIgnoreFlag)
{
    TfmMain main(context);
    main.show();
    // An existing model is used here, so that just the event row is new.
    TfmCard* card = openCard("fiVMModelCard", QStringLiteral("5"));
    ASSERT_TRUE(card);
    TJTable* events = card->getTableByPage(QStringLiteral("Специфичные коды событий EVA-DTS"));
    ASSERT_TRUE(events);
    events->append();
    // Expects "0" and not "null": the flag has a value from the start, before anything is filled
    // in.
    EXPECT_EQ(CellText(*events, "ignoreEvent"), QStringLiteral("0")) << "a new row starts unticked";
    // The cast gives a null pointer if the table's selection is of another type; it does not fail
    // on this line.
    FillNewRecord(*events, dynamic_cast<TSelection*>(events->selection), admin,
                  {{"name", "Нет стаканов"}, {"code", "EGS_7"}});
    // The row is posted to the page's table first, and saving the card then sends it to the
    // server.
    events->post();
    // An empty text from errorOf means that no error was raised; any other would show up here with
    // its message.
    EXPECT_EQ(errorOf([&] { card->apply(true); }), QString());
    EXPECT_EQ(value(QStringLiteral("select ignoreEvent from tbVMModelEvaEvent where vmModel_id = 5 and code = 'EGS_7'")),
              QStringLiteral("0"));
}

TEST_F(ReferenceNewRecordsEndToEnd, ANewModelStartsWithItsFlagsDown)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiVMModelCard", QString());
    ASSERT_TRUE(card);
    // Read straight after opening, with no field filled and nothing saved, so the zeros are what
    // the new record itself brings.
    for (const char* flag : {"user_numbering", "ignore_LA1", "PA301_and_PA401_in_PA201", "CA1002_not_in_CA307",
                             "ignore_EA205", "use_EA101"})
        EXPECT_EQ(CellText(card->table, flag), QStringLiteral("0")) << flag;
}

TEST_F(ReferenceNewRecordsEndToEnd, AWorkdayTypedIntoTheListIsSaved)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiWorkday");
    ASSERT_TRUE(list);
    list->table.append();
    // The date is typed day first: "01.02.2031" is 1 February, which the query below looks for as
    // 2031-02-01.
    FillNewRecord(list->table, &list->selection, admin, {{"dt", "01.02.2031"}});
    // In a list the post alone saves the row; there is no card to apply afterwards.
    EXPECT_EQ(errorOf([&] { list->table.post(); }), QString());
    // isWorkday was never filled in, so the 1 is what a new row gets by default.
    EXPECT_EQ(value(QStringLiteral("select isWorkday from tbWorkday where dt = '2031-02-01'")), QStringLiteral("1"));
}

} // namespace
