// "Выбор отчёта" over the demo's saved reports on zx-server: who sees what,
// grouping, search and its history, pinning, deletion, and reports sent
// between installations as ".var" files.

#include "analysis/AnalysisServices.h"
#include "analysis/reports/UserReportFile.h"
#include "analysis/reports/fmUserReportDialog.h"
#include "analysis/reports/fmUserReportDialogImport.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Prompt.h"
#include "framework/base/Availability.h"
#include "framework/base/PivotService.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/RaisedText.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeSuite.h"
#include "testsupport/TestPaths.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Drives the saved-report catalogue dialog against a running server and checks the outcome with
// SQL queries as well as through the dialog. The fixture replaces the two places where the dialog
// would wait for a person, the file chooser and the import dialog, with functions that answer at
// once, and a scripted prompt takes the messages. A typical test loads the list, selects a report
// by id, performs an action and then compares table rows, menu buttons or file bytes. Imports add
// rows to the shared server, so tests measure counts before acting instead of relying on fixed
// totals.
ZX_SUITE_LABELS(UserReportCatalogEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The trailing slash is needed because the tests append bare file names to this path.
const QString kCatalogCorpus = zx::test::SourceDir() + QStringLiteral("/fuzz/corpus/uservar/");

class UserReportCatalogEndToEnd : public TradeSuite {
public:
    // Imports and deletions write reports: a server of the suite's own.
    static void SetUpTestSuite() { ServerSuite::startServer(); }
    // Runs once after the last test, so the server stays up between tests and rows left by one
    // import can still be there for the next test.
    static void TearDownTestSuite() { ServerSuite::stopServer(); }

protected:
    // The base set-up comes first and the analysis subsystem is installed on top of it; TearDown
    // undoes them in the opposite order. A failed ASSERT here makes GoogleTest skip the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        TradeSuite::SetUp();
        InstallAnalysisSubsystem();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // Both hooks outlive a single test, and some stubs capture local variables of the test
        // body by reference. Left in place they would point to destroyed variables when the next
        // test opened a dialog, so the defaults go back first.
        TfmUserReportDialog::chooseFile() = chooseFileDefault;
        TfmUserReportDialog::runImportDialog() = runImportDefault;
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }

    // The name is pasted between quotes, so it must contain no apostrophe. A name that no report
    // has gives an empty string, which the deletion test relies on. Imports can repeat a name, so
    // pass one that identifies a single report.
    QString reportId(const QString& name)
    {
        return value(QStringLiteral("select id from tbUserReport where name = '%1'").arg(name));
    }
    // Asks the server for one name per listed id and keeps the order of the list, so the result
    // can be used to check sorting as well as membership.
    QStringList namesOf(const TfmUserReportDialog& d)
    {
        QStringList names;
        for (int id : d.listedIds())
            names << value(QStringLiteral("select name from tbUserReport where id = %1").arg(id));
        return names;
    }
    // Counts the whole table, whoever the reports belong to, which makes it the yardstick for what
    // the administrator must see.
    int reportCount() { return value(QStringLiteral("select count(*) from tbUserReport")).toInt(); }
    // The files the dialogs would ask for, answered in order.
    void answerFiles(QStringList files)
    {
        // The stub owns a copy of the list, and "mutable" lets each call remove the path it
        // returns. Once the list is used up it returns an empty path, so a test that both exports
        // and imports one file must call answerFiles() again between the two.
        TfmUserReportDialog::chooseFile() = [files](QWidget*, bool, const QString&) mutable {
            return files.isEmpty() ? QString() : files.takeFirst();
        };
    }
    // The import dialog's OK, after work on it.
    void acceptImport(std::function<void(TfmUserReportDialogImport&)> work = {})
    {
        // The work runs before accept(), so fields it changes are part of what is accepted. The
        // result is read back from the dialog instead of assumed, so the stub reports success only
        // if accept() really set it.
        TfmUserReportDialog::runImportDialog() = [work](TfmUserReportDialogImport& d) {
            if (work)
                work(d);
            d.accept();
            return d.result() == QDialog::Accepted;
        };
    }
    QString errorOf(const std::function<void()>& work) { return RaisedText(work); }

    TScriptedPrompt prompt;
    // Declared after the prompt whose address it takes: members are destroyed in reverse order, so
    // the scope ends while the prompt still exists.
    TPromptServiceScope promptScope{&prompt};
    QTemporaryDir dir;
    // These two copies are taken while the fixture is being constructed, before a test body can
    // install its stubs, so they hold what TearDown has to put back.
    std::function<QString(QWidget*, bool, const QString&)> chooseFileDefault = TfmUserReportDialog::chooseFile();
    std::function<bool(TfmUserReportDialogImport&)> runImportDefault = TfmUserReportDialog::runImportDialog();
};

// ---- Who sees what -------------------------------------------------------------------------

TEST_F(UserReportCatalogEndToEnd, AnOperatorSeesTheReportsTheRuleAllowsAndTheAdministratorAll)
{
    auto ivanov = loginAs(QStringLiteral("ivanov"), QStringLiteral("123"));
    ASSERT_TRUE(ivanov);
    TfmUserReportDialog d(&ivanov->client);
    d.loadList();
    QStringList seen = namesOf(d);
    // Sorting removes the dialog's own row order from the comparison. The expected list must
    // therefore be in plain character order: "Мои" before "Пользователи" before "Продажи".
    seen.sort();
    // The public report over users (his role views that list), his own one
    // and the one shared with his role; not the public one over roles, not
    // one of type 1.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Мои пользователи"), QStringLiteral("Пользователи по доступу"),
                                 QStringLiteral("Продажи для операторов")}));
    // There is no second loadList(): switching to his own reports has to refresh the list by
    // itself.
    d.setOnlyMine(true);
    EXPECT_EQ(namesOf(d), QStringList{QStringLiteral("Мои пользователи")});

    TfmUserReportDialog all(&admin);
    all.loadList();
    EXPECT_EQ(int(all.listedIds().size()), reportCount());
    // Looks at the statement as well as the rows: the role table takes part in the operator's
    // query and must be absent from the administrator's.
    EXPECT_FALSE(all.listSql().contains(QStringLiteral("tbRoleGUIObject")));
    EXPECT_TRUE(d.listSql().contains(QStringLiteral("tbRoleGUIObject")));
}

TEST_F(UserReportCatalogEndToEnd, AListThatCannotBeReadClosesTheDialogWithTheError)
{
    // Nobody listens on that port: the first load fails.
    TJClient nowhere;
    nowhere.setHost(QStringLiteral("127.0.0.1"));
    nowhere.setPort(QStringLiteral("1"));
    nowhere.setLogin(QStringLiteral("Admin"));
    TfmUserReportDialog d(&nowhere);
    // loadList() is not called here; showing the dialog is what starts the load. The dialog must
    // still be visible right after show(), so the request may only begin later, from the event
    // loop.
    d.show();
    EXPECT_TRUE(d.isVisible()) << "on screen before the first request";
    // Keeps processing events until the dialog hides, for at most 30 seconds, and returns as soon
    // as it does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 30000));
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Must stop the test when nothing was asked, because the next lines look at the last question.
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
}

TEST_F(UserReportCatalogEndToEnd, GroupsByCategoryThenTypeWithBareValues)
{
    TfmUserReportDialog d(&admin);
    d.setGroupByCategory(true);
    d.setGroupByType(true);
    d.loadList();
    // A path joins the levels with a slash, category first: a pivot in the category "Пользователи"
    // gives both "Пользователи" and "Пользователи/Сводная таблица".
    const QStringList groups = d.groupPaths();
    EXPECT_TRUE(groups.contains(QStringLiteral("Пользователи"))) << groups.join(u',').toStdString();
    EXPECT_TRUE(groups.contains(QStringLiteral("Пользователи/Сводная таблица")));
    EXPECT_TRUE(groups.contains(QStringLiteral("Продажи/Отчёт")));
    for (const QString& g : groups)
        EXPECT_FALSE(g.contains(u':')) << "no column caption before the value: " << g.toStdString();
    // Regroups the rows already loaded, without another loadList(). With the category level gone
    // the type moves to the top, so "Пользователи/Сводная таблица" becomes plain "Сводная
    // таблица".
    d.setGroupByCategory(false);
    EXPECT_TRUE(d.groupPaths().contains(QStringLiteral("Сводная таблица")));
    d.setGroupByType(false);
    EXPECT_TRUE(d.groupPaths().isEmpty());
    // Removing the last grouping must leave the report rows themselves untouched.
    EXPECT_EQ(int(d.listedIds().size()), reportCount());
}

TEST_F(UserReportCatalogEndToEnd, SearchFiltersByNameAndRemembersTenLongTextsThatFoundSomething)
{
    // The settings live in the main window's store.
    TfmMain main(context);
    {
        TfmUserReportDialog d(&admin);
        d.loadList();
        QStringList expectedFound;
        // Works out the expected hits from the unfiltered list, so it has to run before the search
        // text is set. It also keeps the list order, which the filter must preserve.
        for (const QString& name : namesOf(d))
            if (name.contains(QStringLiteral("про"), Qt::CaseInsensitive))
                expectedFound << name;
        // The spaces around the text must be ignored and case must not matter: " про " has to find
        // names containing "Про".
        d.setSearchText(QStringLiteral(" про "));
        QStringList found = namesOf(d);
        ASSERT_FALSE(found.isEmpty());
        EXPECT_EQ(found, expectedFound);
        d.commitSearch();
        EXPECT_TRUE(d.searchHistory().isEmpty()) << "three characters are not remembered";
        d.setSearchText(QStringLiteral("нет такого отчёта"));
        EXPECT_TRUE(d.listedIds().isEmpty());
        d.commitSearch();
        EXPECT_TRUE(d.searchHistory().isEmpty()) << "a text that found nothing is not remembered";
        // Eleven texts, each with at least one hit, are committed into a history that holds ten,
        // so the first one, "Поль", must be missing at the end.
        const QStringList texts{QStringLiteral("Поль"),       QStringLiteral("Польз"),      QStringLiteral("Пользо"),
                                QStringLiteral("Пользов"),    QStringLiteral("Пользова"),   QStringLiteral("Пользоват"),
                                QStringLiteral("Пользовате"), QStringLiteral("Пользовател"), QStringLiteral("Пользователи"),
                                QStringLiteral("Роли и"),     QStringLiteral("продажи")};
        for (const QString& t : texts) {
            d.setSearchText(t);
            ASSERT_FALSE(d.listedIds().isEmpty()) << t.toStdString();
            d.commitSearch();
        }
        // This text is already second in the history. Committing it again must neither add a
        // second entry nor move it to the front: "продажи" stays first in the expected list.
        d.setSearchText(QStringLiteral("Роли и"));
        d.commitSearch();
        // Drops the oldest text and reverses the other ten, giving "продажи", "Роли и",
        // "Пользователи" and so on down to "Польз".
        QStringList expected = texts.mid(1);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(d.searchHistory(), expected) << "newest first, the oldest pushed out, no repeats";
        // An empty search text lifts the filter and brings back the full list.
        d.setSearchText(QString());
        EXPECT_EQ(int(d.listedIds().size()), reportCount());
        d.reject();
    }
    // The first dialog is destroyed by now and this one has loaded nothing, so its ten entries can
    // only come from the stored settings.
    TfmUserReportDialog again(&admin);
    EXPECT_EQ(again.searchHistory().size(), 10);
    EXPECT_EQ(again.searchHistory().value(0), QStringLiteral("продажи"));
}

TEST_F(UserReportCatalogEndToEnd, TheSortIsStoredByFieldAndDirection)
{
    TfmMain main(context);
    {
        TfmUserReportDialog d(&admin);
        d.loadList();
        EXPECT_EQ(d.grid->header()->sortIndicatorSection(), 0) << "by № at first";
        d.grid->sortByColumn(2, Qt::DescendingOrder);
        d.reject();
    }
    TfmUserReportDialog d(&admin);
    // Category groups would break the list into separately sorted parts, and the comparison below
    // needs one flat sequence of names.
    d.setGroupByCategory(false);
    d.loadList();
    EXPECT_EQ(d.grid->header()->sortIndicatorSection(), 2);
    EXPECT_EQ(d.grid->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QStringList names = namesOf(d);
    QStringList sorted = names;
    // Sorts a copy in descending order with the locale's rules, since a comparison by character
    // codes could order Cyrillic or mixed-case names differently from the grid.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) > 0; });
    EXPECT_EQ(names, sorted);
    // Goes back to the first column, ascending, so that the descending sort is not the last one
    // this dialog had when it closes.
    d.grid->sortByColumn(0, Qt::AscendingOrder);
    d.reject();
}

// ---- Pinning and deleting --------------------------------------------------------------------

TEST_F(UserReportCatalogEndToEnd, PinningFromTheCatalogueGrowsTheMenuAndUnpinningShrinksIt)
{
    auto ivanov = loginAs(QStringLiteral("ivanov"), QStringLiteral("123"));
    ASSERT_TRUE(ivanov);
    TfmMain main(ivanov->context);
    const int before = int(main.userReportButtons.size());
    const int shared = reportId(QStringLiteral("Продажи для операторов")).toInt();
    // Counts the pins of this one user for this one report, so the expected answer is 0 or 1
    // whatever others have pinned.
    const QString mine = QStringLiteral("select count(*) from tbUserReportMenu where userReport_id = %1 and user_id = %2")
                             .arg(shared)
                             .arg(ivanov->client.getUserID());
    // The dialog is given the main window because a pin has to show up among its report buttons at
    // once, without a new login.
    TfmUserReportDialog d(&ivanov->client, &main);
    d.loadList();
    ASSERT_TRUE(d.setCurrentId(shared));
    EXPECT_EQ(value(mine), QStringLiteral("0"));
    d.toggleMenu(shared);
    EXPECT_EQ(value(mine), QStringLiteral("1"));
    EXPECT_EQ(int(main.userReportButtons.size()), before + 1);
    // The dialog's own record must change together with the server row; nothing has reloaded the
    // list since the toggle.
    EXPECT_EQ(d.table.fieldByName(QStringLiteral("menu"))->asInteger(), 1);
    // Admin's own pin of the same report stays where it is.
    const QString admins = value(QStringLiteral("select count(*) from tbUserReportMenu where userReport_id = %1").arg(shared));
    // The total was taken while his pin existed, so it includes it. Removing only his row lowers
    // the total by exactly one: with one pin of the administrator's, it goes from 2 to 1.
    d.toggleMenu(shared);
    EXPECT_EQ(value(mine), QStringLiteral("0"));
    EXPECT_EQ(int(main.userReportButtons.size()), before);
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbUserReportMenu where userReport_id = %1").arg(shared)).toInt(),
              admins.toInt() - 1);
}

TEST_F(UserReportCatalogEndToEnd, OnlyTheAuthorOrTheAdministratorDeletes)
{
    auto ivanov = loginAs(QStringLiteral("ivanov"), QStringLiteral("123"));
    ASSERT_TRUE(ivanov);
    TfmUserReportDialog d(&ivanov->client);
    // Grouping makes the first top-level row a group, which the check on a selected group row
    // needs later on.
    d.setGroupByCategory(true);
    d.loadList();
    const int others = reportId(QStringLiteral("Пользователи по доступу")).toInt();
    ASSERT_TRUE(d.setCurrentId(others));
    EXPECT_EQ(errorOf([&] { d.deleteReport(); }), QStringLiteral("Отчёт может быть удалён только автором или администратором."));
    // The error message alone is not enough: the row must still be on the server.
    EXPECT_FALSE(reportId(QStringLiteral("Пользователи по доступу")).isEmpty());
    // A group row is no report.
    d.grid->setCurrentItem(d.grid->topLevelItem(0));
    EXPECT_EQ(errorOf([&] { d.deleteReport(); }), QStringLiteral("Выберите отчёт."));
    EXPECT_EQ(errorOf([&] { d.exportReport(); }), QStringLiteral("Выберите отчёт."));

    // His own one, imported for the purpose: Cancel keeps it, OK deletes it.
    answerFiles({kCatalogCorpus + QStringLiteral("golden.var")});
    acceptImport();
    // A successful import makes the new report the current one, which is how the test learns its
    // id.
    d.importReport();
    const int own = d.currentId();
    ASSERT_GT(own, 0) << prompt.lastQuestion().text.toStdString();
    // The importing user becomes the author, and that is what allows him to delete this report
    // below.
    EXPECT_EQ(value(QStringLiteral("select user_id from tbUserReport where id = %1").arg(own)).toInt(),
              ivanov->client.getUserID());
    // The answer is set before the call because deleteReport() asks its question while it runs.
    prompt.answer(idCancel);
    d.deleteReport();
    // The question must quote the name exactly as stored, with its angle brackets, ampersand and
    // inner quotes.
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Отчёт \"Выручка <по> точкам & \"дням\" №1\" будет удалён."));
    EXPECT_TRUE(d.listedIds().contains(own));
    prompt.answer(idOk);
    d.deleteReport();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbUserReport where id = %1").arg(own)), QStringLiteral("0"));
    // The row is gone from the table; reloading checks that the list agrees.
    d.loadList();
    EXPECT_FALSE(d.listedIds().contains(own));
}

// ---- Files between installations -----------------------------------------------------------

TEST_F(UserReportCatalogEndToEnd, AnImportedReportExportsToTheSameBytesAndImportingTwiceMakesTwo)
{
    TfmUserReportDialog d(&admin);
    d.loadList();
    const int before = reportCount();
    // One entry for each of the two imports, since every answer is used up when it is given.
    answerFiles({kCatalogCorpus + QStringLiteral("golden.var"), kCatalogCorpus + QStringLiteral("golden.var")});
    // Shows that the stub really ran. Without it, an import that skipped the dialog would also
    // skip the expectations inside and go unnoticed.
    bool checked = false;
    acceptImport([&](TfmUserReportDialogImport& i) {
        checked = true;
        EXPECT_EQ(i.windowTitle(), QStringLiteral("Импорт отчёта"));
        EXPECT_EQ(i.edName->text(), QStringLiteral("Выручка <по> точкам & \"дням\" №1"));
        EXPECT_EQ(i.edCategory->text(), QStringLiteral("Продажи"));
        EXPECT_TRUE(i.chbPublic->isChecked());
    });
    d.importReport();
    EXPECT_TRUE(checked);
    const int first = d.currentId();
    d.importReport();
    const int second = d.currentId();
    EXPECT_EQ(reportCount(), before + 2);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    // Equal but for id and author.
    const QString row = QStringLiteral("select R.userReportType_id || '|' || C.name || '|' || R.name || '|' || R.descr || "
                                       "'|' || R.source_fi || '|' || R.reportXml || '|' || R.isPublic || '|' || R.user_id "
                                       "from tbUserReport R left join tbUserReportCategory C on C.id = "
                                       "R.userReportCategory_id where R.id = %1");
    const TUserReportFile golden = ReadUserReportFile(LoadStringFromFile(kCatalogCorpus + QStringLiteral("golden.var")));
    // In SQL, joining with a null gives null, so one missing value, such as a category that was
    // not found, empties the whole row text and fails this comparison.
    EXPECT_EQ(value(row.arg(first)), QStringList({QStringLiteral("2"), golden.userReportCategory, golden.name, golden.descr,
                                                  golden.source_fi, golden.reportXml, QStringLiteral("1"),
                                                  QString::number(admin.getUserID())})
                                         .join(u'|'));
    EXPECT_EQ(value(row.arg(second)), value(row.arg(first)));

    const QString out = dir.filePath(QStringLiteral("out.var"));
    QString proposed;
    // Replaces the queued answers with a stub that records the proposed name and checks that
    // export asks for a file to save, not to open.
    TfmUserReportDialog::chooseFile() = [&](QWidget*, bool save, const QString& name) {
        EXPECT_TRUE(save);
        proposed = name;
        return out;
    };
    ASSERT_TRUE(d.setCurrentId(first));
    d.exportReport();
    // Only the angle brackets and double quotes turn into underscores; the ampersand and the
    // number sign may stay in a file name.
    EXPECT_EQ(proposed, QStringLiteral("Выручка _по_ точкам & _дням_ №1.var"));
    // Closes the circle: file to table to file must not change a single byte.
    EXPECT_EQ(LoadStringFromFile(out), LoadStringFromFile(kCatalogCorpus + QStringLiteral("golden.var")));
}

TEST_F(UserReportCatalogEndToEnd, TheDemoPivotExportsToTheFileOtherInstallationsRead)
{
    TfmUserReportDialog d(&admin);
    d.loadList();
    // This id is fixed in the demo data. The comparison below is byte for byte, so a change to
    // that report or to the writer's layout needs a matching change in the stored file.
    ASSERT_TRUE(d.setCurrentId(13500));
    const QString file = dir.filePath(QStringLiteral("demo.var"));
    answerFiles({file});
    d.exportReport();
    EXPECT_EQ(LoadStringFromFile(file), LoadStringFromFile(kCatalogCorpus + QStringLiteral("demo-sales-by-points.var")));
}

TEST_F(UserReportCatalogEndToEnd, DemoReportsTravelThroughAFileUnchanged)
{
    TfmUserReportDialog d(&admin);
    d.loadList();
    // coalesce() keeps a null in an optional column from turning the whole text into null, which
    // would make two different reports look equal. isPublic is left out because the import below
    // changes it.
    const QString row = QStringLiteral("select R.userReportType_id || '|' || coalesce(R.userReportCategory_id, 0) || '|' "
                                       "|| R.name || '|' || coalesce(R.descr, '') || '|' || R.source_fi || '|' || "
                                       "coalesce(R.reportXml, '') from tbUserReport R where R.id = %1");
    for (const QString& name : {QStringLiteral("Пользователи по доступу"), QStringLiteral("Продажи за месяц")}) {
        const int id = reportId(name).toInt();
        // Selected anew in each round, because an import moves the selection to the copy.
        ASSERT_TRUE(d.setCurrentId(id)) << name.toStdString();
        const QString file = dir.filePath(QStringLiteral("%1.var").arg(id));
        answerFiles({file});
        d.exportReport();
        if (value(QStringLiteral("select coalesce(reportXml, '') from tbUserReport where id = %1").arg(id)).isEmpty()) {
            // A report without a definition is not worth sending: the reader refuses it.
            EXPECT_TRUE(errorOf([&] { ReadUserReportFile(LoadStringFromFile(file)); }).contains(QStringLiteral("reportXml")));
            continue;
        }
        answerFiles({file});
        // Clears the box so that the check on isPublic below shows the dialog's state being
        // stored.
        acceptImport([](TfmUserReportDialogImport& i) { i.chbPublic->setChecked(false); });
        d.importReport();
        const int copy = d.currentId();
        // If the import had not moved the selection, the next line would compare the report with
        // itself and pass.
        ASSERT_NE(copy, id);
        EXPECT_EQ(value(row.arg(copy)), value(row.arg(id))) << name.toStdString();
        EXPECT_EQ(value(QStringLiteral("select isPublic from tbUserReport where id = %1").arg(copy)), QStringLiteral("0"));
    }
}

TEST_F(UserReportCatalogEndToEnd, AFileThatIsNotAReportOfOursInsertsNothing)
{
    TfmUserReportDialog d(&admin);
    d.loadList();
    const QByteArray golden = LoadStringFromFile(kCatalogCorpus + QStringLiteral("golden.var"));
    // Each case spoils a good file in one way. QByteArray(golden) makes a copy first because
    // replace() edits in place and the other cases need the original. The last case alters only
    // the encoded definition, so the file around it still reads well and the refusal must come
    // from the check of the definition.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"unknown type", QByteArray(golden).replace("<userReportType_id>2<", "<userReportType_id>99<"),
         "Тип отчёта 99 в файле неизвестен."},
        {"broken", golden.left(golden.size() / 2), "Файл отчёта повреждён"},
        {"DTD", LoadStringFromFile(kCatalogCorpus + QStringLiteral("dtd.var")), "DTD"},
        {"not a pivot", QByteArray(golden).replace("3C726F6F743E", "3C6E6F743E"), "не является сводной таблицей"},
    };
    const int before = reportCount();
    int n = 0;
    for (const auto& c : cases) {
        const QString file = dir.filePath(QStringLiteral("bad%1.var").arg(++n));
        SaveStringToFile(file, c.bytes);
        answerFiles({file});
        // The file has to be refused before the import dialog appears, so a call to this stub is
        // itself a failure.
        acceptImport([&](TfmUserReportDialogImport&) { ADD_FAILURE() << c.what << ": the dialog was shown"; });
        EXPECT_TRUE(errorOf([&] { d.importReport(); }).contains(QString::fromUtf8(c.message))) << c.what;
    }
    EXPECT_EQ(reportCount(), before);
}

TEST_F(UserReportCatalogEndToEnd, TheCategoryIsFoundByItsExactNameAsAValueNeverAsStatementText)
{
    TfmUserReportDialog d(&admin);
    d.loadList();
    const QByteArray golden = LoadStringFromFile(kCatalogCorpus + QStringLiteral("golden.var"));
    // "продажи" must not match "Продажи", so case counts. The text with apostrophes would make a
    // condition true for every row if it were pasted into a statement; as a value it equals no
    // category and nothing is shown.
    const struct {
        QString category;
        QString shown;
    } cases[] = {
        {QStringLiteral("Продажи"), QStringLiteral("Продажи")},
        {QStringLiteral("продажи"), QString()},
        {QStringLiteral("x' or '1' = '1"), QString()},
        {QStringLiteral("Прочее"), QStringLiteral("Прочее")},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QStringLiteral("category.var"));
        // A fresh copy for every case, as the replacement below edits it in place and would find
        // nothing to replace the second time.
        QByteArray bytes = golden;
        // The file's bytes are in code page 1251, so the category is converted before it is
        // inserted, and the element searched for is converted too. The apostrophe is written as an
        // XML entity, which the reader turns back.
        QByteArray category = toCp1251(c.category).replace("'", "&apos;");
        bytes.replace(toCp1251(QStringLiteral("<userReportCategory>Продажи</userReportCategory>")),
                      "<userReportCategory>" + category + "</userReportCategory>");
        SaveStringToFile(file, bytes);
        answerFiles({file});
        // Tells a dialog that never opened apart from one that opened with an empty category.
        QString shown = QStringLiteral("(not shown)");
        TfmUserReportDialog::runImportDialog() = [&](TfmUserReportDialogImport& i) {
            shown = i.edCategory->text();
            EXPECT_EQ(i.categoryId() > 0, !c.shown.isEmpty());
            // Refuses the import once the field has been read, so these cases are not meant to add
            // reports.
            return false;
        };
        d.importReport();
        EXPECT_EQ(shown, c.shown) << c.category.toStdString();
    }
}

TEST_F(UserReportCatalogEndToEnd, TheMainWindowOpensTheCatalogueFromAnalysis)
{
    TfmMain main(context);
    // SetUp has installed the analysis subsystem before this window is built, so the menu item and
    // the dialog behind it must both be available.
    QAction* item = main.mainMenu()->item(QStringLiteral("mnUserReport"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(TAvailability::dialogAvailable(QLatin1String(kUserReportDialog)));
}

} // namespace
