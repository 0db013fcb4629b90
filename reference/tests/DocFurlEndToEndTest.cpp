// Database roll-ups on zx-server: the document the user fills, the run the
// server makes of it when it is saved posted, and what the card shows after.

#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/forms/CardPageRows.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/frTable.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "reference/DocFurlInterfaces.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QSet>

#include <map>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(DocFurlEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Sales of both firms around the roll-up date of the tests, each moving the
// goods register like the demo's, and a second register that a sale moves.
const QStringList kFurlFixture{
    QStringLiteral("create table tbRegFurlTest (id integer not null primary key, table_id integer not null, "
                   "docId integer not null, docDt timestamp not null, firm_id integer, code varchar(10), "
                   "sum_in numeric(15, 2) default 0 not null, sum_out numeric(15, 2) default 0 not null)"),
    QStringLiteral("insert into tbTable (name, caption, tableType_id) values ('tbRegFurlTest', 'Тестовый регистр', 4)"),
    QStringLiteral("insert into tbTableRegister (table_id, register_id) select d.id, r.id from tbTable d, tbTable r "
                   "where d.name = 'tbDocSale' and r.name = 'tbRegFurlTest'"),
    // A register without its owner's date: no roll-up can condense it.
    QStringLiteral("create table tbRegFurlBad (id integer not null primary key, table_id integer not null, "
                   "docId integer not null, a_in integer)"),
    QStringLiteral("insert into tbTable (name, caption, tableType_id) values ('tbRegFurlBad', 'Негодный регистр', 4)"),
    QStringLiteral("insert into tbRegFurlTest (table_id, docId, docDt, firm_id, code, sum_in, sum_out) "
                   "select t.id, s.id, s.docDt, s.firm_id, iif(mod(s.id, 2) = 0, 'A', null), s.amount, 1 "
                   "from tbDocSale s, tbTable t where t.name = 'tbDocSale' and s.isActual = 1"),
};

} // namespace

class DocFurlEndToEnd : public ReferenceSuite {
public:
    // The run of a saved roll-up waits until a test steps the server's jobs.
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-jobs")}, kFurlFixture);
    }

protected:
    // The roll-up date of the tests, among the demo's sales of both firms.
    static QDateTime furlDt() { return demoAt(-55, QTime(0, 0)); }
    // Every row of a query, fields joined by blanks, "null" for nulls.
    QStringList rows(const QString& sql)
    {
        TJTable t;
        t.setJClient(&admin);
        t.setSQL({sql});
        t.selectFromDB(30);
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList fields;
            for (int i = 0; i < t.fieldCount(); ++i)
                fields << (t.field(i)->isNull() ? QStringLiteral("null") : t.field(i)->asString());
            out << fields.join(u' ');
        }
        return out;
    }
    // Balances of both registers by their dimensions on a date.
    QStringList balances(const QDateTime& on)
    {
        const QString dt = on.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return rows(QStringLiteral("select firm_id, nomenclature_id, sum(quantity_in - quantity_out) as q, "
                                   "sum(amount_in - amount_out) as a from tbRegGoods where docDt <= '%1' "
                                   "group by 1, 2 order by 1, 2")
                        .arg(dt))
               + rows(QStringLiteral("select firm_id, code, sum(sum_in - sum_out) from tbRegFurlTest "
                                     "where docDt <= '%1' group by 1, 2 order by 1, 2")
                          .arg(dt));
    }
    // The register form over the goods register: each row's closing
    // balance of the period by goods item, by the row's key.
    std::map<QString, QString> registerClosing(const QDate& from, const QDate& to)
    {
        QObject owner;
        auto* reg = new TFmInterface(&owner, QStringLiteral("fiRegGoodsFurlTest"));
        reg->FormClass = QStringLiteral("TfmReg");
        reg->Caption = QStringLiteral("Регистр товаров");
        reg->OnFormCreate = [](TFmCreateArgs& a) {
            auto* f = static_cast<TfmReg*>(a.fm);
            f->sourceTable = QStringLiteral("tbRegGoods");
            f->addDimensions(QStringLiteral("firm_id, nomenclature_id"));
            f->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                           QStringLiteral("Количество"));
            f->addResource(QStringLiteral("amount_in"), QStringLiteral("amount_out"), QStringLiteral("amount"),
                           QStringLiteral("Сумма"));
            f->vertColumns.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QString(),
                                          QStringLiteral("Организация"));
            f->vertColumns.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"), QString(),
                                          QStringLiteral("Номенклатура"));
            f->addDateIntervalFilter(QString(), QStringLiteral("Дата"));
        };
        auto form = TfmReg::create(reg, &admin);
        static_cast<TDateInterval*>(form->filterPanel()->getFilterComponent(0))->SetDates(from, to);
        form->refresh(false);
        std::map<QString, QString> out;
        TDataSet& t = form->tbResult();
        for (t.first(); !t.eof(); t.next())
            out[CellText(t, "id")] = CellText(t, "quantity_1") + u' ' + CellText(t, "amount_1");
        return out;
    }
    static TJTable* documents(TfmCard& card)
    {
        return CardPageTable(card, TDocFurlInterfaces::pageDocuments());
    }
    static bool locateTable(TJTable& page, int tableId)
    {
        return page.locate(QStringLiteral("table_id"), TJValue(tableId));
    }
    int tableId(const char* name)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(name))).toInt();
    }
    // A new roll-up of the firm up to the date that rolls up only the sales,
    // keeping or deleting them.
    TfmCard* newRollUp(int firm, const QDateTime& furlDt, bool deleteSales)
    {
        TfmCard* card = openCard("fiDocFurlCard", QString());
        if (!card)
            return nullptr;
        setField(card->table, "firm_id", TJValue(firm));
        setField(card->table, "furlDt", TJValue::fromDateTime(furlDt));
        TJTable* page = documents(*card);
        setField(*page, "furlDocuments", TJValue(0));
        page->post();
        TDocFurlInterfaces::applyCurrentRowToAll(*card);
        EXPECT_TRUE(locateTable(*page, tableId("tbDocSale")));
        setField(*page, "furlDocuments", TJValue(1));
        setField(*page, "deleteDocuments", TJValue(deleteSales ? 1 : 0));
        page->post();
        return card;
    }
    static bool readOnly(TfmCard& card)
    {
        auto* frame = qobject_cast<TfrTable*>(card.findFrameByPage(TDocFurlInterfaces::pageDocuments()));
        const bool inspector = card.cardEdit->inspectorModel()->isReadOnly();
        const bool grid = frame && frame->grid->dataSetModel()->isReadOnly();
        EXPECT_EQ(inspector, grid);
        return inspector && grid;
    }

    // The card saved posted: the server answers at once with the roll-up
    // running and the card read-only; then the server's job runs it, and the
    // user refreshes the card.
    void saveAndRun(TfmCard& card)
    {
        card.apply(true);
        EXPECT_EQ(CellText(card.table, "furlStatus"), QStringLiteral("Выполняется"));
        EXPECT_TRUE(readOnly(card));
        EXPECT_EQ(ControlServer(admin, {QStringLiteral("jobs")}).value(0), QStringLiteral("1"));
        card.refreshCard();
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(DocFurlEndToEnd, ANewRollUpListsEveryDocumentTableOnceRolledUpAndDeleted)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocFurlCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новая свёртка базы данных"));
    EXPECT_FALSE(readOnly(*card));
    TJTable* page = documents(*card);
    ASSERT_TRUE(page);
    QSet<QString> listed;
    for (page->first(); !page->eof(); page->next()) {
        listed << CellText(*page, "table_id");
        EXPECT_EQ(CellText(*page, "furlDocuments"), QStringLiteral("1"));
        EXPECT_EQ(CellText(*page, "deleteDocuments"), QStringLiteral("1"));
        EXPECT_NE(CellText(*page, "tableCaption"), QStringLiteral("null"));
    }
    const QStringList expected = rows(QStringLiteral("select id from tbTable where tableType_id = 3"));
    EXPECT_EQ(page->recordCount(), expected.size());
    EXPECT_EQ(listed, QSet<QString>(expected.begin(), expected.end()));
    EXPECT_TRUE(listed.contains(QString::number(tableId("tbDocFurl"))));
    card->close();
}

// Unposted, the roll-up is only kept: the rules of its lines apply all the same.
TEST_F(DocFurlEndToEnd, LineOptionsClearedAndAppliedToAllRows)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocFurlCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "isActual", TJValue(0));
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "furlDt", TJValue::fromDateTime(furlDt()));
    TJTable* page = documents(*card);
    ASSERT_GE(page->recordCount(), 2);

    // "Сворачивать" cleared: "Удалять" goes with it.
    page->first();
    const QString first = CellText(*page, "table_id");
    setField(*page, "furlDocuments", TJValue(0));
    page->post();
    EXPECT_EQ(CellText(*page, "deleteDocuments"), QStringLiteral("0"));

    // A row under edit is posted first; every row takes its options and the
    // current row stays.
    page->last();
    const QString last = CellText(*page, "table_id");
    setField(*page, "deleteDocuments", TJValue(0));
    fi("fiDocFurlCard")->doActionClick(card, TDocFurlInterfaces::pageDocuments(), TDocFurlInterfaces::applyToAllAction());
    EXPECT_FALSE(page->isEditing());
    EXPECT_EQ(CellText(*page, "table_id"), last);
    for (page->first(); !page->eof(); page->next())
        EXPECT_EQ(CellText(*page, "furlDocuments") + CellText(*page, "deleteDocuments"), QStringLiteral("10"));

    ASSERT_TRUE(page->locate(QStringLiteral("table_id"), TJValue(first.toInt())));
    setField(*page, "furlDocuments", TJValue(0));
    page->post();
    card->apply(true);
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id, isActual from tbDocFurl where id = ") + id),
              QStringLiteral("0 0"));
    EXPECT_EQ(value(QStringLiteral("select furlDocuments, deleteDocuments from tbDocFurlDetail where docFurl_id = %1 "
                                   "and table_id = %2")
                        .arg(id, first)),
              QStringLiteral("0 0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlDetail where docFurl_id = %1 and furlDocuments = 1 "
                                   "and deleteDocuments = 0")
                        .arg(id)),
              QString::number(page->recordCount() - 1));
    EXPECT_FALSE(readOnly(*card));
    card->close();
}

TEST_F(DocFurlEndToEnd, TheRunCondensesTheRegistersOfTheFirmBeforeTheDate)
{
    TfmMain main(context);
    main.show();
    const int sale = tableId("tbDocSale");
    const QString cond = QStringLiteral("firm_id = 1 and docDt < zxDemoDay(-55)");
    const QString docs = value(QStringLiteral("select count(*) from tbDocSale where ") + cond);
    const QString goodsRows = value(QStringLiteral("select count(*) from tbRegGoods where table_id = %1 and docId in "
                                                   "(select id from tbDocSale where %2)")
                                        .arg(sale)
                                        .arg(cond));
    ASSERT_NE(goodsRows, QStringLiteral("0"));
    // What the run must leave alone: another firm, later dates.
    const QString untouched = QStringLiteral("select id, docDt, quantity_out, amount_out from tbRegGoods where table_id = %1 "
                                             "and not (firm_id = 1 and docDt < zxDemoDay(-55)) order by id")
                                  .arg(sale);
    const QStringList before = rows(untouched);
    const QList<QDateTime> probes{furlDt(), furlDt().addDays(3), furlDt().addMonths(2), QDateTime(QDate(2100, 1, 1), {})};
    std::vector<QStringList> balanceBefore;
    for (const QDateTime& on : probes)
        balanceBefore.push_back(balances(on));

    const auto formBefore = registerClosing(demoDay(-59), demoDay(31));
    ASSERT_FALSE(formBefore.empty());

    TfmCard* card = newRollUp(1, furlDt(), false);
    ASSERT_TRUE(card);
    saveAndRun(*card);
    EXPECT_TRUE(prompt.questions().isEmpty());
    // The register form shows the same closing balances.
    EXPECT_EQ(registerClosing(demoDay(-59), demoDay(31)), formBefore);
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id, coalesce(actError, 'null') from tbDocFurl where id = ") + id),
              QStringLiteral("3 null"));
    EXPECT_EQ(CellText(card->table, "furlStatus"), QStringLiteral("Выполнена"));
    EXPECT_TRUE(readOnly(*card));

    for (size_t i = 0; i < size_t(probes.size()); ++i)
        EXPECT_EQ(balances(probes[int(i)]), balanceBefore[i]) << probes[int(i)].toString().toStdString();
    EXPECT_EQ(rows(untouched), before);
    // One movement per set of dimensions, dated the roll-up's date and owned by it.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegGoods where table_id = %1 and docId in "
                                   "(select id from tbDocSale where %2)")
                        .arg(sale)
                        .arg(cond)),
              QStringLiteral("0"));
    const QString owned = QStringLiteral("from tbRegGoods where table_id = %1 and docId = %2").arg(tableId("tbDocFurl")).arg(id);
    EXPECT_EQ(value(QStringLiteral("select count(*) as n, min(docDt) as d1, max(docDt) as d2 ") + owned),
              value(QStringLiteral("select count(distinct nomenclature_id) as n, zxDemoDay(-55) as d1, "
                                   "zxDemoDay(-55) as d2 ")
                    + owned));

    // The documents are kept, marked rolled up; the counters are on the card.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocSale where ") + cond), docs);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where sys_furl = 2")), docs);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn j join tbDocSale s on j.table_id = %1 and "
                                   "j.docId = s.id where j.sys_furl = 2 and s.firm_id = 1 and s.docDt < zxDemoDay(-55)")
                        .arg(sale)),
              docs);
    TJTable* page = documents(*card);
    ASSERT_TRUE(locateTable(*page, sale));
    EXPECT_EQ(CellText(*page, "furl_cnt"), docs);
    EXPECT_EQ(CellText(*page, "del_cnt"), QStringLiteral("0"));
    TJTable* regs = CardPageTable(*card, TDocFurlInterfaces::pageRegisters());
    ASSERT_TRUE(regs);
    // The goods register, the suite's own and the three registers a sale
    // moves: the warehouses' goods, the clients' debts and the reserves.
    EXPECT_EQ(regs->recordCount(), 5);
    ASSERT_TRUE(regs->locate(QStringLiteral("table_id"), TJValue(tableId("tbRegGoods"))));
    EXPECT_EQ(CellText(*regs, "del_cnt"), goodsRows);
    EXPECT_EQ(CellText(*regs, "tableCaption"), QStringLiteral("Регистр товаров"));
    // The lines of a finished roll-up stay as they were run.
    ASSERT_TRUE(locateTable(*page, sale));
    TDocFurlInterfaces::applyCurrentRowToAll(*card);
    ASSERT_TRUE(locateTable(*page, tableId("tbDocFurl")));
    EXPECT_EQ(CellText(*page, "furlDocuments"), QStringLiteral("0"));
    EXPECT_FALSE(page->isEditing());
    card->close();
}

TEST_F(DocFurlEndToEnd, DeletedDocumentsAndTheCompressionShown)
{
    TfmMain main(context);
    main.show();
    const QString cond = QStringLiteral("firm_id = 2 and docDt < zxDemoDay(-55)");
    const QString docs = value(QStringLiteral("select count(*) from tbDocSale where ") + cond);
    ASSERT_NE(docs, QStringLiteral("0"));
    TfmCard* card = newRollUp(2, furlDt(), true);
    ASSERT_TRUE(card);
    saveAndRun(*card);
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id from tbDocFurl where id = ") + id), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocSale where ") + cond), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn where table_id = %1 and firm_id = 2 and docDt < "
                                   "zxDemoDay(-55)")
                        .arg(tableId("tbDocSale"))),
              QStringLiteral("0"));
    TJTable* page = documents(*card);
    ASSERT_TRUE(locateTable(*page, tableId("tbDocSale")));
    EXPECT_EQ(CellText(*page, "furl_cnt"), docs);
    EXPECT_EQ(CellText(*page, "del_cnt"), docs);
    card->close();

    // A finished roll-up opens read-only.
    card = openCard("fiDocFurlCard", id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(readOnly(*card));
    card->close();

    // The compression of a register: 1000 rows into 200 is 80 %, none
    // removed shows nothing. The rows are made up on a roll-up kept unposted:
    // the lines of a finished one are the server's alone.
    exec(QStringLiteral("insert into tbDocFurl (isActual, firm_id, furlDt) values (0, 2, zxDemoDay(-55))"));
    const QString kept = value(QStringLiteral("select max(id) from tbDocFurl"));
    exec(QStringLiteral("insert into tbDocFurlReg (docFurl_id, table_id, del_cnt, ins_cnt) values (%1, %2, 1000, 200)")
             .arg(kept)
             .arg(tableId("tbNomenclature")));
    exec(QStringLiteral("insert into tbDocFurlReg (docFurl_id, table_id, del_cnt, ins_cnt) values (%1, %2, 0, 0)")
             .arg(kept)
             .arg(tableId("tbFirm")));
    card = openCard("fiDocFurlCard", kept);
    ASSERT_TRUE(card);
    TJTable* regs = CardPageTable(*card, TDocFurlInterfaces::pageRegisters());
    ASSERT_TRUE(regs->locate(QStringLiteral("table_id"), TJValue(tableId("tbNomenclature"))));
    EXPECT_EQ(CellText(*regs, "squeeze"), QStringLiteral("80"));
    ASSERT_TRUE(regs->locate(QStringLiteral("table_id"), TJValue(tableId("tbFirm"))));
    EXPECT_EQ(CellText(*regs, "squeeze"), QStringLiteral("null"));
    card->close();
}

// A register the run cannot condense fails the whole run: nothing changes,
// the reason is on the roll-up and it can be corrected and saved again.
TEST_F(DocFurlEndToEnd, AFailingRunChangesNothingAndStaysEditable)
{
    TfmMain main(context);
    main.show();
    exec(QStringLiteral("insert into tbTableRegister (table_id, register_id) select d.id, r.id from tbTable d, "
                        "tbTable r where d.name = 'tbDocSale' and r.name = 'tbRegFurlBad'"));
    const auto unlink = [&] {
        exec(QStringLiteral("delete from tbTableRegister where register_id = %1").arg(tableId("tbRegFurlBad")));
    };
    auto unlinkAtEnd = qScopeGuard(unlink);
    const QString everything = QStringLiteral("select (select count(*) from tbRegGoods) as a, (select count(*) from "
                                              "tbRegFurlTest) as b, (select count(*) from tbDocSale) as c, "
                                              "(select count(*) from tbDocJourn where sys_furl = 2) as d "
                                              "from rdb$database");
    const QString before = value(everything);
    const QDateTime later(demoDay(2), QTime(0, 0));
    TfmCard* card = newRollUp(1, later, true);
    ASSERT_TRUE(card);
    prompt.clear();
    saveAndRun(*card);
    const QString id = CellText(card->table, "id");
    // The refreshed card tells why, as of a document whose posting failed.
    EXPECT_TRUE(CellText(card->table, "actError").contains(QStringLiteral("TBREGFURLBAD")))
        << CellText(card->table, "actError").toStdString();
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id from tbDocFurl where id = ") + id), QStringLiteral("1"));
    EXPECT_TRUE(value(QStringLiteral("select actError from tbDocFurl where id = ") + id).contains(QStringLiteral("TBREGFURLBAD")))
        << value(QStringLiteral("select actError from tbDocFurl where id = ") + id).toStdString();
    EXPECT_EQ(value(everything), before);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurlReg where docFurl_id = ") + id), QStringLiteral("0"));
    EXPECT_FALSE(readOnly(*card));
    EXPECT_EQ(CellText(card->table, "furlStatus"), QStringLiteral("Ошибка"));

    // Corrected and saved again, it runs again and succeeds.
    unlinkAtEnd.dismiss();
    unlink();
    setField(card->table, "note", TJValue(QStringLiteral("Без регистра расчётов")));
    saveAndRun(*card);
    EXPECT_EQ(CellText(card->table, "furlStatus"), QStringLiteral("Выполнена"));
    EXPECT_EQ(CellText(card->table, "actError"), QStringLiteral("null"));
    EXPECT_TRUE(readOnly(*card));
    card->close();
}

// A table listed twice would be rolled up twice: the run refuses it and
// changes nothing.
TEST_F(DocFurlEndToEnd, ATableListedTwiceIsRefusedAndChangesNothing)
{
    TfmMain main(context);
    main.show();
    const QString everything = QStringLiteral("select (select count(*) from tbRegGoods) as a, (select count(*) from "
                                              "tbDocSale) as b, (select count(*) from tbDocJourn where sys_furl = 2) "
                                              "as c from rdb$database");
    const QString before = value(everything);
    TfmCard* card = newRollUp(1, QDateTime(demoDay(2), QTime(0, 0)), true);
    ASSERT_TRUE(card);
    TJTable* page = documents(*card);
    page->append();
    page->fieldByName(QStringLiteral("table_id"))->setValue(TJValue(tableId("tbDocSale")));
    page->fieldByName(QStringLiteral("furlDocuments"))->setValue(TJValue(1));
    page->post();
    prompt.clear();
    saveAndRun(*card);
    const QString id = CellText(card->table, "id");
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id from tbDocFurl where id = ") + id), QStringLiteral("1"));
    EXPECT_TRUE(value(QStringLiteral("select actError from tbDocFurl where id = ") + id)
                    .contains(QStringLiteral("указана в свёртке более одного раза")))
        << value(QStringLiteral("select actError from tbDocFurl where id = ") + id).toStdString();
    EXPECT_EQ(value(everything), before);
    card->close();
}

// A finished roll-up stays as it was run: deleting it from the list is
// refused with the server's reason, and the row stays.
TEST_F(DocFurlEndToEnd, AFinishedRollUpCannotBeDeletedFromTheList)
{
    TfmMain main(context);
    main.show();
    // Nothing rolled up: the run finishes without touching any document.
    TfmCard* card = openCard("fiDocFurlCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "furlDt", TJValue::fromDateTime(furlDt()));
    TJTable* page = documents(*card);
    setField(*page, "furlDocuments", TJValue(0));
    page->post();
    TDocFurlInterfaces::applyCurrentRowToAll(*card);
    saveAndRun(*card);
    EXPECT_EQ(CellText(card->table, "furlStatus"), QStringLiteral("Выполнена"));
    const QString id = CellText(card->table, "id");
    card->close();

    TfmTable* list = openLoadedList("fiDocFurl");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id.toInt())));
    prompt.clear();
    prompt.answer({idOk, idYes, idOk});
    const QString error = errorOf([&] { list->deleteClick(); });
    EXPECT_TRUE(error.contains(QStringLiteral("выполнена: изменить или удалить её нельзя"))) << error.toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocFurl where id = ") + id), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("select furlStatus_id from tbDocFurl where id = ") + id), QStringLiteral("3"));
    list->close();
}
