// The register form on zx-server over a register table of its own: the
// balances of a period, the rows the period's bounds keep, subtotals and
// footer, regrouping with and without a new query, the documents behind a
// row (values with "_", quotes and nulls), the restrictions of a user who
// may see one firm, the right to view the register, and valuation by the last
// price and rate.

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/dxGridManager.h"
#include "framework/forms/RegQuery.h"
#include "framework/forms/fmReg.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/TreeListView.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/XmlElement.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

ZX_SUITE_LABELS(RegEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const char* const kSchema =
    "create table tbRegTest ("
    "  id integer not null primary key,"
    "  table_id integer, docId integer, docNo varchar(20), docDt timestamp, docDt_ timestamp,"
    "  firm_id integer, warehouse_id integer, code varchar(20), nomenclature_id integer, currency_id integer,"
    "  quantity_in numeric(15, 3), quantity_out numeric(15, 3), primeCost numeric(15, 4))";

struct Movement {
    int id;
    int firm;
    int warehouse;
    const char* code; // null: SQL null
    const char* dt;
    const char* in;
    const char* out;
};

// Period under test: March 2024.
const Movement kMovements[] = {
    {1, 1, 10, "a_b", "2024-02-28 10:00:00", "5", "0"},    // before: the opening balance,
    {9, 1, 10, "a_b", "2024-02-29 10:00:00", "0", "2"},    // less what went out before: 3
    {2, 1, 10, "a_b", "2024-03-01 00:00:00", "3", "0"},    // the first instant: incoming
    {3, 1, 10, "a_b", "2024-03-31 23:59:59", "0", "1.5"},  // the last second: inside
    {4, 1, 10, "a_b", "2024-04-01 00:00:00", "100", "0"},  // the next day: outside
    {5, 1, 11, "a", "2024-03-10 12:00:00", "2", "0"},
    {6, 1, 11, "O'B", "2024-03-11 12:00:00", "1", "0"},
    {7, 2, 10, nullptr, "2024-03-12 12:00:00", "4", "0"},
    {8, 2, 12, "z", "2024-03-13 12:00:00", "0", "0"},      // all zero: left out
};

class RegEndToEnd : public ServerSuite {
protected:
    static void SetUpTestSuite()
    {
        QStringList statements;
        const auto add = [&statements](const QString& sql) { statements << sql; };
        add(QString::fromUtf8(kSchema));
        for (const Movement& m : kMovements)
            add(QStringLiteral("insert into tbRegTest (id, table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                               "code, nomenclature_id, currency_id, quantity_in, quantity_out, primeCost) "
                               "values (%1, (select id from tbTable where name = 'tbDocSale'), %2, 'Н-%1', '%3', "
                               "%4, %5, %6, 9001, 1, %7, %8, 10)")
                    .arg(m.id)
                    .arg(100 + m.id)
                    .arg(QLatin1String(m.dt))
                    .arg(m.firm)
                    .arg(m.warehouse)
                    .arg(m.code ? QStringLiteral("'%1'").arg(QString::fromUtf8(m.code).replace(u'\'', QStringLiteral("''")))
                                : QStringLiteral("null"))
                    .arg(QLatin1String(m.in), QLatin1String(m.out)));
        add(QStringLiteral("insert into tbNomenclature (id, parent_id, isFolder, name) values (9001, null, 0, 'Тест')"));
        // Two prices of type 1: the later one on or before the period's end counts.
        add(QStringLiteral("insert into tbNomenclaturePrice (id, nomenclature_id, priceType_id, dt, currency_id, price) "
                           "values (9001, 9001, 1, '2024-01-01', 1, 7)"));
        add(QStringLiteral("insert into tbNomenclaturePrice (id, nomenclature_id, priceType_id, dt, currency_id, price) "
                           "values (9002, 9001, 1, '2024-03-31 12:00:00', 1, 20)"));
        add(QStringLiteral("insert into tbNomenclaturePrice (id, nomenclature_id, priceType_id, dt, currency_id, price) "
                           "values (9003, 9001, 1, '2024-04-02', 1, 999)"));
        add(QStringLiteral("insert into tbCurrencyRate (id, currency_id, dt, rate) values (9001, 1, '2024-03-01', 2)"));
        // ivanov sees firm 2 only.
        add(QStringLiteral("update tbUser set allFirms = 0 where lower(login) = 'ivanov'"));
        add(QStringLiteral("insert into tbUserFirm (id, user_id, firm_id, hasAccess) values (9001, (select id from "
                           "tbUser where lower(login) = 'ivanov'), 2, 1)"));
        startServer(statements);
    }

    void SetUp() override
    {
        ASSERT_TRUE(setUpClient(client));
        ASSERT_TRUE(dir.isValid());
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        m_previousTable = accessValidator().tbAccess();
        m_previousLogin = accessValidator().login();
        accessValidator().setTbAccess(&rights);
        accessValidator().setLogin(QStringLiteral("Admin"));
        fi = new TFmInterface(&owner, QStringLiteral("fiRegTest"));
        fi->FormClass = QStringLiteral("TfmReg");
        fi->Caption = QStringLiteral("Тестовый регистр");
        fi->OnFormCreate = [](TFmCreateArgs& a) {
            auto* reg = static_cast<TfmReg*>(a.fm);
            reg->sourceTable = QStringLiteral("tbRegTest");
            reg->addDimensions(QStringLiteral("firm_id; warehouse_id, code"));
            reg->addResource(QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity"),
                             QStringLiteral("Количество"));
            reg->vertColumns.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QString(),
                                            QStringLiteral("Организация"));
            reg->vertColumns.addColumn(QStringLiteral("Main.warehouse_id"), QStringLiteral("warehouse"),
                                       QStringLiteral("Склад"));
            reg->otherColumns.addColumn(QStringLiteral("Main.code"), QStringLiteral("code_"), QStringLiteral("Код"));
            reg->addDateIntervalFilter(QString(), QStringLiteral("Дата"));
        };
    }
    void TearDown() override
    {
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        accessValidator().setTbAccess(m_previousTable);
        accessValidator().setLogin(m_previousLogin);
    }

    std::unique_ptr<TfmReg> open(TJClient& on)
    {
        auto form = TfmReg::create(fi, &on);
        static_cast<TDateInterval*>(form->filterPanel()->getFilterComponent(0))
            ->SetDates(QDate(2024, 3, 1), QDate(2024, 3, 31));
        form->refresh(false);
        return form;
    }

    static double value(TfmReg& f, const QString& key, const char* field)
    {
        EXPECT_TRUE(f.tbResult().locate(QStringLiteral("id"), TJValue(key))) << key.toStdString();
        const TField* x = f.tbResult().fieldByName(QLatin1String(field));
        return x->isNull() ? 0 : x->asFloat();
    }
    static QString k(int level, std::vector<TJValue> v) { return RegRowKey(level, v); }
    static TRegColumn* column(TfmReg& f, const char* alias)
    {
        for (int g = 0; g < kRegGroupCount; ++g)
            for (const auto& c : f.grouping().group(g))
                if (c->alias == QLatin1String(alias))
                    return c.get();
        return nullptr;
    }

    TJClient client;
    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    TMemoryRightsTable rights;

private:
    TRightsTable* m_previousTable = nullptr;
    QString m_previousLogin;
};

TEST_F(RegEndToEnd, BalancesOfThePeriodWithSubtotalsAndFooter)
{
    auto f = open(client);
    EXPECT_EQ(f->queryCount(), 1);
    EXPECT_EQ(f->levelCount(), 2);
    const QString w10 = k(1, {TJValue(1), TJValue(10)});
    // Movements 1 and 9 open (5 in, 2 out), 2 (00:00 of the first day) comes
    // in, 3 (23:59:59 of the last) goes out, 4 (the next day) is not there.
    EXPECT_DOUBLE_EQ(value(*f, w10, "quantity_0"), 3);
    EXPECT_DOUBLE_EQ(value(*f, w10, "quantity_in"), 3);
    EXPECT_DOUBLE_EQ(value(*f, w10, "quantity_out"), 1.5);
    EXPECT_DOUBLE_EQ(value(*f, w10, "quantity_1"), 4.5);
    EXPECT_EQ(f->tbResult().fieldByName(QStringLiteral("parent_id"))->asString(), k(0, {TJValue(1)}));
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(1)}), "quantity_in"), 6);
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(1)}), "quantity_1"), 7.5);
    EXPECT_EQ(f->tbResult().fieldByName(QStringLiteral("category"))->asString(), QStringLiteral("ООО «Вендинг»"));
    // Warehouse 12 moved nothing.
    EXPECT_FALSE(f->tbResult().locate(QStringLiteral("id"), TJValue(k(1, {TJValue(2), TJValue(12)}))));
    EXPECT_DOUBLE_EQ(f->tree().footerTotals.value(QStringLiteral("quantity_in")), 10);
    EXPECT_DOUBLE_EQ(f->tree().footerTotals.value(QStringLiteral("quantity_0")), 3);
}

TEST_F(RegEndToEnd, RegroupingQueriesOnlyWhenTheFieldsChange)
{
    auto f = open(client);
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TRegColumn* code = column(*f, "code_");
    TRegColumn* wh = column(*f, "warehouse");
    ASSERT_TRUE(code && wh);
    f->grouping().drop(code, rgY, nullptr);
    f->applyGrouping(code);
    EXPECT_EQ(f->queryCount(), 2);
    EXPECT_EQ(f->levelCount(), 3);
    EXPECT_DOUBLE_EQ(value(*f, k(2, {TJValue(1), TJValue(10), TJValue(QStringLiteral("a_b"))}), "quantity_1"), 4.5);
    EXPECT_DOUBLE_EQ(value(*f, k(2, {TJValue(2), TJValue(10), TJValue()}), "quantity_in"), 4);

    // The same fields in another order: the rows loaded are rebuilt, not asked for.
    f->groupingCommand(TfmReg::gcUp, code);
    EXPECT_EQ(f->queryCount(), 2);
    EXPECT_EQ(f->grouping().aliases(rgY),
              (QStringList{QStringLiteral("firm"), QStringLiteral("code_"), QStringLiteral("warehouse")}));
    EXPECT_DOUBLE_EQ(value(*f, k(1, {TJValue(1), TJValue(QStringLiteral("a_b"))}), "quantity_0"), 3);

    // Emptying the vertical grouping is refused with the message; the result stays.
    const int rows = f->tbResult().recordCount();
    f->groupingCommand(TfmReg::gcHide, column(*f, "firm"));
    f->groupingCommand(TfmReg::gcHide, code);
    f->groupingCommand(TfmReg::gcHide, wh);
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Вертикальная группировка должна содержать минимум одно поле."));
    EXPECT_EQ(f->tbResult().recordCount() > 0, rows > 0);
    f->groupingCommand(TfmReg::gcUp, nullptr);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Выберите поле и выполните действие еще раз, либо перетащите мышью поле на новую позицию."));
}

TEST_F(RegEndToEnd, DrillDownListsTheDocumentsWithARunningBalance)
{
    auto f = open(client);
    TRegColumn* code = column(*f, "code_");
    f->grouping().drop(code, rgY, nullptr);
    f->applyGrouping(code);

    const QString ab = k(2, {TJValue(1), TJValue(10), TJValue(QStringLiteral("a_b"))});
    f->setCurrentKey(ab);
    f->gridDblClick();
    auto& r = f->tbResult();
    std::vector<QString> docs;
    std::vector<double> opening, closing;
    for (r.first(); !r.eof(); r.next())
        if (r.fieldByName(QStringLiteral("parent_id"))->asString() == ab) {
            docs.push_back(r.fieldByName(QStringLiteral("category"))->asString());
            opening.push_back(r.fieldByName(QStringLiteral("quantity_0"))->asFloat());
            closing.push_back(r.fieldByName(QStringLiteral("quantity_1"))->asFloat());
        }
    ASSERT_EQ(docs.size(), 2u) << f->lastDrillSql().join(u'\n').toStdString();
    EXPECT_TRUE(docs[0].startsWith(QStringLiteral("1: "))) << docs[0].toStdString();
    EXPECT_TRUE(docs[0].contains(QStringLiteral("№Н-2"))) << docs[0].toStdString();
    EXPECT_DOUBLE_EQ(opening[0], 3);
    EXPECT_DOUBLE_EQ(closing[0], 6);
    EXPECT_DOUBLE_EQ(opening[1], 6);
    EXPECT_DOUBLE_EQ(closing[1], 4.5);

    // A quote in the value and a null value.
    for (const auto& [key, expected] :
         {std::pair{k(2, {TJValue(1), TJValue(11), TJValue(QStringLiteral("O'B"))}), 1},
          std::pair{k(2, {TJValue(2), TJValue(10), TJValue()}), 1}}) {
        f->drillDown(key);
        int n = 0;
        for (r.first(); !r.eof(); r.next())
            n += r.fieldByName(QStringLiteral("parent_id"))->asString() == key;
        EXPECT_EQ(n, expected) << key.toStdString();
    }
}

TEST_F(RegEndToEnd, HorizontalGroupingStopsTheDrillDown)
{
    auto f = open(client);
    TRegColumn* code = column(*f, "code_");
    f->grouping().includeInX(code);
    f->applyGrouping(code);
    EXPECT_EQ(f->tree().xValues.size(), 4u);
    const int rows = f->tbResult().recordCount();
    f->setCurrentKey(k(1, {TJValue(1), TJValue(10)}));
    f->gridDblClick();
    EXPECT_EQ(f->tbResult().recordCount(), rows);
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(1)}), "quantity_in_0"), 6);
}

TEST_F(RegEndToEnd, AUserSeesTheFirmsHeMay)
{
    TJClient ivanov;
    PrepareClient(ivanov, server().portText(), QStringLiteral("ivanov"), QStringLiteral("123"));
    auto f = open(ivanov);
    EXPECT_FALSE(f->tbResult().locate(QStringLiteral("id"), TJValue(k(0, {TJValue(1)}))));
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(2)}), "quantity_in"), 4);
}

TEST_F(RegEndToEnd, WithoutTheRightToViewTheRegisterLoadsNothing)
{
    TJClient ivanov;
    PrepareClient(ivanov, server().portText(), QStringLiteral("ivanov"), QStringLiteral("123"));
    accessValidator().setLogin(QStringLiteral("ivanov"));
    rights.setRows({{kRightsObjectInterface, "RegTest", 0, 1, 1, 1}});
    auto f = TfmReg::create(fi, &ivanov);
    static_cast<TDateInterval*>(f->filterPanel()->getFilterComponent(0))
        ->SetDates(QDate(2024, 3, 1), QDate(2024, 3, 31));
    try {
        f->refresh(false);
        ADD_FAILURE() << "loaded without the right to view";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Привилегии пользователя не позволяют выполнить операцию."));
    }
    EXPECT_EQ(f->queryCount(), 0);
    EXPECT_EQ(f->tbResult().active() ? f->tbResult().recordCount() : 0, 0);

    // Given the right, the same form loads.
    rights.setRows({{kRightsObjectInterface, "RegTest", 1, 0, 0, 0}});
    f->refresh(false);
    EXPECT_EQ(f->queryCount(), 1);
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(2)}), "quantity_in"), 4);
}

TEST_F(RegEndToEnd, ArrangementIsStoredAndRestored)
{
    {
        auto f = open(client);
        TRegColumn* code = column(*f, "code_");
        f->grouping().includeInX(code);
        f->applyGrouping(code);
        f->saveArrangement();
    }
    auto g = TfmReg::create(fi, &client);
    EXPECT_EQ(g->grouping().aliases(rgX), QStringList{QStringLiteral("code_")});
    EXPECT_EQ(g->grouping().aliases(rgY), (QStringList{QStringLiteral("firm"), QStringLiteral("warehouse")}));
}

TXmlElement doubledInDoc()
{
    TXmlElement root(QStringLiteral("root"));
    TXmlElement& f = root.addChild(QStringLiteral("field"));
    f.addChild(QStringLiteral("name"), QStringLiteral("uf_twice"));
    f.addChild(QStringLiteral("caption"), QStringLiteral("Дважды"));
    f.addChild(QStringLiteral("expression"), QStringLiteral("Main.quantity_in + Main.quantity_in"));
    return root;
}

// Keeps the rows of one warehouse.
TXmlElement warehouseFilter(int warehouse)
{
    TXmlElement root(QStringLiteral("filter"));
    TXmlElement& col = root.addChild(QStringLiteral("fields")).addChild(QStringLiteral("warehouse"));
    col.addChild(QStringLiteral("type"), QStringLiteral("condition"));
    TXmlElement& body = col.addChild(QStringLiteral("condition"));
    body.addChild(QStringLiteral("operation_and"), QStringLiteral("false"));
    body.addChild(QStringLiteral("dataType"), QStringLiteral("3"));
    TXmlElement& item = body.addChild(QStringLiteral("item"));
    item.addChild(QStringLiteral("condition"), QStringLiteral("1"));
    item.addChild(QStringLiteral("value"), QString::number(warehouse));
    return root;
}

TEST_F(RegEndToEnd, UserFieldIsComputedByTheServerAndRolledUp)
{
    auto unrefreshed = TfmReg::create(fi, &client);
    EXPECT_FALSE(unrefreshed->resultGrid()->headerVisible());
    unrefreshed.reset();
    auto f = open(client);
    EXPECT_TRUE(f->resultGrid()->headerVisible());
    f->pseudoManager()->setUserFieldsXml(doubledInDoc());
    // New definitions ask the server again even when only a rearrangement would not.
    f->refresh(true);
    EXPECT_EQ(f->queryCount(), 2);
    ASSERT_NE(f->tbResult().findField(QStringLiteral("uf_twice")), nullptr);
    EXPECT_DOUBLE_EQ(value(*f, k(1, {TJValue(1), TJValue(10)}), "uf_twice"), 6);
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(1)}), "uf_twice"), 12);
    EXPECT_DOUBLE_EQ(f->tree().footerTotals.value(QStringLiteral("uf_twice")), 20);
    f->refresh(true);
    EXPECT_EQ(f->queryCount(), 2);
    // A definition the server cannot compute is reported; the register goes on without it.
    TXmlElement broken = doubledInDoc();
    broken.children[0].children[2].text = QStringLiteral("Main.no_such_field +");
    f->pseudoManager()->setUserFieldsXml(broken);
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    EXPECT_THROW(f->refresh(false), Error);
    // The previous rows stay as they were.
    EXPECT_DOUBLE_EQ(value(*f, k(1, {TJValue(1), TJValue(10)}), "quantity_in"), 3);
}

TEST_F(RegEndToEnd, GridFilterNarrowsTheTreeAndIsCleared)
{
    auto f = open(client);
    ASSERT_TRUE(f->tbResult().locate(QStringLiteral("id"), TJValue(k(1, {TJValue(1), TJValue(11)}))));
    EXPECT_TRUE(f->filterStrip()->isHidden());
    // As the filter editor leaves it: the filter stored, then the manager told.
    f->pseudoManager()->setFilterXml(warehouseFilter(10));
    ASSERT_TRUE(f->pseudoManager()->OnFilterChange);
    f->pseudoManager()->OnFilterChange(f->pseudoManager());
    EXPECT_EQ(f->queryCount(), 2);
    EXPECT_FALSE(f->tbResult().locate(QStringLiteral("id"), TJValue(k(1, {TJValue(1), TJValue(11)}))));
    EXPECT_DOUBLE_EQ(value(*f, k(0, {TJValue(1)}), "quantity_in"), 3);
    EXPECT_DOUBLE_EQ(value(*f, k(1, {TJValue(2), TJValue(10)}), "quantity_in"), 4);
    EXPECT_FALSE(f->filterStrip()->isHidden());
    EXPECT_FALSE(f->filterStripLabel()->text().isEmpty());
    EXPECT_FALSE(f->filterStripLabel()->text().contains(u'\n'));

    TScriptedPrompt prompt{idCancel, idOk};
    TPromptServiceScope scope(&prompt);
    f->clearGridFilter();
    EXPECT_EQ(f->queryCount(), 2);
    EXPECT_FALSE(f->filterStrip()->isHidden());
    f->clearGridFilter();
    EXPECT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(f->queryCount(), 3);
    EXPECT_TRUE(f->filterStrip()->isHidden());
    EXPECT_TRUE(f->filterStripLabel()->text().isEmpty());
    EXPECT_DOUBLE_EQ(value(*f, k(1, {TJValue(1), TJValue(11)}), "quantity_in"), 3);
}

TEST_F(RegEndToEnd, LayoutsFiltersAndTreeStateAreRestoredOnReopen)
{
    {
        auto f = open(client);
        f->pseudoManager()->setUserFieldsXml(doubledInDoc());
        f->pseudoManager()->setFilterXml(warehouseFilter(10));
        f->refresh(false);
        TTreeListView* grid = f->resultGrid();
        grid->setColumnVisible(grid->columnOf(QStringLiteral("quantity_out")), false);
        f->resize(800, 600);
        f->show();
        QCoreApplication::processEvents();
        auto* splitter = qobject_cast<QSplitter*>(f->treePanel()->parentWidget());
        ASSERT_NE(splitter, nullptr);
        splitter->setSizes({237, 563});
        // Hidden after it was sized: the width it had stays the one stored.
        f->treeAction()->setChecked(false);
        f->highlightBox()->setChecked(false);
        f->saveArrangement();
    }
    auto g = open(client);
    EXPECT_FALSE(g->treeAction()->isChecked());
    EXPECT_TRUE(g->treePanel()->isHidden());
    EXPECT_FALSE(g->highlightBox()->isChecked());
    g->treeAction()->setChecked(true);
    g->resize(800, 600);
    g->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(qobject_cast<QSplitter*>(g->treePanel()->parentWidget())->sizes().value(0), 237);
    // The pseudo-table brought back the grid filter and the user field.
    EXPECT_FALSE(g->tbResult().locate(QStringLiteral("id"), TJValue(k(1, {TJValue(1), TJValue(11)}))));
    ASSERT_NE(g->tbResult().findField(QStringLiteral("uf_twice")), nullptr);
    EXPECT_FALSE(g->filterStrip()->isHidden());
    // The result grid's layout: the hidden column stays hidden, the bands stay.
    const GridLayoutModel& l = *g->resultLayout();
    const int out = l.findColumn(QStringLiteral("quantity_out"));
    ASSERT_GE(out, 0);
    EXPECT_FALSE(l.column(out).visible);
    EXPECT_EQ(l.band(l.bandOf(out)).caption, QStringLiteral("Количество"));
    EXPECT_TRUE(l.column(l.findColumn(QStringLiteral("quantity_in"))).visible);
    EXPECT_FALSE(l.column(l.findColumn(QStringLiteral("id"))).visible);
}

// Valuation run on the server: by the last price of type 1 on or before the
// period's end (20, not 7 nor the later 999) times the last rate (2).
TEST_F(RegEndToEnd, ValuationByLastPriceAndRateRunsOnTheServer)
{
    for (bool byGoods : {false, true}) {
        QStringList dims = {QStringLiteral("firm_id"), QStringLiteral("nomenclature_id")};
        TRegColumns vert(&dims), none(&dims), res(&dims);
        vert.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm"), QString());
        if (byGoods)
            vert.addColumn(QStringLiteral("Main.nomenclature_id"), QStringLiteral("goods"), QString());
        for (const char* n : {"quantity", "amount"}) {
            const QString s = QLatin1String(n);
            res.addColumn(QStringLiteral("Main.") + s + QStringLiteral("_0"), QString(), QString());
            res.addColumn(QStringLiteral("Main.") + s + QStringLiteral("_in"), QString(), QString());
            res.addColumn(QStringLiteral("Main.") + s + QStringLiteral("_out"), QString(), QString());
            res.addColumn(QStringLiteral("Round(Main.") + s + QStringLiteral("_0 + Main.") + s
                              + QStringLiteral("_in - Main.") + s + QStringLiteral("_out, 6)"),
                          s + QStringLiteral("_1"), QString());
        }
        TRegQueryInput in;
        in.sourceTable = QStringLiteral("tbRegTest");
        in.resources = {{QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity")},
                        {QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"),
                         QStringLiteral("amount")}};
        in.horzColumns = &none;
        in.vertColumns = &vert;
        in.additionalColumns = &none;
        in.resourceColumns = &res;
        in.login = QStringLiteral("ivanov");
        in.userId = 2;
        in.filterByVm = false;
        in.priceValuation = true;
        in.priceTypeId = 1;
        TSelection sel;
        TJTable table;
        table.JClient = &client;
        sel.setTable(&table);
        const TRegQuery q = BuildRegQuery(in, sel);
        sel.addParam(QStringLiteral("dt0_1"), TJValue::fromDays(DateToDays(QDate(2024, 3, 1))), TFieldType::DateTime);
        sel.addParam(QStringLiteral("dt0_2"), TJValue::fromDays(DayEndDays(QDate(2024, 3, 31))), TFieldType::DateTime);
        sel.additionalWhere = QStringLiteral("(") + q.keepCondition + u')';
        ASSERT_NO_THROW(sel.selectFromDB()) << sel.getSQL().toStdString();
        ASSERT_TRUE(table.locate(QStringLiteral("firm_id"), TJValue(2)));
        // ivanov sees firm 2: 4 in, valued 4 x 20 x 2.
        EXPECT_DOUBLE_EQ(table.fieldByName(QStringLiteral("quantity_in"))->asFloat(), 4) << byGoods;
        EXPECT_DOUBLE_EQ(table.fieldByName(QStringLiteral("amount_in"))->asFloat(), 160) << byGoods;
        EXPECT_DOUBLE_EQ(table.fieldByName(QStringLiteral("amount_1"))->asFloat(), 160) << byGoods;
        EXPECT_FALSE(table.locate(QStringLiteral("firm_id"), TJValue(1)));
    }
}

} // namespace
