/*
 * Runs report printing from end to end: the print menu, the dialog that creates, edits, renames
 * and deletes stored forms, the SQL queries inside reports, and the text of an exported PDF.
 * Stored forms live in the server table tbPrintReport and are mirrored in the cached list
 * templates(), so a test changes a form through a dialog and then compares server, list and cache.
 * Dialog steps that need a user are replaced by callbacks such as Design and ExecCreate, and
 * questions go to a scripted prompt. The PDF checks need the tools pdftotext and pdftoppm on the
 * path.
 */
#include "framework/dialogs/PrintReports.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/dialogs/fmPrintReports.h"
#include "framework/report/ReportRenderer.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The three suites that talk to a server carry this label; the ReportPdf test at the end works on
// a local data set and has none.
ZX_SUITE_LABELS(PrintReports, "e2e");
ZX_SUITE_LABELS(PrintReportTemplates, "e2e");
ZX_SUITE_LABELS(ReportQuery, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A tool that does not start or does not end within 60 seconds gives an empty string, so the
// failure shows up in the caller's check of the text.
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
    TDataSet ds;
    // Leaves one posted row as the current record. Id 7 and the date 1 March 2024 are fixed
    // because the expected texts name them; number and amount vary by test. Reports are given a
    // pointer to ds, so the object has to outlive the printing.
    SaleHeader(const QString& docNo, double amount)
    {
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

// Forms are looked up by name so that no test relies on a number the server gave. The name goes
// into the SQL as it stands and must not contain an apostrophe.
int idOf(TJClient& c, const QString& name)
{
    return TSystemRequests(c)
        .selectValue(QStringLiteral("select id from tbPrintReport where name = '%1'").arg(name))
        .toInt();
}

// The menu's captions, "-" for a separator.
QStringList captions(const QMenu* menu)
{
    QStringList list;
    for (const QAction* a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// One zx-server with the demo print forms for a suite; its tests change rows
// in order, so each suite has its own.
class ReportSuite : public ServerSuite {
protected:
    void SetUp() override
    {
        // Without a login nothing below can work, so the assertion ends SetUp here and the manager
        // stays null.
        ASSERT_TRUE(logIn(admin));
        // The settings path lies in the test's own temporary directory, so tests do not share that
        // file with each other or with an installed program.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        print().JClient = &admin;
        // Replaces the preview window: the report is prepared at once and kept in prepared, and
        // previews tells how many times printing got that far. A test that expects no printing
        // checks that the count has not moved.
        print().ShowPreview = [this](TReport& report) {
            ++previews;
            prepared = report.prepare();
        };
    }
    // Drops the manager while the connection, the prompt and the temporary directory it was
    // working with still exist.
    void TearDown() override { manager.reset(); }

    // The object belongs to the manager, so the reference is good only between SetUp and TearDown.
    TPrintReports& print() { return TPrintReports::of(*manager); }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
    QTemporaryDir dir;
    TJClient admin;
    std::unique_ptr<TfmManager> manager;
    int previews = 0;
    TPreparedReport prepared;
};

// GoogleTest takes the suite name from the fixture class, so these empty classes are what splits
// the tests into three suites that can be labelled and served apart.
class PrintReports : public ReportSuite {};
class PrintReportTemplates : public ReportSuite {};
class ReportQuery : public ReportSuite {};

} // namespace

// ---- The print menu -------------------------------------------------------

TEST_F(PrintReports, ABuiltInOfAFormThatClosedWhileTheMenuWasOpenIsNotFound)
{
    // Form and report are on the heap so that both can be destroyed while the tag of their menu
    // item is still in hand.
    auto form = std::make_unique<QWidget>();
    auto report = std::make_unique<TReport>();
    report->name = QStringLiteral("Накладная");
    QWidget button;
    // The second argument true asks for the menu in any case; with false a single printable item
    // would be printed at once instead.
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), form.get(), {report.get()}, nullptr);
    ASSERT_EQ(print().menu()->actions().first()->text(), QStringLiteral("Накладная"));
    const int tag = print().menu()->actions().first()->data().toInt();
    print().menu()->hide();

    // The tag now stands for a report that no longer exists. printReportClick has to notice that
    // the form is gone and throw, since following the old pointer would read freed memory.
    form.reset();
    report.reset();
    EXPECT_THROW(print().printReportClick(tag), Error);
    EXPECT_EQ(previews, 0);
    // The menu shown for the next form prints that form's own.
    QWidget next;
    TReport label;
    label.name = QStringLiteral("Ярлык");
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), &next, {&label}, nullptr);
    print().menu()->hide();
    // The same tag 0 now means the first report of the new form, because each showing of the menu
    // numbers its built-ins afresh.
    print().printReportClick(0);
    EXPECT_EQ(previews, 1);
}

TEST_F(PrintReports, MenuListsVisibleBuiltInsThenTheInterfacesStoredFormsThenSettings)
{
    TReport a, b, c;
    a.name = QStringLiteral("Накладная");
    b.name = QStringLiteral("Акт");
    c.name = QStringLiteral("Ярлык");
    // Built-in forms are numbered downwards from 0 and stored forms by their positive ids, so the
    // two never collide: a is 0, b is -1 and c is -2. The list ";-1;" therefore hides b, and the
    // menu goes from 0 straight to -2, as the tags checked below show.
    print().setHiddenReports(QStringLiteral("fiDocSaleCard"), QStringLiteral(";-1;"));
    QWidget button;
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), nullptr, {&a, &b, &c}, nullptr);
    EXPECT_EQ(captions(print().menu()), (QStringList{QStringLiteral("Накладная"), QStringLiteral("Ярлык"),
                                                     QStringLiteral("Счёт"), QStringLiteral("-"),
                                                     QStringLiteral("Настройка...")}));
    const auto actions = print().menu()->actions();
    EXPECT_EQ(actions[0]->data().toInt(), 0);
    EXPECT_EQ(actions[1]->data().toInt(), -2);
    EXPECT_EQ(actions[2]->data().toInt(), idOf(admin, QStringLiteral("Счёт")));
    EXPECT_EQ(previews, 0);
    print().menu()->hide();

    // The interface name compares without case; hidden stored forms stay out.
    print().setHiddenReports(QStringLiteral("FIDOCSALECARD"), QStringLiteral(";0;-1;-2;"));
    print().showPrintReports(&button, true, QStringLiteral("FIDOCSALECARD"), nullptr, {&a, &b, &c}, nullptr);
    // All three built-ins are hidden under a name in other letter case, which leaves the stored
    // form, a separator and the settings item.
    EXPECT_EQ(captions(print().menu()),
              (QStringList{QStringLiteral("Счёт"), QStringLiteral("-"), QStringLiteral("Настройка...")}));
    print().menu()->hide();

    // Nothing to print: only the settings item, with no separator, even on a left click.
    print().showPrintReports(&button, false, QStringLiteral("fiNothing"), nullptr, {}, nullptr);
    EXPECT_EQ(captions(print().menu()), QStringList{QStringLiteral("Настройка...")});
    EXPECT_EQ(previews, 0);
    print().menu()->hide();
}

// With no built-ins this interface has one stored form, and the settings item does not count, so a
// left click prints without showing a menu. The order matters: the report's variables are cleared,
// the form's routine binds its data, and then the preview is made.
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
        // Binding happens inside the routine, which runs before the report is prepared; the
        // pointer has to stay good until the preview is finished.
        print().setPrintReportTable(&sale.ds, 0, 0);
        report.setVariable(QStringLiteral("ID"), 7);
    };
    QWidget button;
    print().showPrintReports(&button, false, QStringLiteral("fiDocSaleCard"), &form, {}, beforePrint);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(previews, 1);
    ASSERT_EQ(prepared.pages.size(), 1u);

    // Rendered to PDF: the texts and the amount in words are on the page.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("invoice.pdf"));
    // The pages were prepared during the preview above, so the export draws finished items and
    // does not ask the form for data again.
    ExportReportToPdf(prepared, pdf);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Счёт № П-15 от 01.03.2024"))) << text.toStdString();
    // The amount 1234.567 is rounded to 1234.57 before it is spelled, which gives 57 kopecks; the
    // kopecks stay in digits.
    EXPECT_TRUE(text.contains(QStringLiteral("Одна тысяча двести тридцать четыре рубля 57 копеек")))
        << text.toStdString();
    // And the page as a picture: ink in the title's band, white below the data band.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf,
                                         out.filePath(QStringLiteral("page"))});
    // pdftoppm adds a page number to the name it is given, so the picture is found by pattern. A
    // single match also confirms that the PDF has one page.
    const QStringList pngs = QDir(out.path()).entryList({QStringLiteral("page*.png")});
    ASSERT_EQ(pngs.size(), 1);
    QImage page(out.filePath(pngs.first()));
    ASSERT_FALSE(page.isNull());
    // Setting this variable to a file path keeps the picture for a look by eye, as the temporary
    // directory goes away with the test.
    if (!qEnvironmentVariableIsEmpty("ZX_KEEP_REPORT_PAGE"))
        page.save(qEnvironmentVariable("ZX_KEEP_REPORT_PAGE"));
    // An A4 page is 210 mm wide, so this is pixels per millimetre: at 50 dots per inch the picture
    // is about 413 pixels wide, which makes it about 1.97.
    const double mm = page.width() / 210.0;
    // Counts the pixels darker than middle grey in a strip over the whole page width. The strip
    // from 10 to 24 mm covers pixel rows 19 to 46, since both bounds are cut to whole pixels and
    // the lower one is left out.
    auto ink = [&](double topMm, double bottomMm) {
        int n = 0;
        for (int y = int(topMm * mm); y < int(bottomMm * mm); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // The limit of 100 is well above a stray dot, while the strip below has to be completely
    // white; together they show that the bands lie at their places and not merely that something
    // was drawn.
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
        // Negative numbers and 0 are positions among the built-ins of the last form shown. No form
        // was shown here, so -3 has nothing to point at and gives the same message as an unknown
        // id.
        print().getPrintReport(-3);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Report not found (id = -3)."));
    }
    // A row whose body is empty on the server: removed from the cached list.
    const qint64 id = TSystemRequests(admin).insertRec(
        QStringLiteral("tbPrintReport"), QStringLiteral("id;name;parent_form;sys_user_id"),
        {TJValue(QStringLiteral("Пустая")), TJValue(QStringLiteral("fiDocSale")), TJValue(admin.getUserID())});
    // The row was inserted past the cached list. Closing the list makes ensureTemplates read it
    // from the server again, and without that locate would not find the new id.
    print().templates().close();
    print().ensureTemplates();
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    try {
        print().getPrintReport(int(id));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Report not found (id = %1).").arg(id));
    }
    // The failed getPrintReport has taken the row out of the cached list itself; nothing was
    // reloaded in between.
    EXPECT_FALSE(print().templates().locate(QStringLiteral("id"), TJValue(id)));

    // A broken body gives the reader's error, not a crash.
    TSystemRequests(admin).execSQL(
        QStringLiteral("update tbPrintReport set report_body = '<report><page name=''P'' width=''wide''/></report>' "
                       "where id = %1")
            .arg(id));
    // No ensureTemplates this time: getPrintReport has to open the closed list itself. The row was
    // dropped from the cache above, so it can be found again only by such a reload.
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

TEST_F(PrintReports, TheMainConnectionServesTheMenuAndQueriesWithoutADatabase)
{
    // This client never logs in; the test compares pointers and sends nothing. The query gets the
    // connection although neither a database object nor a palette has been set up here.
    TJClient other;
    print().setMainConnection(&other);
    EXPECT_EQ(print().JClient, &other);
    TReport report;
    TReportQuery q(&report);
    EXPECT_EQ(q.dataSet().JClient.get(), &other);
}

TEST_F(PrintReports, ScriptFunctionsSpellAmountsAndTranslate)
{
    (void)print(); // registers the functions
    TReport report;
    // The expression reads the variable through angle brackets, so the script function gets its
    // value, 2001, and not a name.
    report.setVariable(QStringLiteral("N"), 2001);
    EXPECT_EQ(report.evaluate(QStringLiteral("intInWordsRu(<N>)")).toString(), QStringLiteral("Две тысячи один"));
    EXPECT_EQ(report.evaluate(QStringLiteral("INTINWORDSRU(112)")).toString(), QStringLiteral("Сто двенадцать"));
    // Rubles are spelled in words and kopecks keep two digits, and both nouns follow their number:
    // 3000000 takes рублей, 02 takes копейки, 1 takes рубль and 01 takes копейка.
    EXPECT_EQ(report.evaluate(QStringLiteral("moneyInWordsRu(3000000.02)")).toString(),
              QStringLiteral("Три миллиона рублей 02 копейки"));
    // A text argument is accepted when it reads as a number, here with a decimal comma; 'abc'
    // further down is refused.
    EXPECT_EQ(report.evaluate(QStringLiteral("MoneyInWordsRu('1,01')")).toString(),
              QStringLiteral("Один рубль 01 копейка"));
    EXPECT_EQ(report.evaluate(QStringLiteral("_1('Документ %', 5)")).toString(), QStringLiteral("Документ 5"));
    // Too large a number is refused with an Error instead of being cut to a smaller one and
    // spelled wrongly.
    EXPECT_THROW(report.evaluate(QStringLiteral("intInWordsRu(10000000000)")), Error);
    EXPECT_THROW(report.evaluate(QStringLiteral("INTINWORDSRU('abc')")), Error);
    // Translation names match exactly.
    EXPECT_THROW(report.evaluate(QStringLiteral("_1A('x', 1)")), Error);
    // The lookup ignores case, but the declaration found keeps the spelling it was registered
    // with.
    const TReportFunction* f = TReportFunctions::find(QStringLiteral("moneyinwordsru"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->declaration, QStringLiteral("function moneyInWordsRu(const value : extended) : string;"));
    EXPECT_EQ(f->description, QStringLiteral("Function returns sum of money in words in Russian."));
}

// ---- Print-form settings --------------------------------------------------

namespace {

// Asks the server directly, so it shows what was really stored, whatever the dialog's list and the
// menu cache hold. The tests read through admin even when another user made the change.
QString bodyOf(TJClient& c, int id)
{
    return TSystemRequests(c).selectValue(QStringLiteral("select report_body from tbPrintReport where id = %1").arg(id)).toString();
}

QString nameOf(TJClient& c, int id)
{
    return TSystemRequests(c).selectValue(QStringLiteral("select name from tbPrintReport where id = %1").arg(id)).toString();
}

// Moves the list's current record as well as answering. Editing, renaming and deleting in the
// dialog work on the current record, so this call also picks the form for the next step.
bool locateName(TDataSet& list, const QString& name)
{
    return list.locate(QStringLiteral("name"), TJValue(name));
}

// An empty string means that no Error came, so comparing with a message fails when the work was
// wrongly let through.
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
    // Marks built-in number 0 as hidden. The settings list still shows it with hidden set to 1,
    // unlike the menu, since this is where a user can bring it back.
    print().setHiddenReports(QStringLiteral("fiDocSaleCard"), QStringLiteral(";0;"));
    TfmPrintReports dialog(print(), {&a}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    TDataSet& list = dialog.list();
    ASSERT_EQ(list.recordCount(), 2);
    list.first();
    EXPECT_EQ(list.fieldByName(QStringLiteral("id"))->asInteger(), 0);
    EXPECT_EQ(list.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Накладная"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("hidden"))->asInteger(), 1);
    list.next();
    EXPECT_EQ(list.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("sys_user"))->asString(), QStringLiteral("Администратор"));
    EXPECT_EQ(list.fieldByName(QStringLiteral("hidden"))->asInteger(), 0);

    // Read while the list stands on the stored form, because first() below moves to the built-in
    // row.
    const int id = list.fieldByName(QStringLiteral("id"))->asInteger();
    list.edit();
    list.fieldByName(QStringLiteral("hidden"))->setAsInteger(1);
    list.post();
    list.first();
    list.edit();
    list.fieldByName(QStringLiteral("hidden"))->setAsInteger(0);
    list.post();
    // Marks are gathered and stored only now: built-in 0 was unhidden and the stored form hidden,
    // so ";0;" becomes the form's id between semicolons.
    dialog.closeAndStore();
    EXPECT_EQ(print().hiddenReports(QStringLiteral("fiDocSaleCard")), QStringLiteral(";%1;").arg(id));

    TfmPrintReports again(print(), {&a}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    again.list().last();
    EXPECT_EQ(again.list().fieldByName(QStringLiteral("hidden"))->asInteger(), 1);
    again.list().edit();
    again.list().fieldByName(QStringLiteral("hidden"))->setAsInteger(0);
    again.list().post();
    again.closeAndStore();
    // With nothing hidden the stored value is a single semicolon, not an empty string.
    EXPECT_EQ(print().hiddenReports(QStringLiteral("fiDocSaleCard")), QStringLiteral(";"));
}

// The rights are checked before anything else happens: no designer opens, no question is asked,
// and the server's body and name stay as they were. The messages differ by action and by whether
// the form is built in or someone else's.
TEST_F(PrintReportTemplates, OnlyTheAuthorOrAdminChangesAStoredFormAndNobodyABuiltIn)
{
    TJClient ivanov;
    ASSERT_TRUE(logIn(ivanov, QStringLiteral("ivanov"), QStringLiteral("123")));
    // The dialog takes the user from this connection, so from here on ivanov is the one whose
    // rights count; admin serves only to read the server.
    print().JClient = &ivanov;
    TReport builtIn;
    builtIn.name = QStringLiteral("Встроенная");
    TfmPrintReports dialog(print(), {&builtIn}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    int designs = 0;
    dialog.Design = [&](TReport&) {
        ++designs;
        return false;
    };
    TDataSet& list = dialog.list();

    list.first();
    EXPECT_EQ(errorOf([&] { dialog.editReport(); }), QStringLiteral("Нельзя редактировать встроенную печатную форму."));
    EXPECT_EQ(errorOf([&] { dialog.renameReport(); }), QStringLiteral("Нельзя переименовать встроенную печатную форму."));
    EXPECT_EQ(errorOf([&] { dialog.deleteReport(); }), QStringLiteral("Нельзя удалить встроенную печатную форму."));

    ASSERT_TRUE(locateName(list, QStringLiteral("Счёт"))); // Admin's
    const int adminsId = list.fieldByName(QStringLiteral("id"))->asInteger();
    // Remembered before the refused calls, so that a silent write would show in the comparison
    // after them.
    const QString before = bodyOf(admin, adminsId);
    EXPECT_EQ(errorOf([&] { dialog.editReport(); }),
              QStringLiteral("Редактировать печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(errorOf([&] { dialog.renameReport(); }),
              QStringLiteral("Переименовать печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(errorOf([&] { dialog.deleteReport(); }),
              QStringLiteral("Удалить печатную форму может лишь автор либо администратор."));
    EXPECT_EQ(designs, 0);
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
    ASSERT_TRUE(logIn(ivanov, QStringLiteral("ivanov"), QStringLiteral("123")));
    print().JClient = &ivanov;
    // The cache is loaded before the form exists. When the new form is found in it later, the
    // dialog must have put it there, as the test never reloads the list.
    print().ensureTemplates();
    TfmPrintReports dialog(print(), {}, nullptr, QStringLiteral("fiDocSaleCard"), nullptr);
    TDataSet& list = dialog.list();
    bool beforePrintInDesign = false;

    // A copy of Admin's "Счёт" under a new name; the designer opens on it at
    // once and its change is stored without a question.
    QString designed;
    // Plays the designer: changes the first text of the first band and returns true for a changed
    // report. It needs a template with at least one page, band and object, which the copied form
    // has.
    dialog.Design = [&](TReport& report) {
        designed = report.saveToText();
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Мой счёт [<table.\"docNo\">]");
        report.setTemplate(t);
        return true;
    };
    // Plays the user in the creation window. Entry 0 of the template box is the empty one. A blank
    // name is refused and the window can go on being used; a good name is trimmed and written back
    // into the box by create().
    dialog.ExecCreate = [&](TfmPrintReportCreate& create) {
        EXPECT_EQ(create.edTemplate->itemText(0), QString());
        create.edName->setText(QStringLiteral("   "));
        EXPECT_EQ(errorOf([&] { create.create(); }), QStringLiteral("Укажите наименование печатной формы."));
        create.edName->setText(QStringLiteral("  Мой счёт  "));
        create.edTemplate->setCurrentIndex(create.edTemplate->findText(QStringLiteral("Счёт")));
        create.create();
        EXPECT_EQ(create.edName->text(), QStringLiteral("Мой счёт"));
        return true;
    };
    dialog.createReport();
    // A form just created is saved after its first design without asking, unlike later edits,
    // which need a yes.
    EXPECT_TRUE(prompt.questions().isEmpty());
    ASSERT_TRUE(locateName(list, QStringLiteral("Мой счёт")));
    const int id = list.fieldByName(QStringLiteral("id"))->asInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(list.fieldByName(QStringLiteral("sys_user_id"))->asInteger(), ivanov.getUserID());
    EXPECT_TRUE(designed.contains(QStringLiteral("Счёт № ["))) << "the copy of the template was designed";
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("Мой счёт [")));
    // The form is stored under the interface the dialog was opened for, which is what makes it
    // appear in that interface's menu.
    EXPECT_EQ(TSystemRequests(admin).selectValue(QStringLiteral("select parent_form from tbPrintReport where id = %1").arg(id)).toString(),
              QStringLiteral("fiDocSaleCard"));
    // The cached row has to carry the designed body and the author's name, not only the id,
    // because printing from the menu takes the body from here.
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_TRUE(print().templates().fieldByName(QStringLiteral("report_body"))->asString().contains(QStringLiteral("Мой счёт [")));
    EXPECT_EQ(print().templates().fieldByName(QStringLiteral("sys_user"))->asString(), ivanov.getUserName());


    // Editing: the before-print routine binds in design mode; no change writes nothing.
    SaleHeader sale(QStringLiteral("П-1"), 10);
    QWidget form;
    // A second dialog for the same interface, this time with a form and its before-print routine.
    // It has a list of its own, so the new form must be located in it anew.
    TfmPrintReports editing(print(), {}, &form, QStringLiteral("fiDocSaleCard"),
                            [&](QWidget* f, TReport& report, bool design, bool&) {
                                EXPECT_EQ(f, &form);
                                // Both the argument and the report's own flag must say design, so
                                // the flag has to be set before the routine is called.
                                beforePrintInDesign = design && report.designMode;
                                print().setPrintReportTable(&sale.ds, 0, 0);
                            });
    TDataSet& list2 = editing.list();
    ASSERT_TRUE(locateName(list2, QStringLiteral("Мой счёт")));
    QString shownTitle;
    editing.Design = [&](TReport& report) {
        // Preparing inside the designer shows that the data is already bound: the expression for
        // docNo in the title turns into П-1.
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
    // Answers are queued before the call that asks. After No the edited template is thrown away,
    // so the next editReport starts from the body on the server.
    prompt.answer(idNo);
    editing.editReport();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения печатной формы \"Мой счёт\"?"));
    EXPECT_FALSE(bodyOf(admin, id).contains(QStringLiteral("Изменённый")));
    prompt.answer(idYes);
    editing.editReport();
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("Изменённый")));

    // Renaming keeps an apostrophe; the list and the menu cache follow.
    editing.ExecRename = [&](TfmPrintReportRename& rename) {
        EXPECT_EQ(rename.edName->text(), QStringLiteral("Мой счёт"));
        rename.edName->setText(QStringLiteral(""));
        EXPECT_EQ(errorOf([&] { rename.rename(); }), QStringLiteral("Укажите наименование печатной формы."));
        // The outer spaces are trimmed and the apostrophes have to survive the way into the
        // database and back. A name pasted unescaped into SQL text would break the statement.
        rename.edName->setText(QStringLiteral(" Счёт 'для себя' "));
        rename.rename();
        return true;
    };
    editing.renameReport();
    EXPECT_EQ(nameOf(admin, id), QStringLiteral("Счёт 'для себя'"));
    // The list still stands on the renamed row and shows the new name without being reopened.
    EXPECT_EQ(list2.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт 'для себя'"));
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(print().templates().fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Счёт 'для себя'"));

    // The menu shows the new name, its print uses the new body.
    QWidget button;
    print().showPrintReports(&button, true, QStringLiteral("fiDocSaleCard"), nullptr, {}, nullptr);
    EXPECT_TRUE(captions(print().menu()).contains(QStringLiteral("Счёт 'для себя'")));
    print().menu()->hide();

    // Deleting asks; Cancel keeps it, OK removes it everywhere.
    ASSERT_TRUE(locateName(list2, QStringLiteral("Счёт 'для себя'")));
    // Forgets the earlier questions and answers, so that the Cancel queued next belongs to the
    // deletion.
    prompt.clear();
    prompt.answer(idCancel);
    editing.deleteReport();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Печатная форма \"Счёт 'для себя'\" будет удалена."));
    EXPECT_EQ(nameOf(admin, id), QStringLiteral("Счёт 'для себя'"));
    prompt.answer(idOk);
    editing.deleteReport();
    // Counts rows instead of reading a name, so a deleted row cannot be mistaken for one with an
    // empty name.
    EXPECT_TRUE(TSystemRequests(admin).selectValue(QStringLiteral("select count(*) from tbPrintReport where id = %1").arg(id)).toInt() == 0);
    EXPECT_FALSE(locateName(list2, QStringLiteral("Счёт 'для себя'")));
    EXPECT_FALSE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
}

TEST_F(PrintReportTemplates, AdminChangesAnotherUsersFormAndANewEmptyFormHasOnePage)
{
    // Admin in any letter case.
    TJClient upper;
    // The user logs in with the name in capitals, and the right to edit another user's form must
    // hold for that spelling too.
    ASSERT_TRUE(logIn(upper, QStringLiteral("ADMIN"), QString()));
    print().JClient = &upper;
    TfmPrintReports dialog(print(), {}, nullptr, QStringLiteral("fiDocSale"), nullptr);
    ASSERT_TRUE(locateName(dialog.list(), QStringLiteral("Реестр продаж"))); // ivanov's
    const int id = dialog.list().fieldByName(QStringLiteral("id"))->asInteger();
    dialog.Design = [&](TReport& report) {
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Реестр (правка администратора)");
        report.setTemplate(t);
        return true;
    };
    prompt.answer(idYes);
    dialog.editReport();
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("правка администратора")));

    // From the empty template: one page "Page1" with margins of 10.
    TReportTemplate created;
    dialog.Design = [&](TReport& report) {
        // Keeps what the designer was given and reports no change. The form is nevertheless on the
        // server afterwards, so it is stored before the designer opens.
        created = report.reportTemplate();
        return false;
    };
    dialog.ExecCreate = [&](TfmPrintReportCreate& create) {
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
    // Templates are compared after parsing, so differences in how the XML is written do not count.
    EXPECT_EQ(ReadReportTemplate(bodyOf(admin, newId)), created);

    // From a built-in print form of the form: a copy of it.
    TReport builtIn;
    builtIn.name = QStringLiteral("Встроенная");
    // The built-in report exists only in memory. It is offered in the template box under its name,
    // and what is stored must parse to the same template.
    builtIn.loadFromText(QStringLiteral("<report><page name='Page1'><band kind='reportTitle' name='T' height='5'>"
                                        "<text name='M'>Встроенный заголовок</text></band></page></report>"));
    TfmPrintReports withBuiltIn(print(), {&builtIn}, nullptr, QStringLiteral("fiDocSale"), nullptr);
    // Returning false leaves the copy as it was made, otherwise the comparison with the built-in
    // at the end would mean nothing.
    withBuiltIn.Design = [](TReport&) { return false; };
    withBuiltIn.ExecCreate = [&](TfmPrintReportCreate& create) {
        create.edName->setText(QStringLiteral("Копия встроенной"));
        create.edTemplate->setCurrentIndex(create.edTemplate->findText(QStringLiteral("Встроенная")));
        create.create();
        return true;
    };
    withBuiltIn.createReport();
    ASSERT_TRUE(locateName(withBuiltIn.list(), QStringLiteral("Копия встроенной")));
    EXPECT_EQ(ReadReportTemplate(bodyOf(admin, withBuiltIn.list().fieldByName(QStringLiteral("id"))->asInteger())),
              builtIn.reportTemplate());
}

// ---- Report queries on the server -----------------------------------------

TEST_F(ReportQuery, SqlChangeNamesParametersByMarkerAndKeepsExpressionsByPosition)
{
    // The palette supplies the connection for queries that have no database of their own. It is
    // created before the query and outlives it.
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReport report;
    TReportQuery q(&report, QStringLiteral("Query1"));
    EXPECT_TRUE(q.isConnected());
    // Each question mark becomes a parameter, named par1, par2 and so on by position. The SQL text
    // says nothing of types, so the Integer found below has to come from the server's description
    // of the statement.
    q.setSql(QStringLiteral("select id, name from tbNomenclature where id >= ? and id <= ?"));
    ASSERT_EQ(q.params().size(), 2u);
    EXPECT_EQ(q.params()[0].name, QStringLiteral("par1"));
    EXPECT_EQ(q.params()[1].name, QStringLiteral("par2"));
    EXPECT_EQ(q.params()[0].dataType, TFieldType::Integer);
    EXPECT_EQ(q.fieldList(), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    q.params()[0].expression = QStringLiteral("<A>");
    q.params()[1].expression = QStringLiteral("<B> + 1");

    // One marker is added at the end: the first two parameters keep their expressions by position,
    // and the third starts with an empty one.
    q.setSql(QStringLiteral("select id, name from tbNomenclature where id >= ? and id <= ? and id <> ?"));
    ASSERT_EQ(q.params().size(), 3u);
    EXPECT_EQ(q.params()[0].expression, QStringLiteral("<A>"));
    EXPECT_EQ(q.params()[1].expression, QStringLiteral("<B> + 1"));
    EXPECT_EQ(q.params()[2].name, QStringLiteral("par3"));
    EXPECT_TRUE(q.params()[2].expression.isEmpty());
    // Trimmed because the data set may hold the text with white space at its ends.
    EXPECT_EQ(q.dataSet().sqlText().trimmed(), q.sql());
}

TEST_F(ReportQuery, ParametersComeFromExpressionsAndAnOpenQueryIsNotRunAgain)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReport report;
    TReportQuery q(&report, QStringLiteral("Query1"));
    // The condition does not depend on the row: with Null it holds everywhere and the count is
    // that of the whole table, with 5 it holds nowhere and the count is 0. The count thus tells
    // which value was sent.
    q.setSql(QStringLiteral("select count(*) as n from tbNomenclature where cast(? as integer) is null"));
    ASSERT_EQ(q.params().size(), 1u);
    // An empty expression is sent as Null.
    q.open();
    const int all = q.dataSet().fieldByName(QStringLiteral("n"))->asInteger();
    EXPECT_GT(all, 0);
    EXPECT_TRUE(q.params()[0].value.isNull());
    // Open again with another expression: still the rows of the first run.
    q.params()[0].expression = QStringLiteral("5");
    q.open();
    EXPECT_EQ(q.dataSet().fieldByName(QStringLiteral("n"))->asInteger(), all);
    // A new expression takes effect only after the query is closed; opening it then evaluates the
    // parameters again and sends 5.
    q.close();
    q.open();
    EXPECT_EQ(q.dataSet().fieldByName(QStringLiteral("n"))->asInteger(), 0);
}

TEST_F(ReportQuery, PeriodVariablesTypedAsTextGoAsDates)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReport report;
    // One bound is typed as text and the other is a real date and time. Both have to arrive as
    // timestamps, and the second must keep its 23:59:59 so that a period includes its last day.
    report.setVariable(QStringLiteral("DT_1"), QStringLiteral("01.03.2024"));
    report.setVariable(QStringLiteral("dt_2"), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    TReportQuery q(&report, QStringLiteral("Query1"));
    // rdb$database is Firebird's table with a single row, handy for sending values to the server
    // and reading them back.
    q.setSql(QStringLiteral("select cast(? as timestamp) as d1, cast(? as timestamp) as d2 from rdb$database"));
    ASSERT_EQ(q.params().size(), 2u);
    q.params()[0].expression = QStringLiteral("<DT_1>");
    q.params()[1].expression = QStringLiteral("<dt_2>");
    q.open();
    EXPECT_EQ(q.dataSet().fieldByName(QStringLiteral("d1"))->asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(q.dataSet().fieldByName(QStringLiteral("d2"))->asDateTime(),
              QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    // Opening the query has changed the variable itself from text to a date. It was set as DT_1
    // and is read as dt_1, so names ignore case.
    EXPECT_EQ(report.variableValue(QStringLiteral("dt_1")).typeId(), QMetaType::QDateTime);
}

// A query uses its own database object if it has one, otherwise the default of the palette created
// last among those still alive, and with neither it is not connected. The steps below go through
// these cases in turn.
TEST_F(ReportQuery, ConnectionComesFromTheDatabaseObjectOrThePalette)
{
    TReport report;
    {
        TReportQuery orphan(&report);
        EXPECT_FALSE(orphan.isConnected()); // no palette at all
    }
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReportQuery q(&report);
    EXPECT_EQ(q.dataSet().JClient.get(), &admin);
    TReportDatabase db(QStringLiteral("JDatabase1"));
    EXPECT_EQ(TReportDatabase::description(), QStringLiteral("J Database"));
    EXPECT_EQ(TReportQuery::description(), QStringLiteral("J Query"));
    // From now on the object's connection wins over the palette's, even though it is not yet
    // logged in.
    q.setDatabase(&db);
    EXPECT_EQ(q.dataSet().JClient.get(), &db.connection());
    EXPECT_FALSE(db.connected());
    db.setLogin(QStringLiteral("ivanov"), QStringLiteral("123"));
    EXPECT_EQ(db.params(), (QStringList{QStringLiteral("user_name=ivanov"), QStringLiteral("password=123")}));
    // The query must let go of a database object that is being removed, or it would keep a pointer
    // to it; it falls back to the palette's default.
    q.databaseRemoved(&db);
    EXPECT_EQ(q.dataSet().JClient.get(), &admin);
    {
        // A later palette is the global one while it lives.
        TJClient other;
        TReportComponents inner;
        inner.setDefaultDatabase(&other);
        // The connection is looked up again when a report starts, so a change of palette reaches a
        // query that already exists. The same call after the block goes back to the outer palette.
        q.beforeStartReport();
        EXPECT_EQ(q.dataSet().JClient.get(), &other);
    }
    q.beforeStartReport();
    EXPECT_EQ(q.dataSet().JClient.get(), &admin);

    // Placed by the designer: on the report's first database object; a
    // template's query names its own.
    TReport withDatabases;
    withDatabases.loadFromText(QStringLiteral(
        "<report><database name='First'/><database name='Second'/>"
        "<query name='Q1' database='Second'><sql/></query><query name='Q2'><sql/></query></report>"));
    TReportQuery placed(&withDatabases);
    // Binding for the designer picks the first database object by itself, while Q2, loaded from
    // the template without a database name, is left on the palette's default. Only the designer
    // makes that choice.
    placed.bindForDesigner();
    EXPECT_EQ(placed.database(), withDatabases.findDatabase(QStringLiteral("First")));
    EXPECT_EQ(withDatabases.findQuery(QStringLiteral("Q1"))->database(),
              withDatabases.findDatabase(QStringLiteral("Second")));
    EXPECT_EQ(withDatabases.findQuery(QStringLiteral("Q2"))->dataSet().JClient.get(), &admin);
}

TEST_F(ReportQuery, FailuresReachThePrinterButNotTheDesigner)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReport report;
    TReportQuery q(&report);
    EXPECT_THROW(q.setSql(QStringLiteral("select nothing from nowhere")), Error);
    // In design mode a statement may be half written, so errors of the server are swallowed and
    // the query simply has no fields. The same mistake outside design mode is thrown, as printing
    // with it would give a wrong document.
    report.designMode = true;
    EXPECT_NO_THROW(q.setSql(QStringLiteral("select nothing from nowhere where id = ?")));
    EXPECT_NO_THROW(q.open());
    EXPECT_TRUE(q.fieldList().isEmpty());
}

TEST_F(ReportQuery, TemplateWithAQueryBandPrintsTheServersRows)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    // The band of the query is repeated for each row and [Line] numbers them; COUNT() in the
    // footer gives their total. Angle brackets are written as entities because the whole text is
    // XML, also inside the SQL and the expressions.
    const QString body = QStringLiteral(R"(<report>
 <query name="Goods"><sql>select name from tbNomenclature where isDeleted = 0 and id &lt;= ? order by id</sql>
  <param name="par1" type="3" expression="&lt;LastId&gt;"/></query>
 <page name="Page1">
  <band kind="masterData" name="MasterData1" height="6" dataset="Goods">
   <text name="Memo1" width="150" height="6">[Line]: [&lt;Goods."name"&gt;]</text>
  </band>
  <band kind="footer" name="Footer1" height="6"><text name="Memo2" width="150" height="6">[COUNT()]</text></band>
 </page>
</report>)");
    TReport report;
    report.loadFromText(body);
    // Set after loading and before prepare, which evaluates the parameter. The bound is meant to
    // lie above the demo ids, so that the count without it matches.
    report.setVariable(QStringLiteral("LastId"), 1000000);
    const TPreparedReport out = report.prepare();
    const int count = TSystemRequests(admin)
                          .selectValue(QStringLiteral("select count(*) from tbNomenclature where isDeleted = 0"))
                          .toInt();
    ASSERT_GT(count, 0);
    // Uses the same filter and order as the report's query, otherwise the first printed line could
    // belong to another row.
    const QString first = TSystemRequests(admin)
                              .selectValue(QStringLiteral("select first 1 name from tbNomenclature where isDeleted = 0 order by id"))
                              .toString();
    ASSERT_FALSE(out.pages.empty());
    EXPECT_EQ(out.pages[0].items[0].text, QStringLiteral("1: ") + first);
    // The footer comes after the last row, so its text is the last item of the last page, however
    // many pages the rows fill.
    EXPECT_EQ(out.pages.back().items.back().text, QString::number(count));
    // The saved template keeps the query and its parameter.
    EXPECT_EQ(ReadReportTemplate(report.saveToText()).queries, ReadReportTemplate(body).queries);
}

// A report printed twice shows the rows of each printing; a query its caller
// opened beforehand keeps the rows it has.
TEST_F(ReportQuery, EachPreparationReadsItsQueriesAgain)
{
    TReportComponents palette;
    palette.setDefaultDatabase(&admin);
    TReport report;
    report.loadFromText(QStringLiteral(R"(<report>
 <query name="Goods"><sql>select count(*) as n from tbNomenclature where id &lt;= ?</sql>
  <param name="par1" type="3" expression="&lt;LastId&gt;"/></query>
 <page name="Page1">
  <band kind="masterData" name="MasterData1" height="6" dataset="Goods">
   <text name="Memo1" width="150" height="6">[&lt;Goods."n"&gt;]</text>
  </band>
 </page>
</report>)"));
    // Prepares the report anew and returns its first text, or an empty string when nothing was
    // printed, which then fails the comparison without reading past the end.
    const auto printed = [&] {
        const TPreparedReport out = report.prepare();
        return out.pages.empty() || out.pages[0].items.empty() ? QString() : out.pages[0].items[0].text;
    };
    // No id is 0 or less, but the count still returns one row, so the band prints once with the
    // text 0.
    report.setVariable(QStringLiteral("LastId"), 0);
    EXPECT_EQ(printed(), QStringLiteral("0"));
    TReportQuery* goods = report.findQuery(QStringLiteral("Goods"));
    ASSERT_TRUE(goods);
    // A query that prepare opened is closed by it afterwards; that is why the next printing sees
    // the new LastId.
    EXPECT_FALSE(goods->dataSet().active());
    report.setVariable(QStringLiteral("LastId"), 1000000);
    const QString all = printed();
    EXPECT_NE(all, QStringLiteral("0"));
    EXPECT_EQ(all, TSystemRequests(admin).selectValue(QStringLiteral("select count(*) from tbNomenclature")).toString());

    // Opened by the caller while LastId is 1000000. The later change to 0 must not count: prepare
    // prints the rows already there and leaves the query open, since it did not open it.
    goods->open();
    report.setVariable(QStringLiteral("LastId"), 0);
    EXPECT_EQ(printed(), all);
    EXPECT_TRUE(goods->dataSet().active());
}

namespace {

// Answers each question with the next step's result, after running it.
class StepPrompt : public TPromptService {
public:
    // Each step may change the surroundings before it answers, for example bring the server back
    // between an error and the retry.
    std::vector<std::function<int()>> steps;
    QStringList texts;
    int ask(TPromptKind, const QString&, const QString& text) override
    {
        // The text is added first, so its count less one is the step to run: the first question
        // runs step 0. Questions beyond the script get No, which ends a loop of retries instead of
        // hanging the test.
        texts << text;
        if (size_t(texts.size()) > steps.size())
            return idNo;
        return steps[size_t(texts.size() - 1)]();
    }
};

} // namespace

TEST_F(PrintReportTemplates, AFailedSaveIsOfferedAgainAndGivingUpKeepsTheCachedBody)
{
    print().ensureTemplates();
    TfmPrintReports dialog(print(), {}, nullptr, QStringLiteral("fiDocSale"), nullptr);
    ASSERT_TRUE(locateName(dialog.list(), QStringLiteral("Реестр продаж")));
    const int id = dialog.list().fieldByName(QStringLiteral("id"))->asInteger();
    // Kept so that the real port can be put back after the designer callback has replaced it.
    const QString port = admin.port();
    // The port is changed only after the body has been read and edited, so the failure falls on
    // the save and not on opening the form.
    dialog.Design = [&](TReport& report) {
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Сохранено со второй попытки");
        report.setTemplate(t);
        admin.setPort(QStringLiteral("1")); // the server is out of reach
        return true;
    };
    StepPrompt steps;
    // This scope puts its own prompt in place of the fixture's for the rest of the test.
    TPromptServiceScope scope(&steps);
    steps.steps = {[] { return idYes; },                                    // save the changes
                   [&] { admin.setPort(port); return idYes; }};             // retry once it is back
    dialog.editReport();
    ASSERT_EQ(steps.texts.size(), 2);
    EXPECT_TRUE(steps.texts[1].startsWith(QStringLiteral("При сохранении печатной формы возникла ошибка \"")))
        << steps.texts[1].toStdString();
    EXPECT_TRUE(steps.texts[1].endsWith(QStringLiteral("\". Повторить попытку сохранения печатной формы?")));
    EXPECT_TRUE(bodyOf(admin, id).contains(QStringLiteral("Сохранено со второй попытки")));
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    // Remembered as it is after the successful retry; the second half checks that the cached body
    // is still exactly this.
    const QString cached = print().templates().fieldByName(QStringLiteral("report_body"))->asString();
    EXPECT_TRUE(cached.contains(QStringLiteral("Сохранено со второй попытки")));

    // Giving up: neither the server nor the cached list changes.
    dialog.Design = [&](TReport& report) {
        TReportTemplate t = report.reportTemplate();
        t.pages[0].bands[0].objects[0].text = QStringLiteral("Не сохранится");
        report.setTemplate(t);
        admin.setPort(QStringLiteral("1"));
        return true;
    };
    // StepPrompt picks its step by the number of texts, so the old texts must go before new steps
    // are set; with 2 left over, the next question would already lie beyond the script.
    steps.texts.clear();
    steps.steps = {[] { return idYes; }, [] { return idNo; }};
    dialog.editReport();
    // Put back before the checks, because bodyOf reads through this same connection.
    admin.setPort(port);
    EXPECT_EQ(steps.texts.size(), 2);
    EXPECT_FALSE(bodyOf(admin, id).contains(QStringLiteral("Не сохранится")));
    ASSERT_TRUE(print().templates().locate(QStringLiteral("id"), TJValue(id)));
    EXPECT_EQ(print().templates().fieldByName(QStringLiteral("report_body"))->asString(), cached);
}

// ---- A whole print form on paper --------------------------------------------

TEST(ReportPdf, DataBandVariablesAndAmountsInWordsReachThePdfText)
{
    // No print manager is created here to register the script functions, so the test does it
    // itself before the template uses them.
    RegisterReportFunctions();
    TDataSet goods;
    goods.addField(QStringLiteral("name"), TFieldType::String, 100);
    goods.addField(QStringLiteral("qty"), TFieldType::Integer);
    goods.addField(QStringLiteral("amount"), TFieldType::Float);
    goods.open();
    // Three rows with 2 + 100 + 21 = 123 pieces and 1000.5 + 150 + 84.01 = 1234.51 in money, the
    // totals the footer has to show in digits and in words.
    const struct {
        const char* name;
        int qty;
        double amount;
    } rows[] = {{"Кофе зерновой", 2, 1000.5}, {"Стаканчик 200 мл", 100, 150}, {"Сахар в стиках", 21, 84.01}};
    for (const auto& r : rows) {
        goods.append();
        goods.fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(r.name));
        goods.fieldByName(QStringLiteral("qty"))->setAsInteger(r.qty);
        goods.fieldByName(QStringLiteral("amount"))->setAsFloat(r.amount);
        goods.post();
    }
    // The name is what ties the rows to the template: the band asks for the data set "table" and
    // its expressions use the same word.
    TReportDataSource table{QStringLiteral("table"), &goods};
    TReport report;
    // The raw string needs its own delimiter, because the template contains a closing bracket
    // followed by a quote, which would end a plain raw literal early.
    report.loadFromText(QString::fromUtf8(R"xml(<report>
 <variable name="Caption" expression="_1('Накладная № %', &lt;DocNo&gt;)"/>
 <page name="Page1">
  <band kind="reportTitle" name="Title" height="12"><text name="T" width="190" height="10" size="14" bold="1">[Caption]</text></band>
  <band kind="header" name="Head" height="7"><text name="H" width="190" height="6">№ Товар Кол-во Сумма</text></band>
  <band kind="masterData" name="Rows" height="7" dataset="table">
   <text name="R1" width="100" height="6">[Line] [&lt;table."name"&gt;]</text>
   <text name="R2" left="100" width="30" height="6" align="right">[&lt;table."qty"&gt;] шт.</text>
   <text name="R3" left="130" width="40" height="6" align="right">[&lt;table."amount"&gt;]</text>
  </band>
  <band kind="footer" name="Foot" height="20">
   <text name="F1" width="190" height="6">Всего наименований: [intInWordsRu(COUNT())], штук: [SUM(&lt;table."qty"&gt;)]</text>
   <text name="F2" top="7" width="190" height="12">Сумма прописью: [moneyInWordsRu(SUM(&lt;table."amount"&gt;))]</text>
  </band>
 </page>
</report>)xml"));
    report.addDataSource(&table);
    // Caption is built from this variable, so it has to be set before prepare; the title then
    // reads "Накладная № А-17".
    report.setVariable(QStringLiteral("DocNo"), QStringLiteral("А-17"));
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("waybill.pdf"));
    ExportReportToPdf(report.prepare(), pdf);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const char* expected : {"Накладная № А-17", "1 Кофе зерновой", "2 шт.", "2 Стаканчик 200 мл", "100 шт.",
                                 "3 Сахар в стиках", "84,01", "Всего наименований: Три, штук: 123",
                                 "Сумма прописью: Одна тысяча двести тридцать четыре рубля 51 копейка"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Square brackets mark expressions in the template, so one left in the PDF would be an
    // expression printed as text instead of its value.
    EXPECT_FALSE(text.contains(QStringLiteral("[")));
}
