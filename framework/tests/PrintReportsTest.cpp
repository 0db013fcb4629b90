/*
 * Runs the print menu, the print-form settings dialog and the report script functions against a
 * live server process, with callbacks in place of modal windows. ServerSuite starts one server per
 * suite; for each test it connects an administrator client and builds a manager whose ShowPreview
 * lays the report out and counts it. Changes made through the dialogs are checked in the dialog's
 * list, in the cached templates data set and in the row read back by a direct query. Tests of a
 * suite share the server's rows, so what one leaves behind is there for the next.
 */
#include "framework/PrintReports.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/fmManager.h"
#include "framework/fmPrintReports.h"
#include "framework/report/ReportRenderer.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerFixture.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

ZX_SUITE_LABELS(PrintReports, "e2e");
ZX_SUITE_LABELS(PrintReportTemplates, "e2e");
ZX_SUITE_LABELS(ReportQuery, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

void connectAs(TJClient& c, const ServerProcess& p, const QString& login, const QString& password)
{
    PrepareClient(c, p.portText(), login, password);
    c.setExecFormDelay(0);
    c.setChangeScreenCursor(false);
    c.connect(30);
}

// Blocks for up to 60 seconds. The exit code is not looked at: a tool that cannot start or times
// out gives an empty string, and callers notice by the absent text or output file.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A sale document as a card binds it: the report data set "table".
struct SaleHeader {
    // Tests hand the address of this data set to setPrintReportTable, so they keep the SaleHeader
    // alive until the print or design that reads it is over.
    TDataSet ds;
    SaleHeader(const QString& docNo, double amount)
    {
        // Fields are declared before open(), and the values are set between append() and post().
        // The result is one record, which stays current for the report.
        ds.addField(QStringLiteral("id"), TFieldType::Integer);
        ds.addField(QStringLiteral("docNo"), TFieldType::String, 20);
        ds.addField(QStringLiteral("docDate"), TFieldType::DateTime);
        ds.addField(QStringLiteral("amount"), TFieldType::Float);
        ds.open();
        ds.append();
        ds.fieldByName(QStringLiteral("id"))->setAsInteger(7);
        ds.fieldByName(QStringLiteral("docNo"))->setAsString(docNo);
        ds.fieldByName(QStringLiteral("docDate"))->setAsDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        ds.fieldByName(QStringLiteral("amount"))->setAsFloat(amount);
        ds.post();
    }
};

// The server assigns the ids of stored forms, so tests look them up by name. The name goes into
// the SQL text as it is, so it must not contain an apostrophe.
int idOf(TJClient& c, const QString& name)
{
    return TSystemRequests(c)
        .selectValue(QStringLiteral("select id from tbPrintReport where name = '%1'").arg(name))
        .toInt();
}

// The menu's captions, "-" for a separator.
QStringList captions(const QMenu* menu)
{
    // Separators have no caption of their own; writing them as "-" lets one list comparison cover
    // the items, their order and the dividing line.
    QStringList list;
    for (const QAction* a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// One zx-server with the demo print forms for a suite; its tests change rows
// in order, so each suite has its own.
class ServerSuite : public ::testing::Test {
protected:
    // Runs once before the suite's first test. A failed ASSERT leaves just this function, so SetUp
    // checks the server again for each test.
    static void SetUpTestSuite()
    {
        server = new ServerProcess();
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        // The static belongs to the base class, so the three suites below share this one variable.
        // It is cleared here and set again when the next suite starts its own server.
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(server->isRunning());
        connectAs(admin, *server, QStringLiteral("Admin"), QString());
        // The path lies in this test's temporary folder, so what the manager stores there does not
        // carry over to another test.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        print().JClient = &admin;
        // Takes the place of the preview window. Layout still runs, so its errors reach the test,
        // and the pages and the count are kept for checking.
        print().ShowPreview = [this](TReport& report) {
            ++previews;
            prepared = report.prepare();
        };
    }
    void TearDown() override { manager.reset(); }

    TPrintReports& print() { return manager->printReports(); }

    static ServerProcess* server;
    // Declared before promptScope, whose initialiser takes its address. Members are destroyed in
    // reverse order, so the scope also ends while the prompt still exists.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
    QTemporaryDir dir;
    TJClient admin;
    // Declared after admin, dir and the prompt, so these outlive the manager even if TearDown has
    // not reset it.
    std::unique_ptr<TfmManager> manager;
    int previews = 0;
    TPreparedReport prepared;
};

ServerProcess* ServerSuite::server = nullptr;

class PrintReports : public ServerSuite {};
class PrintReportTemplates : public ServerSuite {};
class ReportQuery : public ServerSuite {};

} // namespace

// ---- The print menu -------------------------------------------------------

TEST_F(PrintReports, MenuListsVisibleBuiltInsThenTheInterfacesStoredFormsThenSettings)
{
    TReport a, b, c;
    a.name = QStringLiteral("Накладная");
    b.name = QStringLiteral("Акт");
    c.name = QStringLiteral("Ярлык");
    // Built-in forms are known by their position written as zero or a negative number: a is 0, b
    // is -1 and c is -2. The mark ";-1;" therefore hides b. Stored forms have positive ids, so
    // both kinds fit in one list of marks.
    print().setHiddenReports(QStringLiteral("fiDocSaleCard"), QStringLiteral(";-1;"));
    QWidget button;
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), nullptr, {&a, &b, &c}, nullptr);
    EXPECT_EQ(captions(print().menu()), (QStringList{QStringLiteral("Накладная"), QStringLiteral("Ярлык"),
                                                     QStringLiteral("Счёт"), QStringLiteral("-"),
                                                     QStringLiteral("Настройка...")}));
    const auto actions = print().menu()->actions();
    // The data of an action is the id of its form. The third built-in keeps -2 although the second
    // is hidden, so hiding a form does not renumber the others.
    EXPECT_EQ(actions[0]->data().toInt(), 0);
    EXPECT_EQ(actions[1]->data().toInt(), -2);
    EXPECT_EQ(actions[2]->data().toInt(), idOf(admin, QStringLiteral("Счёт")));
    EXPECT_EQ(previews, 0);
    print().menu()->hide();

    // The interface name compares without case; hidden stored forms stay out.
    print().setHiddenReports(QStringLiteral("FIDOCSALECARD"), QStringLiteral(";0;-1;-2;"));
    print().showPrintReports(&button, true, QStringLiteral("FIDOCSALECARD"), nullptr, {&a, &b, &c}, nullptr);
    EXPECT_EQ(captions(print().menu()),
              (QStringList{QStringLiteral("Счёт"), QStringLiteral("-"), QStringLiteral("Настройка...")}));
    print().menu()->hide();

    // Nothing to print: only the settings item, with no separator, even on a left click.
    print().showPrintReports(&button, false, QStringLiteral("fiNothing"), nullptr, {}, nullptr);
    EXPECT_EQ(captions(print().menu()), QStringList{QStringLiteral("Настройка...")});
    EXPECT_EQ(previews, 0);
    print().menu()->hide();
}

TEST_F(PrintReports, ALoneItemPrintsOnLeftClickAfterTheFormBindsItsData)
{
    SaleHeader sale(QStringLiteral("П-15"), 1234.567);
    QWidget form;
    int calls = 0;
    TBeforePrintProc beforePrint = [&](QWidget* f, TReport& report, bool design, bool& done) {
        ++calls;
        EXPECT_EQ(f, &form);
        EXPECT_FALSE(design);
        EXPECT_FALSE(done);
        // The variables were cleared but for WAYBILL_PACKET.
        EXPECT_TRUE(report.variableIsExpression(QStringLiteral("WAYBILL_PACKET")));
        // Binding has to happen in this callback: the variables are cleared before it is called,
        // so values set earlier would be lost.
        print().setPrintReportTable(&sale.ds, 0, 0);
        report.setVariable(QStringLiteral("ID"), 7);
    };
    QWidget button;
    // False stands for a left click. No built-ins are passed and the server has one form for this
    // interface, so it prints at once without a menu. A second stored form for fiDocSaleCard in
    // this suite would break that; the test below that inserts a row uses fiDocSale.
    print().showPrintReports(&button, false, QStringLiteral("fiDocSaleCard"), &form, {}, beforePrint);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(previews, 1);
    ASSERT_EQ(prepared.pages.size(), 1u);

    // Rendered to PDF: the texts and the amount in words are on the page.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("invoice.pdf"));
    ExportReportToPdf(prepared, pdf);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Счёт № П-15 от 01.03.2024"))) << text.toStdString();
    // The amount 1234.567 is rounded to kopecks, so .567 becomes 57, and the rouble and kopeck
    // endings follow the numbers.
    EXPECT_TRUE(text.contains(QStringLiteral("Одна тысяча двести тридцать четыре рубля 57 копеек")))
        << text.toStdString();
    // And the page as a picture: ink in the title's band, white below the data band.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                                         out.filePath(QStringLiteral("page"))});
    const QStringList pngs = QDir(out.path()).entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(pngs.size(), 1);
    QImage page(out.filePath(pngs.first()));
    ASSERT_FALSE(page.isNull());
    // Set ZX_KEEP_REPORT_PAGE to a file path to keep the picture for viewing; the checks do not
    // depend on it.
    if (!qEnvironmentVariableIsEmpty("ZX_KEEP_REPORT_PAGE"))
        page.save(qEnvironmentVariable("ZX_KEEP_REPORT_PAGE"));
    // The scale comes from the picture's own width, taking the page as 210 mm wide. At 50 dpi it
    // is about 1.97 pixels per mm.
    const double mm = page.width() / 210.0;
    // The bottom row is excluded, so the strips 10 to 24 and 24 to 40 mm do not count the same row
    // twice.
    auto ink = [&](double topMm, double bottomMm) {
        int n = 0;
        for (int y = int(topMm * mm); y < int(bottomMm * mm); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(ink(10, 24), 100);  // title
    EXPECT_GT(ink(24, 40), 100);  // amount and its words
    EXPECT_EQ(ink(45, 280), 0);

    // Refused by the form: nothing is shown.
    beforePrint = [&](QWidget*, TReport&, bool, bool& done) { done = true; };
    print().showPrintReports(&button, false, QStringLiteral("fiDocSaleCard"), &form, {}, beforePrint);
    EXPECT_EQ(previews, 1);
}

TEST_F(PrintReports, MissingPrintFormsAreReportedByIdAndDroppedFromTheCache)
{
    print().ensureTemplates();
    try {
        print().getPrintReport(987654);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Report not found (id = 987654)."));
    }
    // A built-in position the form does not have.
    try {
        // Position n has the id -n, so -3 asks for a fourth built-in, and no built-in was passed
        // in this test.
        print().getPrintReport(-3);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Report not found (id = -3)."));
    }
    // A row whose body is empty on the server: removed from the cached list.
    const qint64 id = TSystemRequests(admin).insertRec(
        QStringLiteral("tbPrintReport"), QStringLiteral("id;name;parent_form;sys_user_id"),
        {TJValue(QStringLiteral("Пустая")), TJValue(QStringLiteral("fiDocSale")), TJValue(admin.getUserID())});
    // The row was inserted past the cache. Closing the data set makes ensureTemplates load it
    // again, now with the new row.
    print().templates().close();
    print().ensureTemplates();
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    try {
        print().getPrintReport(int(id));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Report not found (id = %1).").arg(id));
    }
    EXPECT_FALSE(print().templates().locate(QStringLiteral("id"), TJValue(id)));

    // A broken body gives the reader's error, not a crash.
    TSystemRequests(admin).execSQL(
        QStringLiteral("update tbPrintReport set report_body = '<report><page name=''P'' width=''wide''/></report>' "
                       "where id = %1")
            .arg(id));
    // The failed lookup above dropped the row from the cache, so it must be loaded again to be
    // found. ensureTemplates is not called here, which leaves the loading to getPrintReport.
    print().templates().close();
    try {
        print().getPrintReport(int(id));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Шаблон печатной формы повреждён: недопустимое значение "
                                                          "width=\"wide\"")))
            << e.message().toStdString();
    }
}

TEST_F(PrintReports, ScriptFunctionsSpellAmountsAndTranslate)
{
    (void)print(); // registers the functions
    TReport report;
    report.setVariable(QStringLiteral("N"), 2001);
    EXPECT_EQ(report.evaluate(QStringLiteral("intInWordsRu(<N>)")).toString(), QStringLiteral("Две тысячи один"));
    EXPECT_EQ(report.evaluate(QStringLiteral("INTINWORDSRU(112)")).toString(), QStringLiteral("Сто двенадцать"));
    EXPECT_EQ(report.evaluate(QStringLiteral("moneyInWordsRu(3000000.02)")).toString(),
              QStringLiteral("Три миллиона рублей 02 копейки"));
    // The argument is a string with a decimal comma and is converted before it is spelled. One
    // rouble and one kopeck also test the singular endings.
    EXPECT_EQ(report.evaluate(QStringLiteral("MoneyInWordsRu('1,01')")).toString(),
              QStringLiteral("Один рубль 01 копейка"));
    EXPECT_EQ(report.evaluate(QStringLiteral("_1('Документ %', 5)")).toString(), QStringLiteral("Документ 5"));
    // 10000000000 is above the 32-bit maximum of 2147483647. Like the text in the next check, it
    // must raise an Error and not give words for some other number.
    EXPECT_THROW(report.evaluate(QStringLiteral("intInWordsRu(10000000000)")), Error);
    EXPECT_THROW(report.evaluate(QStringLiteral("INTINWORDSRU('abc')")), Error);
    // Translation names match exactly.
    EXPECT_THROW(report.evaluate(QStringLiteral("_1A('x', 1)")), Error);
    // The lookup ignores case, while the declaration found keeps the spelling it was registered
    // with.
    const TReportFunction* f = TReportFunctions::find(QStringLiteral("moneyinwordsru"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->declaration, QStringLiteral("function moneyInWordsRu(const value : extended) : string;"));
    EXPECT_EQ(f->description, QStringLiteral("Function returns sum of money in words in Russian."));
}

// ---- Print-form settings --------------------------------------------------

namespace {

// Reads the row directly from the server. Tests pass admin here, so the answer does not depend on
// the dialog's list or on the cached templates.
QString bodyOf(TJClient& c, int id)
{
    return TSystemRequests(c).selectValue(QStringLiteral("select report_body from tbPrintReport where id = %1").arg(id)).toString();
}

QString nameOf(TJClient& c, int id)
{
    return TSystemRequests(c).selectValue(QStringLiteral("select name from tbPrintReport where id = %1").arg(id)).toString();
}

// Moves the list to the record it finds. Editing, renaming and deleting act on the current record,
// so call this before them and check the result.
bool locateName(TDataSet& list, const QString& name)
{
    return list.locate(QStringLiteral("name"), TJValue(name));
}

// Turns an expected Error into its message for comparison. An empty string means that nothing was
// thrown; exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST_F(PrintReportTemplates, ListShowsBuiltInsThenStoredFormsAndStoresHiddenMarksOnClose)
{
    TReport a;
    a.name = QStringLiteral("Накладная");
    print().setHiddenReports(QStringLiteral("fiDocSaleCard"), QStringLiteral(";0;"));
    TfmPrintReports dialog(print(), {&a}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    TDataSet& list = dialog.list();
    // One built-in and the server's one form for this interface. Other tests of this suite that
    // add a form either delete it or use another interface, so the count holds for them all.
    ASSERT_EQ(list.recordCount(), 2);
    list.first();
    EXPECT_EQ(list.fieldByName(QStringLiteral("id"))->asInteger(), 0);
    EXPECT_EQ(list.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Накладная"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("hidden"))->asInteger(), 1);
    list.next();
    EXPECT_EQ(list.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("sys_user"))->asString(), QStringLiteral("Администратор"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("hidden"))->asInteger(), 0);

    // Read while the list still stands on the stored form, because first() below moves to the
    // built-in.
    const int id = list.fieldByName(QStringLiteral("id"))->asInteger();
    list.edit();
    list.fieldByName(QStringLiteral("hidden"))->setAsInteger(1);
    list.post();
    list.first();
    list.edit();
    list.fieldByName(QStringLiteral("hidden"))->setAsInteger(0);
    list.post();
    // The marks have been changed in the list's records; closeAndStore() writes them to the print
    // settings. The built-in's 0 goes and the stored form's id comes in, between semicolons.
    dialog.closeAndStore();
    EXPECT_EQ(print().hiddenReports(QStringLiteral("fiDocSaleCard")), QStringLiteral(";%1;").arg(id));

    TfmPrintReports again(print(), {&a}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    again.list().last();
    EXPECT_EQ(again.list().fieldByName(QStringLiteral("hidden"))->asInteger(), 1);
    again.list().edit();
    again.list().fieldByName(QStringLiteral("hidden"))->setAsInteger(0);
    again.list().post();
    again.closeAndStore();
    // With no marks left the stored value is one semicolon and not an empty string.
    EXPECT_EQ(print().hiddenReports(QStringLiteral("fiDocSaleCard")), QStringLiteral(";"));
}

TEST_F(PrintReportTemplates, OnlyTheAuthorOrAdminChangesAStoredFormAndNobodyABuiltIn)
{
    TJClient ivanov;
    connectAs(ivanov, *server, QStringLiteral("ivanov"), QStringLiteral("123"));
    // From here the print object works with the rights of an ordinary user. The admin client stays
    // connected on its own and is used to read the rows back.
    print().JClient = &ivanov;
    TReport builtIn;
    builtIn.name = QStringLiteral("Встроенная");
    TfmPrintReports dialog(print(), {&builtIn}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    int designs = 0;
    // Takes the place of the designer window; returning false means nothing was changed. The
    // counter shows that a refusal comes before the designer would open.
    dialog.Design = [&](TReport&) {
        ++designs;
        return false;
    };
    TDataSet& list = dialog.list();

    // Built-ins come before stored forms in the list, so the first record is the built-in one.
    list.first();
    EXPECT_EQ(errorOf([&] { dialog.editReport(); }), QStringLiteral("Нельзя редактировать встроенную печатную форму."));
    EXPECT_EQ(errorOf([&] { dialog.renameReport(); }), QStringLiteral("Нельзя переименовать встроенную печатную форму."));
    EXPECT_EQ(errorOf([&] { dialog.deleteReport(); }), QStringLiteral("Нельзя удалить встроенную печатную форму."));

    ASSERT_TRUE(locateName(list, QStringLiteral("Счёт"))); // Admin's
    const int adminsId = list.fieldByName(QStringLiteral("id"))->asInteger();
    // Kept so that the comparison after the three refusals shows that the stored body was not
    // touched.
    const QString before = bodyOf(admin, adminsId);
    EXPECT_EQ(errorOf([&] { dialog.editReport(); }),
              QStringLiteral("Редактировать печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(errorOf([&] { dialog.renameReport(); }),
              QStringLiteral("Переименовать печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(errorOf([&] { dialog.deleteReport(); }),
              QStringLiteral("Удалить печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(designs, 0);
    // The rights are checked before the user is asked to confirm, so a refused deletion puts no
    // question.
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(bodyOf(admin, adminsId), before);
    EXPECT_EQ(nameOf(admin, adminsId), QStringLiteral("Счёт"));

    // Hiding is anyone's.
    list.edit();
    list.fieldByName(QStringLiteral("hidden"))->setAsInteger(1);
    list.post();
    dialog.closeAndStore();
    EXPECT_EQ(print().hiddenReports(QStringLiteral("fiDocSaleCard")), QStringLiteral(";%1;").arg(adminsId));
}

TEST_F(PrintReportTemplates, CreateDesignRenameAndDeleteReachTheServerAndTheMenuCache)
{
    TJClient ivanov;
    connectAs(ivanov, *server, QStringLiteral("ivanov"), QStringLiteral("123"));
    print().JClient = &ivanov;
    // Loads the cache before the new form exists, so the later lookups show that creating,
    // renaming and deleting are carried into it.
    print().ensureTemplates();
    TfmPrintReports dialog(print(), {}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    TDataSet& list = dialog.list();
    bool beforePrintInDesign = false;

    // A copy of Admin's "Счёт" under a new name; the designer opens on it at
    // once and its change is stored without a question.
    QString designed;
    // The body is recorded before it is changed, so the test can see what the designer was opened
    // on. Returning true reports a change to be stored.
    dialog.Design = [&](TReport& report) {
        designed = report.saveToText();
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Мой счёт [<table.\"docNo\">]");
        report.setTemplate(t);
        return true;
    };
    dialog.ExecCreate = [&](TfmPrintReportCreate& create) {
        // The first template choice is blank and stands for an empty form; the stored forms come
        // after it.
        EXPECT_EQ(create.edTemplate->itemText(0), QString());
        // A name of spaces counts as empty, so create() trims before it checks. The accepted name
        // is put back into the field without its outer spaces.
        create.edName->setText(QStringLiteral("   "));
        EXPECT_EQ(errorOf([&] { create.create(); }), QStringLiteral("Укажите наименование печатной формы."));
        create.edName->setText(QStringLiteral("  Мой счёт  "));
        create.edTemplate->setCurrentIndex(create.edTemplate->findText(QStringLiteral("Счёт")));
        create.create();
        EXPECT_EQ(create.edName->text(), QStringLiteral("Мой счёт"));
        return true;
    };
    dialog.createReport();
    EXPECT_TRUE(prompt.questions().isEmpty());
    ASSERT_TRUE(locateName(list, QStringLiteral("Мой счёт")));
    const int id = list.fieldByName(QStringLiteral("id"))->asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(list.fieldByName(QStringLiteral("sys_user_id"))->asInteger(), ivanov.getUserID());
    EXPECT_TRUE(designed.contains(QStringLiteral("Счёт № ["))) << "the copy of the template was designed";
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("Мой счёт [")));
    EXPECT_EQ(TSystemRequests(admin).selectValue(QStringLiteral("select parent_form from tbPrintReport where id = %1").arg(id)).toString(),
              QStringLiteral("fiDocSaleCard"));
    // The cached copy must hold the designed body and the author's name, not just the new id.
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_TRUE(print().templates().fieldByName(QStringLiteral("report_body"))->asString().contains(QStringLiteral("Мой счёт [")));
    EXPECT_EQ(print().templates().fieldByName(QStringLiteral("sys_user"))->asString(), ivanov.getUserName());


    // Editing: the before-print routine binds in design mode; no change writes nothing.
    SaleHeader sale(QStringLiteral("П-1"), 10);
    QWidget form;
    TfmPrintReports editing(print(), {}, &form, QStringLiteral("fiDocSaleCard"),
                            [&](QWidget* f, TReport& report, bool design, bool&) {
                                EXPECT_EQ(f, &form);
                                // Both the argument and the report's own flag must say that this
                                // is design mode; either one alone leaves the variable false.
                                beforePrintInDesign = design && report.designMode;
                                print().setPrintReportTable(&sale.ds, 0, 0);
                            });
    TDataSet& list2 = editing.list();
    ASSERT_TRUE(locateName(list2, QStringLiteral("Мой счёт")));
    QString shownTitle;
    editing.Design = [&](TReport& report) {
        // Preparing inside the callback shows that the data is already bound when the designer
        // opens: the docNo placeholder in the text becomes П-1.
        shownTitle = report.prepare().pages.at(0).items.at(0).text;
        return false;
    };
    editing.editReport();
    EXPECT_TRUE(beforePrintInDesign);
    EXPECT_EQ(shownTitle, QStringLiteral("Мой счёт П-1"));
    EXPECT_TRUE(prompt.questions().isEmpty());

    // A change asks first; No keeps the server's body.
    editing.Design = [&](TReport& report) {
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Изменённый");
        report.setTemplate(t);
        return true;
    };
    // Answers are given before the call that will ask for them.
    prompt.answer(idNo);
    editing.editReport();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения печатной формы \"Мой счёт\"?"));
    EXPECT_FALSE(bodyOf(admin, id).contains(QStringLiteral("Изменённый")));
    // The same callback makes the same change again, so the answer is the one thing that decides
    // whether the body is stored.
    prompt.answer(idYes);
    editing.editReport();
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("Изменённый")));

    // Renaming keeps an apostrophe; the list and the menu cache follow.
    editing.ExecRename = [&](TfmPrintReportRename& rename) {
        EXPECT_EQ(rename.edName->text(), QStringLiteral("Мой счёт"));
        // An empty name is refused with the same message as in creation; the accepted one below
        // loses its outer spaces but keeps the inner apostrophes.
        rename.edName->setText(QStringLiteral(""));
        EXPECT_EQ(errorOf([&] { rename.rename(); }), QStringLiteral("Укажите наименование печатной формы."));
        rename.edName->setText(QStringLiteral(" Счёт 'для себя' "));
        rename.rename();
        return true;
    };
    editing.renameReport();
    EXPECT_EQ(nameOf(admin, id), QStringLiteral("Счёт 'для себя'"));
    // The list still stands on the renamed record, so its new name can be read without locating it
    // again.
    EXPECT_EQ(list2.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт 'для себя'"));
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(print().templates().fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт 'для себя'"));

    // The menu shows the new name, its print uses the new body.
    QWidget button;
    // True opens the menu without printing, so no form widget and no before-print routine are
    // needed.
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), nullptr, {}, nullptr);
    EXPECT_TRUE(captions(print().menu()).contains(QStringLiteral("Счёт 'для себя'")));
    print().menu()->hide();

    // Deleting asks; Cancel keeps it, OK removes it everywhere.
    ASSERT_TRUE(locateName(list2, QStringLiteral("Счёт 'для себя'")));
    prompt.clear();
    prompt.answer(idCancel);
    editing.deleteReport();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Печатная форма \"Счёт 'для себя'\" будет удалена."));
    EXPECT_EQ(nameOf(admin, id), QStringLiteral("Счёт 'для себя'"));
    // The cancelled deletion left the list on the same record, so the second call acts on the same
    // form.
    prompt.answer(idOk);
    editing.deleteReport();
    // count(*) returns a row even when nothing matches, so the deletion is confirmed by a plain 0.
    EXPECT_TRUE(TSystemRequests(admin).selectValue(QStringLiteral("select count(*) from tbPrintReport where id = %1").arg(id)).toInt() == 0);
    EXPECT_FALSE(locateName(list2, QStringLiteral("Счёт 'для себя'")));
    EXPECT_FALSE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
}

TEST_F(PrintReportTemplates, AdminChangesAnotherUsersFormAndANewEmptyFormHasOnePage)
{
    // Admin in any letter case.
    TJClient upper;
    // This client logs in with the name in capitals, so the check for an administrator must not
    // depend on its letter case.
    connectAs(upper, *server, QStringLiteral("ADMIN"), QString());
    print().JClient = &upper;
    TfmPrintReports dialog(print(), {}, nullptr, QStringLiteral("fiDocSale"), nullptr);
    ASSERT_TRUE(locateName(dialog.list(), QStringLiteral("Реестр продаж"))); // ivanov's
    const int id = dialog.list().fieldByName(QStringLiteral("id"))->asInteger();
    dialog.Design = [&](TReport& report) {
        TReportTemplate t = report.reportTemplate();
        // Relies on the demo form having at least one band with a text in its first page.
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Реестр (правка администратора)");
        report.setTemplate(t);
        return true;
    };
    prompt.answer(idYes);
    dialog.editReport();
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("правка администратора")));

    // From the empty template: one page "Page1" with margins of 10.
    TReportTemplate created;
    // Returning false means that the designer changed nothing. The new form is stored all the
    // same, as the lookup by name below shows.
    dialog.Design = [&](TReport& report) {
        created = report.reportTemplate();
        return false;
    };
    dialog.ExecCreate = [&](TfmPrintReportCreate& create) {
        // The template choice is left on its blank first item, so the form starts from the empty
        // template.
        create.edName->setText(QStringLiteral("Пустая форма"));
        create.create();
        return true;
    };
    dialog.createReport();
    ASSERT_EQ(created.pages.size(), 1u);
    EXPECT_EQ(created.pages[0].name, QStringLiteral("Page1"));
    EXPECT_EQ(created.pages[0].leftMargin, 10);
    EXPECT_EQ(created.pages[0].topMargin, 10);
    EXPECT_EQ(created.pages[0].rightMargin, 10);
    EXPECT_EQ(created.pages[0].bottomMargin, 10);
    EXPECT_TRUE(created.pages[0].bands.empty());
    ASSERT_TRUE(locateName(dialog.list(), QStringLiteral("Пустая форма")));
    const int newId = dialog.list().fieldByName(QStringLiteral("id"))->asInteger();
    // The stored text is parsed again and compared with the template the designer was given, so
    // writing, storing and reading must all keep the empty page.
    EXPECT_EQ(ReadReportTemplate(bodyOf(admin, newId)), created);
}
