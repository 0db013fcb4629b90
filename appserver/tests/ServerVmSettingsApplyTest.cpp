// Writing machine settings into stored service documents on zx-server: each
// poll processes the next listed document in date order, from a template or
// from a source visit; the old side of a visit follows the visit before it;
// cancelling stops between documents; a document deleted or locked meanwhile
// ends the run naming it.

#include "appserver/tests/ServerTestKit.h"

#include "appserver/VmSettingsApplyRequests.h"
#include "appserver/ZxServer.h"
#include "appserver/base/FbDatabase.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The suite drives settings runs from outside: a test seeds one machine with three visits by SQL,
// starts a run through TKernelAPI and then polls it by the process id that start returned.
// Starting only checks and queues the list; documents change during the polls, so a test can alter
// the database between the two and see how the run reacts. Results are read back as text from the
// service tables, with the old side in plain columns and the new side in the new_ columns. The
// last test needs no server and checks the list parser alone.
ZX_SUITE_LABELS(ServerVmSettingsApplyTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The tests write to one shared database and do not clean up, so each takes a machine number of
// its own; a new test needs an unused one, as visit ids are derived from it.
class ServerVmSettingsApplyTest : public SharedServerTest {
public:
    // Gives each test a fresh client. The kernel is not bound to it here: a test must assign
    // TKernelAPI(client.get()) before its first call.
    void SetUp() override { client = s_server->client(); }

    void exec(const QString& sql) { RunSQL(*client, sql); }
    QString value(const QString& sql) { return FirstRowText(*client, sql); }

    // A coffee machine of its own (model 5, or 9 numbered by the user) with
    // three visits a day apart; each visit has the drink cells 1 and 5 and
    // the container 1.
    void machine(int vm, int model = 5)
    {
        exec(QStringLiteral("insert into tbVM (id, name, firm_id, point_id, vmModel_id) values (%1, 'Настройки %1', 1, "
                            "72, %2)")
                 .arg(vm)
                 .arg(model));
        for (int n = 0; n < 3; ++n) {
            // Machine 9701 gets visits 97010, 97011 and 97012. The tests write these ids out
            // literally, so the formula must stay.
            const int id = vm * 10 + n;
            // %1 is the visit id in both places, so visit 97012 is numbered НС-97012 and dated 3
            // March 10:00. The token price of 20 differs from what template 1 brings, which makes
            // a change visible.
            exec(QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, "
                                "vmServiceKind_id, token_price) values (%1, %2, 1, 'НС-%1', "
                                "dateadd(%3 day to timestamp '2026-03-01 10:00:00'), 1, 3, 20)")
                     .arg(id)
                     .arg(vm)
                     .arg(n));
            // Labels are 101 and 105, so one taken from a template stands out. The price is 10, 11
            // or 12 by visit, which tells from which visit an old-side price was copied.
            for (int cell : {1, 5})
                exec(QStringLiteral("insert into tbDocVMServiceSale (docVMService_id, cell, user_cell, isSnack, "
                                    "new_nomenclature_id, new_normal_price, bev_new_container_1) values (%1, %2, %3, "
                                    "0, 12, %4, 2)")
                         .arg(id)
                         .arg(cell)
                         .arg(cell + 100)
                         .arg(10 + n));
            exec(QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, "
                                "new_nomenclature_id, new_gram_receipt, volume) values (%1, 1, 2, 11, 0, 50)")
                     .arg(id));
        }
    }
    // Drink and snack cells may share a number, so a line is found by document, cell and isSnack
    // together. Columns joined with || give null as soon as one of them is null, so a value left
    // unset fails the comparison. The column text goes in first and must hold no %2 to %4, or the
    // later arg() calls would fill them.
    QString sale(qint64 doc, int cell, int isSnack, const QString& columns)
    {
        return value(QStringLiteral("select %1 from tbDocVMServiceSale where docVMService_id = %2 and cell = %3 and "
                                    "isSnack = %4")
                         .arg(columns)
                         .arg(doc)
                         .arg(cell)
                         .arg(isSnack));
    }
    QString filler(qint64 doc, int container, const QString& columns)
    {
        return value(QStringLiteral("select %1 from tbDocVMServiceFiller where docVMService_id = %2 and container_no = %3")
                         .arg(columns)
                         .arg(doc)
                         .arg(container));
    }
    // Polling is what moves a run on, so this loop does the work rather than waiting for it. The
    // limit of 100 polls keeps a run that never ends from hanging the suite; such a run comes back
    // with endTime still not above 0.
    TApplyVmStgInfo runToEnd(int processId)
    {
        TApplyVmStgInfo info;
        for (int n = 0; n < 100 && info.endTime <= 0; ++n)
            info = kernel.getVmSettingsApplyInfo(processId);
        return info;
    }

    // Declared before kernel, which is built on its plain pointer, so that it is destroyed after
    // it.
    std::unique_ptr<TJClient> client;
    TKernelAPI kernel;
};

// Template 1 is applied with all five parts chosen. Visit 97010 stays off the list and serves as
// the untouched predecessor.
TEST_F(ServerVmSettingsApplyTest, TemplateReachesEveryVisitInDateOrderAndTheOldSideFollowsTheVisitBefore)
{
    machine(9701);
    kernel = TKernelAPI(client.get());
    // Listed latest first: the server still goes by date.
    const int id = kernel.startVmSettingsApply(1, 0, QStringLiteral("97012\n97011\n"), {true, true, true, true, true});
    // One poll handles one document: 97011, although it was listed second. The run is still open,
    // so endTime is 0.
    TApplyVmStgInfo info = kernel.getVmSettingsApplyInfo(id);
    EXPECT_EQ(info.docCount, 2);
    EXPECT_EQ(info.processedCount, 1);
    EXPECT_EQ(info.currentDocId, 97011);
    EXPECT_EQ(info.currentDocNo, QStringLiteral("НС-97011"));
    EXPECT_EQ(info.endTime, 0);
    info = runToEnd(id);
    EXPECT_EQ(info.processedCount, 2);
    EXPECT_EQ(info.currentDocId, 97012);
    EXPECT_GT(info.endTime, 0);
    EXPECT_EQ(info.errorText, QString());

    // Both visits must end up with the same new side, whatever prices they started with (11 and
    // 12).
    for (qint64 doc : {97011, 97012}) {
        SCOPED_TRACE(doc);
        // The template's cells: cell 1 rewritten, cells 2 and 3 added, cell 5 kept.
        EXPECT_EQ(sale(doc, 1, 0, "new_nomenclature_id || '/' || new_normal_price || '/' || new_card_price || '/' || "
                                  "bev_new_container_1 || '/' || bev_new_container_2 || '/' || new_free_price"),
                  "10/60.00/55.00/7.000/3.000/50.00");
        EXPECT_EQ(sale(doc, 2, 0, "new_nomenclature_id || '/' || bev_new_container_4"), "11/1.000");
        EXPECT_EQ(sale(doc, 3, 0, "new_nomenclature_id || '/' || new_normal_price"), "10/90.00");
        // Cell 5 is not in the template and keeps product 12, yet its free price becomes 50,
        // because the token price goes to the cells already there as well.
        EXPECT_EQ(sale(doc, 5, 0, "new_nomenclature_id || '/' || new_free_price"), "12/50.00");
        // Not numbered by the user: the document's own labels stay.
        EXPECT_EQ(sale(doc, 1, 0, "user_cell"), "101");
        // Was 20 in the seeded visit.
        EXPECT_EQ(value(QStringLiteral("select token_price from tbDocVmService where id = %1").arg(doc)), "50");
        // The container was seeded with type 2, product 11, receipt 0 and volume 50, so each of
        // these values is seen to change.
        EXPECT_EQ(filler(doc, 1, "new_containerType_id || '/' || new_nomenclature_id || '/' || new_gram_receipt || "
                                 "'/' || volume || '/' || min_volume"),
                  "1/17/1/1000.000/200.000");
        // Container 4 is added by the template without a type; coalesce keeps that null from
        // blanking the whole text.
        EXPECT_EQ(filler(doc, 4, "coalesce(new_containerType_id, 0) || '/' || new_nomenclature_id"), "0/11");
    }
    // The first visit found what the untouched one before it left...
    EXPECT_EQ(sale(97011, 1, 0, "nomenclature_id || '/' || normal_price || '/' || bev_container_1"), "12/10.00/2.000");
    EXPECT_EQ(filler(97011, 1, "containerType_id || '/' || nomenclature_id"), "2/11");
    // ...the second what the first now leaves, the cells it added included.
    EXPECT_EQ(sale(97012, 1, 0, "nomenclature_id || '/' || normal_price || '/' || bev_container_1 || '/' || free_price"),
              "10/60.00/7.000/50.00");
    // Cell 3 was not seeded; it can only have come here from the new side that 97011 received in
    // this same run.
    EXPECT_EQ(sale(97012, 3, 0, "nomenclature_id || '/' || bev_container_1"), "10/14.000");
    EXPECT_EQ(filler(97012, 1, "containerType_id || '/' || nomenclature_id || '/' || gram_receipt"), "1/17/1");
    // The seed leaves this link empty; the run fills it along with the old side.
    EXPECT_EQ(value("select prev_docVMService_id from tbDocVmService where id = 97012"), "97011");
    // The visit before the list is no target.
    EXPECT_EQ(sale(97010, 1, 0, "new_nomenclature_id || '/' || new_normal_price"), "12/10.00");
    // Still the two seeded cells: the template's additional cells did not reach this visit.
    EXPECT_EQ(value("select count(*) from tbDocVMServiceSale where docVMService_id = 97010"), "2");
}

// The flags go by position: the first moves products, the fourth prices and the fifth the token
// price. Each run here sets one flag on a different visit, so the results do not mix.
TEST_F(ServerVmSettingsApplyTest, OnlyTheChosenPartsMoveAndUserLabelsOnlyUnderUserNumbering)
{
    machine(9702, 9);
    kernel = TKernelAPI(client.get());
    // The token price alone touches no cell but the free vend's price.
    runToEnd(kernel.startVmSettingsApply(1, 0, QStringLiteral("97020"), {false, false, false, false, true}));
    // Cells 2 and 3 of the template are not added when only the token price is chosen.
    EXPECT_EQ(value("select count(*) from tbDocVMServiceSale where docVMService_id = 97020"), "2");
    EXPECT_EQ(sale(97020, 1, 0, "new_nomenclature_id || '/' || new_normal_price || '/' || new_free_price"),
              "12/10.00/50.00");
    EXPECT_EQ(value("select count(*) from tbDocVMServiceFiller where docVMService_id = 97020"), "1");

    // Prices alone: the products and recipes stay; the user's numbering takes the template's labels.
    runToEnd(kernel.startVmSettingsApply(1, 0, QStringLiteral("s97021"), {false, false, false, true, false}));
    // The price goes from 11 to 60 and the label from 101 to 1, while product 12 and the 2 of
    // container 1 remain as seeded.
    EXPECT_EQ(sale(97021, 1, 0, "new_nomenclature_id || '/' || new_normal_price || '/' || bev_new_container_1 || "
                                "'/' || user_cell"),
              "12/60.00/2.000/1");
    // The token price was not chosen in this run, and the earlier run on 97020 does not spill over
    // to this visit.
    EXPECT_EQ(value("select token_price from tbDocVmService where id = 97021"), "20");

    // A snack cell 5 is not the drink cell 5: it comes as a line of its own.
    exec("insert into tbVMStgTempl (id, name) values (9702, 'Снек в пятой')");
    exec("insert into tbVmStgTemplSale (vmStgTempl_id, cell, isSnack, snack_volume, new_nomenclature_id) "
         "values (9702, 5, 1, 8, 14)");
    runToEnd(kernel.startVmSettingsApply(9702, 0, QStringLiteral("97022"), {true, false, false, false, false}));
    EXPECT_EQ(sale(97022, 5, 1, "new_nomenclature_id || '/' || snack_volume"), "14/8.000");
    // The drink line of the same number keeps its seeded product.
    EXPECT_EQ(sale(97022, 5, 0, "new_nomenclature_id"), "12");
}

TEST_F(ServerVmSettingsApplyTest, FromAVisitThroughPlacingsAndRemovalsAllListedAreProcessed)
{
    machine(9703);
    kernel = TKernelAPI(client.get());
    // The placing, the removal and a visit all bear id 97031, so only the letter in the list tells
    // them apart.
    exec("insert into tbDocVMPlacing (id, vm_id, docNo, docDt, isActual, point_id) values (97031, 9703, 'У-97031', "
         "timestamp '2026-03-02 12:00:00', 1, 72)");
    // The dates put the placing and the removal between visits 97031 (2 March 10:00) and 97032 (3
    // March 10:00), so that visit comes last.
    exec("insert into tbDocVMRemoval (id, vm_id, docNo, docDt) values (97031, 9703, 'С-97031', "
         "timestamp '2026-03-03 09:00:00')");
    // The source's product 10 and price 77 occur in no other seeded visit, so finding them later
    // proves where they came from.
    exec("update tbDocVMServiceSale set new_nomenclature_id = 10, new_normal_price = 77 where docVMService_id = 97030");
    const int id = kernel.startVmSettingsApply(0, 97030, QStringLiteral("s97031\np97031\nr97031\ns97032\n"),
                                               {true, false, false, true, false});
    const TApplyVmStgInfo info = runToEnd(id);
    EXPECT_EQ(info.errorText, QString());
    // Placings and removals count as processed documents, just as visits do.
    EXPECT_EQ(info.docCount, 4);
    EXPECT_EQ(info.processedCount, 4);
    EXPECT_EQ(info.currentDocId, 97032);
    for (qint64 doc : {97031, 97032})
        EXPECT_EQ(sale(doc, 5, 0, "new_nomenclature_id || '/' || new_normal_price"), "10/77.00") << doc;
    // The old side comes from visit 97031; the placing and removal in between do not break the
    // chain.
    EXPECT_EQ(sale(97032, 5, 0, "nomenclature_id || '/' || normal_price"), "10/77.00");
}

// Three visits are listed and the run is cancelled after one poll.
TEST_F(ServerVmSettingsApplyTest, CancelStopsBetweenDocumentsAndWhatWasDoneStays)
{
    machine(9704);
    kernel = TKernelAPI(client.get());
    const int id = kernel.startVmSettingsApply(1, 0, QStringLiteral("97040\n97041\n97042"), {true, false, false, false, false});
    EXPECT_EQ(kernel.getVmSettingsApplyInfo(id).processedCount, 1);
    // Cancelling returns the closed state at once: the count stays at 1, and the end time and
    // reason are set.
    const TApplyVmStgInfo info = kernel.cancelVmSettingsApply(id);
    EXPECT_EQ(info.processedCount, 1);
    EXPECT_GT(info.endTime, 0);
    EXPECT_EQ(info.errorText, QStringLiteral("Загрузка настроек прервана пользователем."));
    // Polling a cancelled run must not take up the next document.
    EXPECT_EQ(kernel.getVmSettingsApplyInfo(id).processedCount, 1);
    EXPECT_EQ(sale(97040, 1, 0, "new_nomenclature_id"), "10");
    EXPECT_EQ(sale(97041, 1, 0, "new_nomenclature_id"), "12");
    EXPECT_EQ(sale(97042, 1, 0, "new_nomenclature_id"), "12");
}

TEST_F(ServerVmSettingsApplyTest, ADocumentDeletedOrLockedMeanwhileEndsTheRunNamingIt)
{
    machine(9705);
    kernel = TKernelAPI(client.get());
    int id = kernel.startVmSettingsApply(1, 0, QStringLiteral("97050\n97051"), {true, false, false, false, false});
    // Deleted after the start, whose own check the visit had passed, so it is the poll that meets
    // it.
    exec("update tbDocVmService set isDeleted = 1 where id = 97051");
    TApplyVmStgInfo info = runToEnd(id);
    EXPECT_EQ(info.processedCount, 1);
    EXPECT_THAT(info.errorText.toStdString(), ::testing::HasSubstr("НС-97051"));
    EXPECT_THAT(info.errorText.toStdString(), ::testing::HasSubstr("документ удалён"));
    // The visit processed before the failure keeps its new settings.
    EXPECT_EQ(sale(97050, 1, 0, "new_nomenclature_id"), "10");

    // Another user's unfinished save holds the visit.
    id = kernel.startVmSettingsApply(2, 0, QStringLiteral("97052"), {true, false, false, false, false});
    // A second database connection leaves its update uncommitted, which keeps the row locked until
    // the rollback below.
    auto other = TFbDatabase::attach(s_server->server().databaseTarget());
    TFbTransaction held = other->startTransaction();
    other->execute(held, "update tbDocVmService set note = 'занят' where id = 97052");
    // A single poll ends the run with the error; it does not wait for the lock to go.
    info = kernel.getVmSettingsApplyInfo(id);
    EXPECT_EQ(info.processedCount, 0);
    EXPECT_GT(info.endTime, 0);
    EXPECT_EQ(info.errorText.toStdString(), "Документ «Обслуживание ТА № НС-97052 от 03.03.2026 10:00:00» "
                                            "заблокирован другим пользователем.");
    held.rollback();
    // The seed has drink cells only, so a snack line would be a trace of the refused document.
    EXPECT_EQ(value("select count(*) from tbDocVMServiceSale where docVMService_id = 97052 and isSnack = 1"), "0");
}

TEST_F(ServerVmSettingsApplyTest, AListedRemovalIsPostedByItsRuleAndPutsTheMachineInItsWarehouse)
{
    machine(9707);
    kernel = TKernelAPI(client.get());
    // Dated between visits 97070 and 97071, so the run posts the removal first and the visit after
    // it.
    exec("insert into tbDocVMRemoval (id, vm_id, docNo, docDt, isActual, warehouse_id) values (97071, 9707, "
         "'С-97071', timestamp '2026-03-01 12:00:00', 1, 1)");
    // A removal is a document: it has its journal row.
    EXPECT_EQ(value("select count(*) from tbDocJourn j join tbTable t on t.id = j.table_id where "
                    "upper(t.name) = 'TBDOCVMREMOVAL' and j.docId = 97071 and j.isActual = 1"),
              "1");
    // Where the machine stands was put wrong by hand; the rule mends it.
    exec("update tbVM set point_id = 72, warehouse_id = null where id = 9707");
    const int id = kernel.startVmSettingsApply(0, 97070, QStringLiteral("r97071\ns97071\n"),
                                               {false, false, false, true, false});
    const TApplyVmStgInfo info = runToEnd(id);
    EXPECT_EQ(info.errorText, QString());
    EXPECT_EQ(info.processedCount, 2);
    // No point and warehouse 1. The coalesce is needed because a null point would make the whole
    // text null; the later visit does not put the machine back at its point.
    EXPECT_EQ(value("select coalesce(point_id, 0) || '/' || warehouse_id from tbVM where id = 9707"), "0/1");
}

// Each case has one fault, and the whole message is compared, so a reworded text must be changed
// here too.
TEST_F(ServerVmSettingsApplyTest, StartRefusesWhatItCannotCarryOutNamingIt)
{
    machine(9706);
    kernel = TKernelAPI(client.get());
    const TVmSettingsApplyFlags all{true, true, true, true, true};
    struct TCase {
        const char* name;
        int templ;
        int source;
        const char* list;
        TVmSettingsApplyFlags flags;
        const char* message;
    };
    // A bare number means a visit and each line holds one document. Id 97060 exists as a visit but
    // not as a removal, so r97060 shows that the letter picks the table searched.
    const TCase cases[] = {
        {"no source", 0, 0, "97060", all, "Не указан источник настроек."},
        {"two sources", 1, 97060, "97061", all, "Укажите либо шаблон настроек, либо документ-источник."},
        {"gone template", 99999, 0, "97060", all, "Шаблон настроек ТА 99999 не найден."},
        {"nothing chosen", 1, 0, "97060", {false, false, false, false, false}, "Не указаны загружаемые параметры."},
        {"empty list", 1, 0, "\n \n", all, "Не указаны документы."},
        {"comma list", 1, 0, "97060,97061", all, "Неверная строка списка документов: «97060,97061»."},
        {"unknown letter", 1, 0, "97060\nx97061", all, "Неверная строка списка документов: «x97061»."},
        {"negative id", 1, 0, "s-5", all, "Неверная строка списка документов: «s-5»."},
        {"unknown visit", 1, 0, "97060\ns97069", all, "Документ «s97069» (Обслуживание ТА 97069) не найден."},
        {"unknown removal", 1, 0, "r97060", all, "Документ «r97060» (Снятие ТА 97060) не найден."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            kernel.startVmSettingsApply(c.templ, c.source, QString::fromUtf8(c.list), c.flags);
            // ADD_FAILURE instead of FAIL, so that the remaining cases still run.
            ADD_FAILURE() << "started";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

// The parser keeps the order given, since sorting by date happens later. It accepts CRLF,
// surrounding spaces and blank lines, and reads a number without a letter as a visit.
TEST(VmSettingsApplyList, LinesReadAsKindAndIdInTheirOrder)
{
    const auto docs = TVmSettingsApplyRequests::parseDocumentList(QStringLiteral("s10\r\n 9\np3\n\nr7\n"));
    // Must stop the test on a mismatch: the loop indexes expected by docs.size() and would run
    // past its four entries.
    ASSERT_EQ(docs.size(), 4u);
    const std::pair<char, qint64> expected[] = {{'s', 10}, {'s', 9}, {'p', 3}, {'r', 7}};
    for (size_t n = 0; n < docs.size(); ++n) {
        EXPECT_EQ(docs[n].kind, expected[n].first) << n;
        EXPECT_EQ(docs[n].docId, expected[n].second) << n;
    }
    // Eleven digits, above the 2147483647 of a 32-bit integer.
    EXPECT_THROW(TVmSettingsApplyRequests::parseDocumentList(QStringLiteral("s99999999999")), Error);
    EXPECT_THROW(TVmSettingsApplyRequests::parseDocumentList(QStringLiteral("S5")), Error);
}

} // namespace
