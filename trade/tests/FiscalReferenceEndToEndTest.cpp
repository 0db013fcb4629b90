// The fiscal reference lists on zx-server: the models and operators the
// user keeps with their cards, the operator's site buttons that open only
// web addresses, the lists that come with the database, and the firm card
// that picks its taxation system from one of them.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeSuite.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

ZX_SUITE_LABELS(FiscalListsEndToEnd, "e2e");
ZX_SUITE_LABELS(FiscalCardsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QString fiscalQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The rows of a list as "id name" texts in the order loaded.
QStringList fiscalRows(TJTable& t, const char* second = "name")
{
    QStringList rows;
    for (t.first(); !t.eof(); t.next())
        rows << CellText(t, "id") + u' ' + CellText(t, second);
    return rows;
}

// While a chooser's modal loop runs, waits for it to be shown and loaded,
// then acts on it; a chooser left open is cancelled so that the loop ends.
void fiscalWhenChooserLoaded(std::function<void(TfmTable*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        TfmTable* chooser = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TfmTable*>(w);
                t && t->isVisible() && t->fmInterface && t->fmInterface->chooser())
                chooser = t;
        const bool late = deadline->hasExpired();
        if (!late && (!chooser || !chooser->table.active() || chooser->firstLoad))
            return;
        timer->stop();
        timer->deleteLater();
        if (!chooser) {
            ADD_FAILURE() << "no chooser came up";
            return;
        }
        if (!late)
            act(chooser);
        if (chooser->isVisible())
            chooser->cancelChoice();
    });
    timer->start();
}

class FiscalSuite : public TradeSuite {
protected:
    void TearDown() override
    {
        setWebSiteOpener(nullptr);
        TradeSuite::TearDown();
    }};

// Reads the demo rows only.
class FiscalListsEndToEnd : public FiscalSuite {
public:
    static void SetUpTestSuite() { shareServer(); }
};

// Saves models, operators and a firm: a server of its own.
class FiscalCardsEndToEnd : public FiscalSuite {};

} // namespace

TEST_F(FiscalListsEndToEnd, TheListsThatComeWithTheDatabaseAreOnlyLookedAt)
{
    TfmMain main(context);
    main.show();
    const std::tuple<const char*, const char*, QStringList> lists[] = {
        {"fiTaxationMode", "cashRegisterCode",
         {"1 1", "2 2", "3 4", "4 32", "5 8", "6 16"}},
        {"fiPaymentType", "name", {"1 Приход", "2 Возврат прихода", "3 Расход", "4 Возврат расхода"}},
        {"fiPaymentMode", "name",
         {"1 Предоплата 100%", "2 Предоплата", "3 Аванс", "4 Полный расчет", "5 Частичный расчет и кредит",
          "6 Передача в кредит", "7 Оплата кредита"}},
    };
    for (const auto& [fi, second, rows] : lists) {
        SCOPED_TRACE(fi);
        TfmTable* list = openLoadedList(fi);
        ASSERT_TRUE(list);
        list->table.setSortFields(QStringLiteral("id"));
        EXPECT_EQ(fiscalRows(list->table, second), rows);
        EXPECT_TRUE(list->selection.tableName.isEmpty());
        EXPECT_FALSE(list->mnNewElement->isVisible());
        EXPECT_FALSE(list->mnDelete->isVisible());
    }
    EXPECT_EQ(fi("fiTaxationMode")->Caption, fiscalQ("Системы налогообложения"));

    TfmTable* signs = openLoadedList("fiPaymentSubjectSign");
    ASSERT_TRUE(signs);
    ASSERT_TRUE(signs->table.locate(QStringLiteral("id"), TJValue(1)));
    EXPECT_EQ(CellText(signs->table, "name"), fiscalQ("Товар"));
    ASSERT_TRUE(signs->table.locate(QStringLiteral("id"), TJValue(4)));
    EXPECT_EQ(CellText(signs->table, "name"), fiscalQ("Услуга"));
    EXPECT_EQ(value(QStringLiteral("select list(id || ' ' || name, ', ') from (select id, name from tbFiscalServerType "
                                   "order by id)")),
              fiscalQ("1 Фискальный сервер Зорвикса, 2 Kit Online, 4 Проприетарный сервер, 8 Сервис Checkbox"));
    EXPECT_TRUE(main.close());
}

TEST_F(FiscalListsEndToEnd, TheOperatorListShowsTheWorkingAndTheTestServerInTheirBands)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiOFD");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->selection.tableName, fiscalQ("tbOFD"));
    for (const auto& [alias, caption, band] :
         {std::tuple{"name", "Наименование", "ОФД"}, std::tuple{"inn", "ИНН", "ОФД"},
          std::tuple{"web", "WEB-сайт", "ОФД"}, std::tuple{"checkSite", "Проверка чеков", "ОФД"},
          std::tuple{"ipAddress", "IP-адрес", "Рабочий сервер"}, std::tuple{"host", "Доменное имя", "Рабочий сервер"},
          std::tuple{"port", "Порт", "Рабочий сервер"}, std::tuple{"testIpAddress", "IP-адрес", "Тестовый сервер"},
          std::tuple{"testHost", "Доменное имя", "Тестовый сервер"},
          std::tuple{"testPort", "Порт", "Тестовый сервер"}}) {
        const TSelectionColumn* column = list->selection.findColumn(QLatin1String(alias));
        ASSERT_TRUE(column) << alias;
        EXPECT_EQ(column->caption, fiscalQ(caption)) << alias;
        EXPECT_EQ(column->band, fiscalQ(band)) << alias;
    }
    // Each shape of operator: both servers, the test one alone, the working one alone.
    const auto servers = [&](int id) {
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(id))) << id;
        return CellText(list->table, "host") + u' ' + CellText(list->table, "port") + u' ' +
               CellText(list->table, "testHost") + u' ' + CellText(list->table, "testPort");
    };
    EXPECT_EQ(servers(1), fiscalQ("k-server.ofd-first.example 7790 test.ofd-first.example 7791"));
    EXPECT_EQ(servers(2), fiscalQ("null null kkt.sandbox-ofd.example 19081"));
    EXPECT_EQ(servers(3), fiscalQ("f1.set-ofd.example 21101 null null"));
    // A port is a number to type into a register, not an amount: no group separators.
    QAbstractItemModel* cells = list->grid->model();
    const auto shownText = [&](int row, const char* alias) {
        return cells->data(cells->index(row, list->grid->columnOf(QLatin1String(alias)))).toString();
    };
    int row = 0;
    while (row < cells->rowCount() && shownText(row, "name") != fiscalQ("Первый ОФД"))
        ++row;
    ASSERT_LT(row, cells->rowCount());
    for (const auto& [alias, shown] : {std::pair{"port", "7790"}, std::pair{"testPort", "7791"}}) {
        EXPECT_EQ(cells->data(cells->index(row, list->grid->columnOf(QLatin1String(alias)))).toString(),
                  fiscalQ(shown))
            << alias;
    }

    TfmTable* models = openLoadedList("fiCashRegisterModel");
    ASSERT_TRUE(models);
    models->table.setSortFields(QStringLiteral("id"));
    EXPECT_EQ(fiscalRows(models->table, "code"), (QStringList{"1 terminal-fa", "2 kkt1", "3 vending-f2"}));
    EXPECT_TRUE(main.close());
}

TEST_F(FiscalListsEndToEnd, TheBookkeeperKeepsModelsAndOperatorsAndLooksAtTheCodeLists)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    for (const auto& [fi, rows, keeps] :
         {std::tuple{"fiOFD", 3, true}, std::tuple{"fiCashRegisterModel", 3, true},
          std::tuple{"fiTaxationMode", 6, false}, std::tuple{"fiPaymentType", 4, false},
          std::tuple{"fiPaymentMode", 7, false}, std::tuple{"fiPaymentSubjectSign", 13, false}}) {
        SCOPED_TRACE(fi);
        TfmTable* list = openLoadedList(fi);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->table.recordCount(), rows);
        EXPECT_EQ(list->mnNewElement->isVisible() && list->mnNewElement->isEnabled(), keeps);
    }
    EXPECT_TRUE(prompt.questions().isEmpty()) << prompt.lastQuestion().text.toStdString();
    EXPECT_TRUE(main.close());
}

TEST_F(FiscalCardsEndToEnd, ModelsAndOperatorsAreKeptOnTheirCards)
{
    TfmMain main(context);
    main.show();
    TfmCard* model = openCard("fiCashRegisterModelCard", QString());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->windowTitle(), fiscalQ("Новая модель ККТ"));
    setField(model->table, "name", TJValue(fiscalQ("Атол 30Ф")));
    setField(model->table, "code", TJValue(fiscalQ("atol-30f")));
    setField(model->table, "manufacturer", TJValue(fiscalQ("ООО «Касса»")));
    ASSERT_TRUE(model->apply(true));
    EXPECT_EQ(value(QStringLiteral("select name || '|' || code || '|' || manufacturer from tbCashRegisterModel "
                                   "where code = 'atol-30f'")),
              fiscalQ("Атол 30Ф|atol-30f|ООО «Касса»"));
    EXPECT_EQ(model->windowTitle(), fiscalQ("Модель ККТ Атол 30Ф"));

    TfmCard* ofd = openCard("fiOFDCard", QString());
    ASSERT_TRUE(ofd);
    EXPECT_EQ(ofd->windowTitle(), fiscalQ("Новый ОФД"));
    const TInspectorModel* rows = ofd->cardEdit->inspectorModel();
    for (const auto& [field, caption] :
         {std::pair{"name", "Наименование"}, std::pair{"web", "WEB-сайт"}, std::pair{"checkSite", "Проверка чеков"},
          std::pair{"ipAddress", "IP-адрес"}, std::pair{"testPort", "Порт"}}) {
        const int row = rows->findRowByFieldName(QLatin1String(field));
        ASSERT_GE(row, 0) << field;
        EXPECT_EQ(rows->row(row).caption, fiscalQ(caption)) << field;
    }
    EXPECT_EQ(rows->row(rows->findRowByFieldName(QStringLiteral("ipAddress"))).hint, fiscalQ("Рабочий сервер"));
    EXPECT_EQ(rows->row(rows->findRowByFieldName(QStringLiteral("testHost"))).hint, fiscalQ("Тестовый сервер"));
    setField(ofd->table, "name", TJValue(fiscalQ("ОФД Новый")));
    setField(ofd->table, "inn", TJValue(fiscalQ("7701000001")));
    setField(ofd->table, "testHost", TJValue(fiscalQ("test.new-ofd.example")));
    setField(ofd->table, "testPort", TJValue(7001));
    ASSERT_TRUE(ofd->apply(true));
    EXPECT_EQ(value(QStringLiteral("select inn || '|' || coalesce(host, '-') || '|' || testHost || '|' || testPort "
                                   "from tbOFD where name = 'ОФД Новый'")),
              fiscalQ("7701000001|-|test.new-ofd.example|7001"));
    EXPECT_EQ(ofd->windowTitle(), fiscalQ("ОФД ОФД Новый"));
    EXPECT_TRUE(main.close());
}

TEST_F(FiscalCardsEndToEnd, TheSiteButtonsOfAnOperatorOpenWebAddressesAndNothingElse)
{
    QList<QUrl> opened;
    setWebSiteOpener([&](const QUrl& url) { opened << url; });
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiOFDCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    const TInspectorModel* rows = card->cardEdit->inspectorModel();
    const int web = rows->findRowByFieldName(QStringLiteral("web"));
    const int checkSite = rows->findRowByFieldName(QStringLiteral("checkSite"));
    ASSERT_GE(web, 0);
    ASSERT_GE(checkSite, 0);
    // A port shows as it is typed into a register.
    EXPECT_EQ(rows->displayedValue(rows->findRowByFieldName(QStringLiteral("port"))), fiscalQ("7790"));
    EXPECT_EQ(rows->displayedValue(rows->findRowByFieldName(QStringLiteral("testPort"))), fiscalQ("7791"));
    // As the demo has them.
    card->rowButtonClick(web, 0);
    card->rowButtonClick(checkSite, 0);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(fiscalQ("http://ofd-first.example")), QUrl(fiscalQ("https://check.ofd-first.example/"))}));

    const std::pair<const char*, const char*> cases[] = {
        {"  https://ofd.example/check?fn=1  ", "https://ofd.example/check?fn=1"},
        {"ofd.example:8080", "http://ofd.example:8080"},
        {"", nullptr},
        {"   ", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"xterm -e sh", nullptr},
        {"~/.profile", nullptr},
        {"./evil.sh", nullptr},
        {"C:\\Windows\\System32\\cmd.exe", nullptr},
        {"\\\\server\\share\\run.exe", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://server/share", nullptr},
        {"mailto:office@ofd.example", nullptr},
        {"http://user:secret@ofd.example", nullptr},
        {"https:///etc/shadow", nullptr},
    };
    for (const int row : {web, checkSite}) {
        const char* field = row == web ? "web" : "checkSite";
        for (const auto& [text, url] : cases) {
            SCOPED_TRACE(std::string(field) + ": " + text);
            opened.clear();
            setField(card->table, field, TJValue(fiscalQ(text)));
            card->rowButtonClick(row, 0);
            if (url)
                EXPECT_EQ(opened, QList<QUrl>{QUrl(fiscalQ(url))});
            else
                EXPECT_TRUE(opened.isEmpty()) << opened.value(0).toString().toStdString();
        }
    }
    EXPECT_TRUE(prompt.questions().isEmpty());
    card->table.cancel();
    EXPECT_TRUE(main.close());
}

TEST_F(FiscalCardsEndToEnd, TheFirmCardStoresTheTaxationSystemChosenFromItsList)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiFirmCard", QStringLiteral("2"));
    ASSERT_TRUE(card);
    ASSERT_EQ(CellText(card->table, "taxationMode"), fiscalQ("Упрощённая (доходы)"));
    const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("taxationMode"));
    ASSERT_GE(row, 0);
    QString caption;
    QStringList offered;
    fiscalWhenChooserLoaded([&](TfmTable* chooser) {
        caption = chooser->windowTitle();
        chooser->table.setSortFields(QStringLiteral("id"));
        offered = fiscalRows(chooser->table);
        chooser->edSearch->setText(fiscalQ("Единый налог на вменённый доход"));
        chooser->searchStep();
        chooser->btOK->click();
    });
    card->rowButtonClick(row, 0);
    EXPECT_EQ(caption, fiscalQ("Выбор: Система налогообложения"));
    EXPECT_EQ(offered.size(), 6);
    EXPECT_EQ(CellText(card->table, "taxationMode_id"), fiscalQ("5"));
    EXPECT_EQ(CellText(card->table, "taxationMode"), fiscalQ("Единый налог на вменённый доход"));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select f.taxationMode_id || ' ' || t.cashRegisterCode from tbFirm f "
                                   "join tbTaxationMode t on t.id = f.taxationMode_id where f.id = 2")),
              fiscalQ("5 8"));
    EXPECT_TRUE(main.close());
}
