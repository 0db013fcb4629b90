// The table page against zx-server: a sale's lines loaded with the sale in
// one batch, changed on the page and posted through the sale's post array;
// a record saved elsewhere merged into the page; template lookups read anew;
// the page reloaded alone by its filter bar.

#include "framework/forms/frTable.h"

#include "framework/base/FmInterface.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <set>

ZX_SUITE_LABELS(TablePageEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class TablePageEndToEnd : public ServerSuite {
protected:
    // Lines are changed on the server, so the suite has a server of its own
    // (the base's default).
    void SetUp() override
    {
        ASSERT_TRUE(setUpClient(client));

        head.tableName = QStringLiteral("tbDocSale");
        head.from = QStringLiteral("tbDocSale Main");
        head.addCol(QStringLiteral("Main.id"));
        head.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*"));
        head.addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("*"));
        doc.JClient = &client;
        head.setTable(&doc);

        lines = head.addDetail(QStringLiteral("docSale_id"));
        lines->tableName = QStringLiteral("tbDocSaleDetail");
        lines->from = QStringLiteral("tbDocSaleDetail Main");
        lines->addCol(QStringLiteral("Main.id"));
        lines->addCol(QStringLiteral("Main.docSale_id"), QString(), QStringLiteral("*"));
        goods = lines->AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature{Main.isFolder=0} id name"),
                                      QString(), QStringLiteral("*"));
        lines->addCol(QStringLiteral("Main.quantity"), QString(), QStringLiteral("*"));
        lines->addCol(QStringLiteral("Main.price"), QString(), QStringLiteral("*"));
        lines->addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("*"));
        lines->orderBy = QStringLiteral("Main.id");

        page = new TfrTable(&owner);
        page->setObjectName(QStringLiteral("frame_1"));
        page->fmInterface = &fi;
        page->pageCaption = QStringLiteral("Товары");
        page->OnCaptionChange = [this](const QString& c) { caption = c; };
        page->bindSelection(lines, &client, &doc, QStringLiteral("id"));
        page->addColumn(goods.nameAlias, QStringLiteral("Номенклатура"), QStringLiteral("Modal"), 0, QString(),
                        nullptr, true);
        page->addColumn(QStringLiteral("quantity"), QStringLiteral("Количество"));
        page->addColumn(QStringLiteral("price"), QStringLiteral("Цена"));
        page->addColumn(QStringLiteral("amount"), QStringLiteral("Сумма"), QString(), 1);
        page->registerRecordUpdates();
        page->prepare();
    }

    // The card's load: the filter into the page, one batch, the tree.
    void loadCard(const QString& id)
    {
        head.recordId = id;
        page->beforeLoad();
        head.selectFromDB();
        page->afterLoad();
    }

    std::set<int> pageKeys()
    {
        std::set<int> keys;
        TJTable& t = page->table;
        for (t.first(); !t.eof(); t.next())
            keys.insert(t.fieldByName("id")->asInteger());
        return keys;
    }

    QString value(const QString& sql) { return FirstRowText(client, sql); }
    void exec(const QString& sql) { RunSQL(client, sql); }

    TJClient client;
    TFmInterface fi{nullptr, QStringLiteral("fiDocSale")};
    TSelection head;
    TSelection* lines = nullptr;
    TModalPair goods;
    TJTable doc;
    QString caption;
    QWidget owner;
    TfrTable* page = nullptr;
};

} // namespace

TEST_F(TablePageEndToEnd, LinesComeWithTheirSaleAndTheirChangesGoInTheSalesPostArray)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    loadCard(QStringLiteral("1"));
    ASSERT_EQ(doc.recordCount(), 1);
    EXPECT_EQ(page->table.recNo(), 1);
    EXPECT_EQ(pageKeys(), (std::set<int>{101, 102}));
    EXPECT_EQ(caption, "Товары (2 поз.)");

    ASSERT_TRUE(page->table.locate("id", TJValue(101)));
    page->table.edit();
    page->table.fieldByName("quantity")->setAsInteger(5);
    page->table.post();

    page->insertClick();
    EXPECT_EQ(page->table.fieldByName("docSale_id")->asInteger(), 1);
    EXPECT_TRUE(page->table.fieldByName(goods.nameAlias)->isNull());
    page->table.fieldByName(goods.idAlias)->setAsInteger(14);
    page->table.fieldByName("quantity")->setAsInteger(1);
    page->table.fieldByName("price")->setAsInteger(70);
    page->table.fieldByName("amount")->setAsInteger(70);
    EXPECT_EQ(caption, "Товары (3 поз.)");

    // the line left in the editor is posted by the card's before-save step
    page->beforeSave();
    const int temporary = page->table.fieldByName("id")->asInteger();
    EXPECT_LT(temporary, 0);

    ASSERT_TRUE(page->table.locate("id", TJValue(102)));
    prompt.answer(idOk);
    page->deleteClick();
    EXPECT_EQ(caption, "Товары (2 поз.)");

    // a detail-only change still posts the header: the card puts it in edit
    doc.edit();
    doc.post();
    EXPECT_EQ(doc.applyToDB(), 1);

    EXPECT_EQ(value("select count(*) from tbDocSaleDetail where docSale_id = 1"), "2");
    EXPECT_EQ(value("select cast(quantity as integer) from tbDocSaleDetail where id = 101"), "5");
    EXPECT_EQ(value("select count(*) from tbDocSaleDetail where id = 102"), "0");
    const QString made = value("select id from tbDocSaleDetail where docSale_id = 1 and nomenclature_id = 14");
    EXPECT_GT(made.toInt(), 0);
    // the temporary key was replaced on the page too
    EXPECT_EQ(pageKeys(), (std::set<int>{101, made.toInt()}));

    loadCard(QStringLiteral("1"));
    EXPECT_EQ(pageKeys(), (std::set<int>{101, made.toInt()}));
    EXPECT_FALSE(page->table.isModified());
}

TEST_F(TablePageEndToEnd, ARecordSavedElsewhereIsMergedWithoutBeingSentBackAndOtherMastersStayOut)
{
    loadCard(QStringLiteral("3"));
    ASSERT_EQ(pageKeys(), (std::set<int>{301, 302, 303}));
    ASSERT_TRUE(page->table.locate("id", TJValue(302)));
    QStringList events;
    fi.BeforePost = [&](TFmTableArgs&) { events << "BeforePost"; };
    fi.AfterPost = [&](TFmTableArgs&) { events << "AfterPost"; };

    lines->additionalWhere = QStringLiteral("Main.quantity < ?zx_limit");
    lines->addParam(QStringLiteral("zx_limit"), TJValue(1000));
    exec("update tbDocSaleDetail set quantity = 9 where id = 301");
    page->refreshRecord(QStringLiteral("301"));
    // the page's own condition and its parameters are back for the next load
    EXPECT_EQ(lines->additionalWhere, "Main.quantity < ?zx_limit");
    ASSERT_EQ(lines->getParamCount(), 1);
    EXPECT_EQ(lines->getParamName(0).toLower(), "zx_limit");
    ASSERT_TRUE(page->table.locate("id", TJValue(301)));
    EXPECT_EQ(page->table.fieldByName("quantity")->asInteger(), 9);

    exec("insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount) "
         "values (350, 3, 10, 1, 1, 45.5, 45.5)");
    page->table.locate("id", TJValue(302));
    page->refreshRecord(QStringLiteral("350"));
    EXPECT_EQ(pageKeys(), (std::set<int>{301, 302, 303, 350}));
    EXPECT_EQ(caption, "Товары (4 поз.)");

    // a line of another sale is no line of this one
    page->refreshRecord(QStringLiteral("401"));
    EXPECT_EQ(pageKeys(), (std::set<int>{301, 302, 303, 350}));

    exec("delete from tbDocSaleDetail where id = 303");
    page->table.locate("id", TJValue(302));
    page->refreshRecord(QStringLiteral("303"));
    EXPECT_EQ(pageKeys(), (std::set<int>{301, 302, 350}));

    page->table.locate("id", TJValue(302));
    page->refreshRecord(QStringLiteral("350"));
    EXPECT_EQ(page->table.fieldByName("id")->asInteger(), 302);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(page->table.isModified());
    EXPECT_FALSE(page->eventsSuppressed);
    EXPECT_EQ(lines->table(), &page->table);

    // while a line is being edited the page is left alone
    page->table.edit();
    exec("update tbDocSaleDetail set quantity = 11 where id = 302");
    page->refreshRecord(QStringLiteral("302"));
    EXPECT_EQ(page->table.fieldByName("quantity")->asInteger(), 5);
    page->table.cancel();
}

TEST_F(TablePageEndToEnd, TheFilterBarReloadsThePageAloneWithinItsMaster)
{
    loadCard(QStringLiteral("3"));
    exec("insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount) "
         "values (360, 3, 10, 1, 1, 45.5, 45.5)");
    page->filterPanelFilterChange(nullptr);
    std::set<int> keys;
    for (page->table.first(); !page->table.eof(); page->table.next())
        keys.insert(page->table.fieldByName("id")->asInteger());
    EXPECT_TRUE(keys.count(360));
    for (int k : keys)
        EXPECT_EQ(k / 100, 3) << k;
    // the tie to the sale is part of the page's own condition, its key a parameter
    EXPECT_TRUE(lines->additionalWhere.contains(QStringLiteral("?zx_master_id"))) << lines->additionalWhere.toStdString();

    // the handler may take the change over
    fi.OnFilterPanelChange = [](TFmFilterPanelArgs& a) { a.done = true; };
    head.recordId = QStringLiteral("1");
    page->filterPanelFilterChange(nullptr);
    for (page->table.first(); !page->table.eof(); page->table.next())
        EXPECT_TRUE(page->table.fieldByName("id")->asInteger() / 100 == 3);
}

TEST_F(TablePageEndToEnd, TemplateLookupsAreReadAnewAndTheirKeysNeverBecomeSql)
{
    loadCard(QStringLiteral("4"));
    ASSERT_EQ(pageKeys(), (std::set<int>{401}));
    QDomDocument xml;
    QDomElement element = xml.createElement(QStringLiteral("table"));
    xml.appendChild(element);
    page->saveTemplateRows(element);
    const QDomElement saved = element.firstChildElement("record");
    EXPECT_EQ(saved.firstChildElement(goods.idAlias).text(), "10");
    EXPECT_TRUE(saved.firstChildElement(goods.nameAlias).isNull());

    // 13 is a goods item; 1 is a folder, which the lookup's condition excludes
    const auto record = [&](const QString& good, const QString& quantity) {
        QDomElement r = xml.createElement(QStringLiteral("RECORD"));
        QDomElement g = xml.createElement(goods.idAlias);
        g.appendChild(xml.createTextNode(good));
        r.appendChild(g);
        QDomElement q = xml.createElement(QStringLiteral("quantity"));
        q.appendChild(xml.createTextNode(quantity));
        r.appendChild(q);
        return r;
    };
    QDomElement rows = xml.createElement(QStringLiteral("table"));
    rows.appendChild(record(QStringLiteral("13"), QStringLiteral("2")));
    rows.appendChild(record(QStringLiteral("1"), QStringLiteral("3")));
    page->loadTemplateRows(rows);
    std::map<int, std::pair<QString, QString>> loaded;
    TJTable& t = page->table;
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName("id")->asInteger() < 0)
            loaded[t.fieldByName("quantity")->asInteger()] = {t.fieldByName(goods.idAlias)->asString(),
                                                               t.fieldByName(goods.nameAlias)->asString()};
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[2], (std::pair<QString, QString>{"13", "Сок_яблочный"}));
    EXPECT_EQ(loaded[3], (std::pair<QString, QString>{"", ""}));

    // a stored key that is SQL text finds nothing: it is a parameter
    QDomElement hostile = xml.createElement(QStringLiteral("table"));
    hostile.appendChild(record(QStringLiteral("0 or 1 = 1"), QStringLiteral("4")));
    try {
        page->loadTemplateRows(hostile);
    } catch (const Error&) {
        // the server refuses the text as a number; the card reports it
    }
    for (t.first(); !t.eof(); t.next())
        EXPECT_TRUE(t.fieldByName(goods.nameAlias)->asString().isEmpty() || t.fieldByName("quantity")->asInteger() != 4);
}

