// Service requests on the real card over the suite's zx-server, which keeps a
// record of the requests it receives: the machine and point rules, the line
// rules, the dates question before saving, a request made from a machine
// card and priced by the server, the work order printed, and the lists and
// menus that show the requests.
//
// The demo: ТА-31 (model 5, SN-0031) and ТА-32 (model 6, SN-0032) stand at
// point 72, ТА-33 (model 6) at point 73, ТА-40 (model 10, SN-0440) nowhere.
// Jobs: 1 "Диагностика" 0.5 h (0.75 on model 5), 2 "Замена мотора спирали"
// 1 h (1.5 on model 6), 3 "Чистка кофемолки" 1.5 h (1.25 on model 5).
// Spare parts at the retail price: 51 motor 1750, 1800 from five days ago;
// 52 drop sensor no price; 53 filter 450. СЗ-000027 is done on ТА-31,
// СЗ-000031 planned with a departure to point 72 (ПЛ-000015 did the visit),
// СЗ-000032 new and not posted.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTable.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "logistics/field/ServiceRequestInterfaces.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/waybills/WaybillInterfaces.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServiceRequestEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ServiceRequestEndToEnd : public LogisticsSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    static TJTable* spares(TfmCard* c) { return c->getTableByPage(TServiceRequestInterfaces::pageSpares()); }
    static TJTable* jobs(TfmCard* c) { return c->getTableByPage(TServiceRequestInterfaces::pageJobs()); }
    QString requestId(const char* docNo)
    {
        return value(
            QStringLiteral("select id from tbDocServiceRequest where docNo = '%1'").arg(QString::fromUtf8(docNo)));
    }
    TfmCard* newRequest() { return openCard("fiDocServiceRequestCard", QString()); }
    // What a request to be saved names: firm, deadline, type, department;
    // and a machine, whose point's prices its spare parts take.
    static void fillRequired(TDataSet& t, bool machine = true)
    {
        if (machine)
            setField(t, "vm_id", TJValue(31));
        setField(t, "firm_id", TJValue(1));
        setField(t, "deadLine", TJValue::fromDateTime(QDateTime(demoDay(1), QTime(18, 0))));
        setField(t, "serviceWorkType_id", TJValue(1));
        setField(t, "department_id", TJValue(1));
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    static QString header(const TDataSet& t, std::initializer_list<const char*> fields)
    {
        QStringList cells;
        for (const char* f : fields)
            cells << QLatin1String(f) + u'=' + CellText(t, f);
        return cells.join(u',');
    }
    // The server's record of the statements that read a point, emptied.
    QStringList pointReads()
    {
        return ServerCalls(admin, true).filter(QStringLiteral("contactPerson as person from tbPoint where id"),
                                               Qt::CaseInsensitive);
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// The server posted the demo's requests: the spare parts priced at the
// execution time (else the request's date) by the point's price type, the
// totals with the jobs as entered, the status, and what is wrong with the
// planned one; each has its journal row and the next number follows theirs.
TEST_F(ServiceRequestEndToEnd, TheDemoRequestsArePricedAndPostedByTheServer)
{
    EXPECT_EQ(value(QStringLiteral(
                  "select list(docNo || ':' || orderStatus_id || ':' || coalesce(spare_amount || '/' || "
                  "job_amount || '/' || amount, '-'), ' ') from (select * from tbDocServiceRequest "
                  "where id not between 14900 and 14999 order by docNo)")),
              QStringLiteral("СЗ-000027:3:450.00/2250.00/2700.00 СЗ-000031:2:1800.00/1200.00/3000.00 СЗ-000032:1:-"));
    EXPECT_EQ(value(QStringLiteral("select list(coalesce(s.price || '/' || s.amount, '-'), ' ') from "
                                   "tbDocServiceRequestSpare s join tbDocServiceRequest r on r.id = "
                                   "s.docServiceRequest_id where r.docNo = 'СЗ-000031'")),
              QStringLiteral("1800.0000/1800.00 -"))
        << "the price of the request's day, not the older one";
    EXPECT_EQ(value(QStringLiteral("select coalesce(actError, '-') from tbDocServiceRequest where docNo = 'СЗ-000031'")),
              QStringLiteral("Запчасти, строка 2: нет цены товара \"Датчик падения товара\"."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocServiceRequest where actError is not null")),
              QStringLiteral("1"));
    // The service plan's demo requests (ids 14900 ...) are not priced here.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocJourn j join tbTable t on t.id = j.table_id and t.name = "
                                   "'tbDocServiceRequest' where j.docId not between 14900 and 14999")),
              QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDepartment where isService = 1 or isMaintenance = 1")),
              QStringLiteral("2"));
}

// Choosing a machine fills only what the request lacks; a machine at no
// point leaves the departure alone; all three known, nothing is read. In
// place of one chosen before, another machine brings its own serial number
// and model, and its point only where the old machine's point stood.
TEST_F(ServiceRequestEndToEnd, TheMachineFillsTheRequest)
{
    TfmMain main(context);
    const QString point72 = value(QStringLiteral("select address from tbPoint where id = 72"));
    const QString point73 = value(QStringLiteral("select address from tbPoint where id = 73"));
    struct TCase {
        const char* name;
        std::function<void(TDataSet&)> before;
        std::vector<int> machines;
        const char* expected;
    };
    const std::vector<TCase> cases = {
        {"serial only",
         [](TDataSet& t) {
             setField(t, "vmModel_id", TJValue(8));
             setField(t, "point_id", TJValue(73));
         },
         {31},
         "serialNumber=SN-0031,vmModel_id=8,point_id=73"},
        {"a first machine", [](TDataSet&) {}, {31}, "serialNumber=SN-0031,vmModel_id=5,point_id=72"},
        {"at no point",
         [](TDataSet& t) { setField(t, "address", TJValue(QStringLiteral("Склад сервиса"))); },
         {40},
         "serialNumber=SN-0440,vmModel_id=10,point_id=null"},
        {"all three known",
         [](TDataSet& t) {
             setField(t, "serialNumber", TJValue(QStringLiteral("X-1")));
             setField(t, "vmModel_id", TJValue(8));
             setField(t, "point_id", TJValue(73));
         },
         {31},
         "serialNumber=X-1,vmModel_id=8,point_id=73"},
        {"another machine", [](TDataSet&) {}, {31, 33}, "serialNumber=SN-0033,vmModel_id=6,point_id=73"},
        {"another machine, own point",
         [](TDataSet&) {},
         {31, -74, 33},
         "serialNumber=SN-0033,vmModel_id=6,point_id=74"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        TfmCard* c = newRequest();
        ASSERT_TRUE(c);
        k.before(c->table);
        for (int vm : k.machines)
            if (vm < 0)
                setField(c->table, "point_id", TJValue(-vm));
            else
                setField(c->table, "vm_id", TJValue(vm));
        EXPECT_EQ(header(c->table, {"serialNumber", "vmModel_id", "point_id"}), QString::fromUtf8(k.expected));
        if (QLatin1String(k.name) == QLatin1String("at no point"))
            EXPECT_EQ(CellText(c->table, "address"), QStringLiteral("Склад сервиса"));
        if (QLatin1String(k.name) == QLatin1String("a first machine"))
            EXPECT_EQ(CellText(c->table, "address"), point72);
        if (QLatin1String(k.name) == QLatin1String("another machine"))
            EXPECT_EQ(CellText(c->table, "address"), point73) << "the old machine's point goes with it";
        c->table.cancel();
        c->close();
    }
}

// A point fills only the empty details and is not read at all when the four
// are filled.
TEST_F(ServiceRequestEndToEnd, ThePointFillsOnlyEmptyDetails)
{
    TfmMain main(context);
    TfmCard* c = newRequest();
    ASSERT_TRUE(c);
    setField(c->table, "phone", TJValue(QStringLiteral("+7 900 000-00-00")));
    pointReads();
    setField(c->table, "point_id", TJValue(72));
    EXPECT_EQ(pointReads().size(), 1);
    EXPECT_EQ(CellText(c->table, "phone"), QStringLiteral("+7 900 000-00-00"));
    EXPECT_EQ(CellText(c->table, "address"), value(QStringLiteral("select address from tbPoint where id = 72")));
    EXPECT_EQ(CellText(c->table, "person"), QStringLiteral("Администратор БЦ Ольга"));
    setField(c->table, "point_id", TJValue(73));
    EXPECT_TRUE(pointReads().isEmpty()) << "all four filled: nothing is read";
    EXPECT_EQ(CellText(c->table, "person"), QStringLiteral("Администратор БЦ Ольга"));
    c->table.cancel();
    c->close();
}

// Job hours come from the machine model, else the job; the amount is hours
// times price unrounded; a spare line's price goes with a change of goods
// or quantity; new lines are the executor's at the execution time.
TEST_F(ServiceRequestEndToEnd, TheLinesFollowTheirRules)
{
    TfmMain main(context);
    struct TCase {
        int model; // 0: none
        int job;
        const char* hours;
    };
    for (const TCase& k : {TCase{5, 3, "1.25"}, TCase{5, 2, "1"}, TCase{0, 3, "1.5"}, TCase{6, 2, "1.5"}}) {
        SCOPED_TRACE(QStringLiteral("model %1, job %2").arg(k.model).arg(k.job).toStdString());
        TfmCard* c = newRequest();
        ASSERT_TRUE(c);
        if (k.model)
            setField(c->table, "vmModel_id", TJValue(k.model));
        TJTable* j = jobs(c);
        j->append();
        setField(*j, "standardHours", TJValue(9.0));
        setField(*j, "serviceJob_id", TJValue(k.job));
        EXPECT_EQ(CellText(*j, "standardHours"), QString::fromUtf8(k.hours));
        j->cancel();
        c->table.cancel();
        c->close();
    }

    TfmCard* c = newRequest();
    ASSERT_TRUE(c);
    setField(c->table, "employee_id", TJValue(2));
    setField(c->table, "employee", TJValue(QStringLiteral("Иванов Иван Петрович")));
    const QDateTime done(demoDay(0), QTime(11, 30));
    setField(c->table, "execDt", TJValue::fromDateTime(done));
    TJTable* j = jobs(c);
    j->append();
    EXPECT_EQ(header(*j, {"employee_id", "employee"}), QStringLiteral("employee_id=2,employee=Иванов Иван Петрович"));
    EXPECT_EQ(j->fieldByName(QStringLiteral("execDt"))->asDateTime(), done);
    setField(*j, "standardHours", TJValue(1.25));
    setField(*j, "price", TJValue(333.33));
    EXPECT_DOUBLE_EQ(j->fieldByName(QStringLiteral("amount"))->asFloat(), 1.25 * 333.33) << "not rounded";
    j->post();
    TJTable* s = spares(c);
    s->append();
    EXPECT_EQ(CellText(*s, "employee_id"), QStringLiteral("2"));
    setField(*s, "nomenclature_id", TJValue(51));
    EXPECT_EQ(header(*s, {"okei_id", "coeff", "quantity"}), QStringLiteral("okei_id=1,coeff=1,quantity=1"));
    setField(*s, "price", TJValue(1800.0));
    setField(*s, "amount", TJValue(1800.0));
    setField(*s, "quantity", TJValue(2.0));
    EXPECT_EQ(header(*s, {"price", "amount"}), QStringLiteral("price=null,amount=null"));
    s->cancel();
    c->table.cancel();
    c->close();
}

// Saving a done request whose lines lack dates asks once: Cancel saves
// nothing and leaves the card as it was, Yes dates the undated lines only,
// No saves them as they are.
TEST_F(ServiceRequestEndToEnd, SavingAsksToDateTheLines)
{
    TfmMain main(context);
    const QDateTime done(demoDay(-1), QTime(15, 0));
    const QDateTime earlier(demoDay(-2), QTime(9, 0));
    for (const int answer : {idCancel, idYes, idNo}) {
        SCOPED_TRACE(answer);
        TfmCard* c = newRequest();
        ASSERT_TRUE(c);
        fillRequired(c->table);
        setField(c->table, "execDt", TJValue::fromDateTime(done));
        TJTable* s = spares(c);
        s->append();
        setField(*s, "nomenclature_id", TJValue(53));
        setField(*s, "execDt", TJValue());
        s->post();
        s->append();
        setField(*s, "nomenclature_id", TJValue(51));
        setField(*s, "execDt", TJValue::fromDateTime(earlier));
        s->post();
        prompt.clear();
        prompt.answer(answer);
        if (answer == idCancel) {
            EXPECT_THROW(c->apply(true), Abort);
            EXPECT_TRUE(c->table.isModified() || c->hasChanges());
            EXPECT_EQ(asked(), QStringList{TServiceRequestInterfaces::applyQuestion()});
            c->table.cancel();
            c->close();
            continue;
        }
        ASSERT_TRUE(c->apply(true));
        EXPECT_EQ(asked(), QStringList{TServiceRequestInterfaces::applyQuestion()});
        // Minutes from the request's execution, the filter's line first.
        const QString dates = value(
            QStringLiteral("select list(coalesce(cast(datediff(minute from r.execDt to s.execDt) as varchar(20)), "
                           "'null'), ' ') from (select * from tbDocServiceRequestSpare order by nomenclature_id desc) s "
                           "join tbDocServiceRequest r on r.id = s.docServiceRequest_id where r.id = %1")
                .arg(CellText(c->table, "id")));
        EXPECT_EQ(dates, answer == idYes ? QStringLiteral("0 -1800") : QStringLiteral("null -1800"));
        c->close();
    }
}

// A request made from the machine card's page: the machine brings its
// details; saved and posted, the server prices it, totals it and sets its
// status; the machine card and the two lists across requests show it; an
// item without a price shows on its posting-errors page.
TEST_F(ServiceRequestEndToEnd, ARequestFromTheMachineCardIsPricedByTheServer)
{
    TfmMain main(context);
    main.show();
    TfmCard* vm = openCard("fiVMCard", QStringLiteral("33"));
    ASSERT_TRUE(vm);
    auto* page = qobject_cast<TfrTable*>(vm->findFrameByPage(QStringLiteral("Сервисные заявки")));
    ASSERT_TRUE(page);
    const int before = page->table.recordCount();
    ASSERT_TRUE(fi("fiVMCard")->doMenuInsert(vm, &page->table));
    TfmCard* c = loaded(lastForm<TfmCard>(fi("fiDocServiceRequestCard")));
    ASSERT_TRUE(c);
    EXPECT_EQ(header(c->table, {"vm_id", "serialNumber", "vmModel_id", "point_id"}),
              QStringLiteral("vm_id=33,serialNumber=SN-0033,vmModel_id=6,point_id=73"));
    fillRequired(c->table, false);
    setField(c->table, "department_id", TJValue(3));
    setField(c->table, "employee_id", TJValue(8));
    setField(c->table, "execDt", TJValue::fromDateTime(QDateTime(demoDay(0), QTime(10, 0))));
    setField(c->table, "note", TJValue(QStringLiteral("   ")));
    TJTable* s = spares(c);
    s->append();
    setField(*s, "nomenclature_id", TJValue(51));
    setField(*s, "quantity", TJValue(2.0));
    s->post();
    TJTable* j = jobs(c);
    j->append();
    setField(*j, "serviceJob_id", TJValue(2));
    setField(*j, "price", TJValue(800.0));
    j->post();
    prompt.clear();
    ASSERT_TRUE(c->apply(true)) << asked().join(u'|').toStdString();
    EXPECT_TRUE(asked().isEmpty()) << "the lines took the execution time";
    EXPECT_EQ(header(c->table, {"spare_amount", "job_amount", "amount", "orderStatus_id", "note", "actError"}),
              QStringLiteral("spare_amount=3600,job_amount=1200,amount=4800,orderStatus_id=3,note=null,actError=null"));
    EXPECT_FALSE(CellText(c->table, "docNo").isEmpty());
    EXPECT_EQ(header(*spares(c), {"price", "amount"}), QStringLiteral("price=1800,amount=3600"));
    const QString id = CellText(c->table, "id");

    vm->refreshCard();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->table.recordCount() == before + 1; }, 20000));
    EXPECT_TRUE(page->table.locate(QStringLiteral("id"), TJValue(id.toInt())));
    for (const char* list : {"fiDocServiceRequestSpare", "fiDocServiceRequestJob"}) {
        SCOPED_TRACE(list);
        TfmTable* l = openLoadedList(list);
        ASSERT_TRUE(l);
        showLastDays(l, 3);
        EXPECT_TRUE(l->table.locate(QStringLiteral("docServiceRequest_id"), TJValue(id.toInt())));
        EXPECT_EQ(CellText(l->table, "docNo"), CellText(c->table, "docNo"));
        EXPECT_EQ(CellText(l->table, "vmModel"), QStringLiteral("Food Box"));
        l->close();
    }

    s->append();
    setField(*s, "nomenclature_id", TJValue(52));
    s->post();
    prompt.clear();
    EXPECT_FALSE(c->apply(true)) << "saved, with its posting errors shown";
    EXPECT_EQ(CellText(c->table, "actError"), QStringLiteral("Запчасти, строка 2: нет цены товара \"Датчик падения товара\"."));
    EXPECT_EQ(CellText(c->table, "spare_amount"), QStringLiteral("3600"));
    c->close();
    vm->close();
}

// Posted, a request names what is wrong with it, line by line, and is kept
// all the same: a spare line without goods or quantity, a job without its
// job, a departure without a point (the machine stands nowhere).
TEST_F(ServiceRequestEndToEnd, PostingErrorsNameWhatIsMissing)
{
    TfmMain main(context);
    TfmCard* c = newRequest();
    ASSERT_TRUE(c);
    fillRequired(c->table, false);
    setField(c->table, "vm_id", TJValue(40));
    setField(c->table, "isDeparture", TJValue(1));
    TJTable* s = spares(c);
    s->append();
    setField(*s, "quantity", TJValue(0.0));
    s->post();
    TJTable* j = jobs(c);
    j->append();
    setField(*j, "standardHours", TJValue(1.0));
    j->post();
    prompt.clear();
    EXPECT_FALSE(c->apply(true));
    EXPECT_EQ(CellText(c->table, "actError"),
              QStringLiteral("Запчасти, строка 1: не указан товар.\r\nЗапчасти, строка 1: не указано количество.\r\n"
                             "Работы, строка 1: не указана работа.\r\nНе указана торговая точка выезда."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocServiceRequest where id = ") + CellText(c->table, "id")),
              QStringLiteral("1"));
    EXPECT_EQ(CellText(c->table, "orderStatus_id"), QStringLiteral("1"));
    c->close();
}

// The work order prints the departure block only for a departure, two blank
// tables of ten rows and no date or employee of its own.
TEST_F(ServiceRequestEndToEnd, TheWorkOrderPrints)
{
    TfmMain main(context);
    main.show();
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
    const auto print = [&](const char* docNo) {
        QStringList texts;
        prepared.reset();
        TfmCard* c = openCard("fiDocServiceRequestCard", requestId(docNo));
        EXPECT_TRUE(c);
        if (!c)
            return texts;
        EXPECT_EQ(c->printReports().size(), 1u);
        c->mnPrintReport->trigger();
        EXPECT_TRUE(prepared);
        if (prepared)
            for (const TPreparedPage& p : prepared->pages)
                for (const TPreparedText& item : p.items)
                    texts << item.text;
        c->close();
        return texts;
    };
    const QStringList departure = print("СЗ-000031");
    ASSERT_TRUE(prepared);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("request.pdf"));
    ExportReportToPdf(*prepared, file, QStringLiteral("Сервисная заявка"));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_TRUE(departure.contains(QStringLiteral("Выезд"))) << departure.join(u'|').toStdString();
    EXPECT_TRUE(departure.contains(QStringLiteral("Торговый автомат: ")));
    EXPECT_TRUE(departure.contains(QStringLiteral("Food Box №SN-0032")));
    EXPECT_TRUE(departure.contains(QStringLiteral("Контактные лица: ")));
    EXPECT_EQ(departure.count(QStringLiteral("10")), 2) << "two tables of ten rows";
    EXPECT_EQ(departure.count(QStringLiteral("11")), 0);
    EXPECT_TRUE(departure.contains(QStringLiteral("Кол-во")));
    EXPECT_TRUE(departure.contains(QStringLiteral("Нормо-часы")));
    EXPECT_TRUE(departure.filter(QStringLiteral("DOC_DATE")).isEmpty());
    EXPECT_TRUE(departure.contains(QStringLiteral("Страница 1 из 1")));

    const QStringList workshop = print("СЗ-000027");
    EXPECT_FALSE(workshop.contains(QStringLiteral("Выезд"))) << workshop.join(u'|').toStdString();
    EXPECT_FALSE(workshop.contains(QStringLiteral("Торговая точка: ")));
    EXPECT_TRUE(workshop.contains(QStringLiteral("Чистка кофемолки и бойлера")));
}

// The menus open the request windows, the waybill card takes a request from
// its card's action, and its page "Путевые листы" opens the waybill that
// carried it.
TEST_F(ServiceRequestEndToEnd, TheRequestWindowsAndTheirWaybillsAreLive)
{
    TfmMain main(context);
    main.show();
    for (const auto& [item, list, caption] :
         {std::tuple{"mnServiceRequest", "fiDocServiceRequest", "Сервисные заявки"},
          std::tuple{"mnServiceWorkType", "fiServiceWorkType", "Типы сервисных заявок"},
          std::tuple{"mnServiceJob", "fiServiceJob", "Типы сервисных работ"},
          std::tuple{"mnDocServiceRequestSpare", "fiDocServiceRequestSpare", "Расход запчастей"},
          std::tuple{"mnDocServiceRequestJob", "fiDocServiceRequestJob", "Выполненные работы"},
          std::tuple{"mnDepartment", "fiDepartment", "Отделы"}}) {
        SCOPED_TRACE(item);
        QAction* command = main.mainMenu()->item(QLatin1String(item));
        ASSERT_TRUE(command);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        TfmTable* opened = lastForm<TfmTable>(fi(list));
        ASSERT_TRUE(opened);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->table.active() && !opened->firstLoad; }, 20000));
        EXPECT_EQ(opened->windowTitle(), QString::fromUtf8(caption));
        opened->close();
    }
    TfmCard* c = openCard("fiDocServiceRequestCard", requestId("СЗ-000031"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(CellText(c->table, "status").startsWith(QStringLiteral("Выполнено "))) << CellText(c->table, "status").toStdString();
    for (QAction* action : c->pmAction->actions())
        if (action->data().toString() == TServiceRequestInterfaces::actionCreateWaybill())
            EXPECT_TRUE(action->isEnabled());
    TJTable* waybills = c->getTableByPage(TServiceRequestInterfaces::pageWaybills());
    ASSERT_TRUE(waybills);
    ASSERT_EQ(waybills->recordCount(), 1);
    EXPECT_EQ(CellText(*waybills, "docNo"), QStringLiteral("ПЛ-000015"));
    ASSERT_TRUE(fi("fiDocServiceRequestCard")->doMenuEdit(c, waybills));
    TfmCard* w = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(w);
    EXPECT_EQ(CellText(w->table, "docNo"), QStringLiteral("ПЛ-000015"));
    w->close();
    // The status button opens the waybill that did the visit.
    TFmButtonColumnArgs status{c, &c->table, QStringLiteral("status"), 0};
    fi("fiDocServiceRequestCard")->OnButtonColumnClick(status);
    w = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(w);
    EXPECT_EQ(CellText(w->table, "docNo"), QStringLiteral("ПЛ-000015"));
    w->close();

    fi("fiDocServiceRequestCard")->doActionClick(c, QString(), TServiceRequestInterfaces::actionCreateWaybill());
    TfmCard* fresh = loaded(lastForm<TfmCard>(fi("fiDocWaybillCard")));
    ASSERT_TRUE(fresh);
    TJTable* requests = fresh->getTableByPage(TWaybillInterfaces::pageRequests());
    ASSERT_EQ(requests->recordCount(), 1);
    EXPECT_EQ(CellText(*requests, "docServiceRequest"), QStringLiteral("СЗ-000031"));
    EXPECT_EQ(CellText(*requests, "serialNumber"), QStringLiteral("SN-0032"));
    EXPECT_EQ(CellText(fresh->table, "firm_id"), QStringLiteral("1"));
    fresh->table.cancel();
    fresh->close();
    c->close();
}
