// The exchange plan cards over zx-server: a new plan's bit on its first
// save, elements only once the plan is saved, the order buttons and the
// guard against another user's renumbering, a full unloading from the card,
// a plan saved to a file and loaded back, a hostile file refused, and the
// element card with its structure tree.

#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/forms/frMemo.h"
#include "framework/forms/frTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "reference/tests/ReferenceSuite.h"
#include "tasks/exchange/ExchangePlanInterfaces.h"
#include "tasks/exchange/ExchangePlanRules.h"
#include "tasks/TasksServices.h"
#include "tasks/steps/dmSync.h"
#include "tasks/exchange/frDBStructure.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTreeView>
#include <QTemporaryDir>

#include <functional>
#include <QToolBar>

#include <gtest/gtest.h>

// Drives the exchange plan list, the plan card and the element card through a main window, and
// checks results both in the open forms and in the database. The fixture installs the tasks
// subsystem, puts a scripted prompt in place of dialogs, and remembers the process-wide file and
// folder choosers so that a case may replace them. A case opens a card, acts on it through apply,
// a toolbar button or TExchangePlanInterfaces::runAction, then compares text(), which reads the
// card's table, with value(), which queries the database. Several cases use plan 1 and its
// elements, so what one changes there it has to leave usable for the others.
ZX_SUITE_LABELS(ExchangePlanCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class ExchangePlanCardEndToEnd : public ReferenceSuite {
protected:
    // A database of its own (the suite's server): it saves plans and runs them.
    void SetUp() override
    {
        // The base comes first because the window is built from the context it provides.
        ReferenceSuite::SetUp();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        scope = std::make_unique<TPromptServiceScope>(&prompt);
        // The choosers are returned by reference, so these are copies of the functions in force
        // before the case assigns its own.
        saveFile = TExchangePlanInterfaces::chooseSaveFile();
        openFile = TExchangePlanInterfaces::chooseOpenFile();
        folder = TExchangePlanInterfaces::chooseFolder();
    }
    void TearDown() override
    {
        // The lambdas a case assigns capture its local variables by reference. Those are gone once
        // the body ends, so a lambda left in place would touch dead objects when next called.
        TExchangePlanInterfaces::chooseSaveFile() = saveFile;
        TExchangePlanInterfaces::chooseOpenFile() = openFile;
        TExchangePlanInterfaces::chooseFolder() = folder;
        // The window goes first, while the scripted prompt and the tasks subsystem are still there
        // for whatever its forms do on closing.
        main.reset();
        scope.reset();
        UninstallTasksSubsystem();
        ReferenceSuite::TearDown();
    }
    // Asks the database and not the card, so it shows what was really stored. The first row comes
    // back as text, which is why numbers are compared with strings such as "4".
    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    static QString text(TDataSet& t, const char* field) { return CellText(t, field); }

    // Opens the card with an empty key, which starts a new record, and fills in three fields.
    // Nothing is saved here: the caller decides when to call apply. The remote node is the first
    // ten characters of the name, so "Несохранённый" gives "Несохранён". Returns null when the
    // card did not open, which each caller asserts on.
    TfmCard* newPlan(const QString& name)
    {
        TfmCard* card = openCard("fiExchangePlanCard", QString());
        if (!card)
            return nullptr;
        card->table.fieldByName("name")->setValue(TJValue(name));
        card->table.fieldByName("thisNode")->setValue(TJValue(QStringLiteral("ZX")));
        card->table.fieldByName("remoteNode")->setValue(TJValue(name.left(10)));
        return card;
    }
    // Gives null both when no page has this caption and when the page's frame is not a TfrTable.
    static TfrTable* page(TfmCard& card, const QString& caption)
    {
        return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
    }
    // Takes a snapshot of the page as "id:number" pairs. Sorting them by text makes the result
    // independent of the order in which the page shows its rows, so only the numbers themselves
    // can make a comparison fail.
    static QString numbers(TfrTable& page)
    {
        QStringList list;
        TJTable& t = page.table;
        const TJValue current = t.fieldByName("id")->value();
        for (t.first(); !t.eof(); t.next())
            list << text(t, "id") + ":" + text(t, "unloadOrderNumber");
        // The order buttons work on the current row, so the walk through the table must end where
        // it began. Otherwise the next click would move another row.
        t.locate("id", current);
        list.sort();
        return list.join(' ');
    }
    // The assertion leaves only this helper, not the calling case: with a missing button the case
    // is marked failed but runs on.
    static void click(TfrTable& page, const char* button)
    {
        QAction* a = page.toolBar->findChild<QAction*>(QLatin1String(button));
        ASSERT_TRUE(a) << button;
        a->trigger();
    }

    // Declared before scope, which holds its address, so that it is destroyed after it.
    TScriptedPrompt prompt;
    std::unique_ptr<TPromptServiceScope> scope;
    std::function<QString(QWidget*, const QString&)> saveFile;
    std::function<QString(QWidget*)> openFile;
    std::function<QString(QWidget*, const QString&, const QString&)> folder;
    std::unique_ptr<TfmMain> main;
};

TEST_F(ExchangePlanCardEndToEnd, TheMenuOpensTheListWithoutDeletion)
{
    QAction* item = main->mainMenu()->item(QStringLiteral("mnExchangePlan"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiExchangePlan"));
    ASSERT_TRUE(list);
    // The list fills in after the form appears, so the case keeps the event loop running for up to
    // 20 seconds before it looks for a row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    EXPECT_FALSE(list->canDelete);
    ASSERT_TRUE(list->table.locate("id", TJValue(1)));
    EXPECT_EQ(text(list->table, "name"), "Бухгалтерия");
}

// A plan's mask is a single bit. With 1 and 2 taken the first new plan gets 4, and because that
// one is stored before the second is saved, the second gets 8. The defaults are read before the
// first save, so they come from the opening of the card.
TEST_F(ExchangePlanCardEndToEnd, ANewPlanGetsItsDefaultsAndTheFirstFreeBitOnSave)
{
    TfmCard* card = newPlan(QStringLiteral("Склад"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->table.fieldByName("fileTemplate")->asString(), DefaultExchangeEnvelope());
    EXPECT_EQ(text(card->table, "sync_id_template"), "00000001-TTTT-IIII-IIII-IIIIIIIIIIII");
    EXPECT_EQ(text(card->table, "dateTimeFormat"), "yyyy-MM-dd'T'HH:mm:ss");
    // The demo's plans hold 1 and 2, the deleted-marked one too.
    ASSERT_TRUE(card->apply(true));
    const QString id = text(card->table, "id");
    EXPECT_EQ(value("select mask from tbExchangePlan where id = " + id), "4");
    // The envelope's lines are joined by bare carriage returns, so this comparison also shows that
    // they survive the way to the database.
    EXPECT_EQ(value("select fileTemplate from tbExchangePlan where id = " + id), DefaultExchangeEnvelope());
    // A later save keeps it.
    card->table.edit();
    card->table.fieldByName("remoteNode")->setValue(TJValue(QStringLiteral("SKL")));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value("select mask from tbExchangePlan where id = " + id), "4");
    TfmCard* second = newPlan(QStringLiteral("Филиал"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->apply(true));
    EXPECT_EQ(value("select mask from tbExchangePlan where id = " + text(second->table, "id")), "8");
}

// An element refers to its plan by id, so both detail pages refuse to insert until the plan has
// been saved. doMenuInsert returns true in either case, refused or opened, so the case tells them
// apart by the question asked and by the list of open element cards.
TEST_F(ExchangePlanCardEndToEnd, ElementsAndConvertersComeOnlyAfterTheFirstSave)
{
    TfmCard* card = newPlan(QStringLiteral("Новый"));
    ASSERT_TRUE(card);
    const std::pair<const char*, const char*> pages[] = {
        {"Элементы", "Перед добавлением таблицы необходимо сохранить карточку плана обмена."},
        {"Конвертеры", "Перед добавлением конвертера необходимо сохранить карточку плана обмена."}};
    for (const auto& [caption, info] : pages) {
        TfrTable* p = page(*card, QString::fromUtf8(caption));
        ASSERT_TRUE(p) << caption;
        // Clearing first makes sure that the last question checked below was asked for this page
        // and not for the one before.
        prompt.clear();
        prompt.answer(idOk);
        EXPECT_TRUE(fi("fiExchangePlanCard")->doMenuInsert(card, &p->table));
        EXPECT_EQ(prompt.lastQuestion().text, QString::fromUtf8(info));
    }
    EXPECT_TRUE(fi("fiExchangePlanTableCard")->openForms().empty());
    ASSERT_TRUE(card->apply(true));
    TfrTable* elements = page(*card, "Элементы");
    EXPECT_TRUE(fi("fiExchangePlanCard")->doMenuInsert(card, &elements->table));
    TfmCard* element = loaded(lastForm<TfmCard>(fi("fiExchangePlanTableCard")));
    ASSERT_TRUE(element);
    // The new element takes its plan's id and name from the card it was inserted from, and starts
    // with unloading switched on.
    EXPECT_EQ(text(element->table, "exchangePlan_id"), text(card->table, "id"));
    EXPECT_EQ(text(element->table, "exchangePlan"), "Новый");
    EXPECT_EQ(text(element->table, "isUnloaded"), "1");
}

// Each button has to leave the numbers as an unbroken 1 to 4, so moving one row shifts others. The
// moves build on each other, and each expected string is the starting point of the next click.
TEST_F(ExchangePlanCardEndToEnd, OrderButtonsMoveRowsAndIgnoreARowRenumberedMeanwhile)
{
    TfmCard* card = openCard("fiExchangePlanCard", "1");
    ASSERT_TRUE(card);
    TfrTable* p = page(*card, "Элементы");
    ASSERT_TRUE(p);
    const QString start = "14400:1 14401:2 14402:3 14403:4";
    ASSERT_EQ(numbers(*p), start);
    // At the ends nothing moves.
    ASSERT_TRUE(p->table.locate("id", TJValue(14403)));
    click(*p, "btIncreaseNumber");
    click(*p, "btLastNumber");
    ASSERT_TRUE(p->table.locate("id", TJValue(14400)));
    click(*p, "btDecreaseNumber");
    click(*p, "btFirstNumber");
    EXPECT_EQ(numbers(*p), start);
    // The same check in the database, so that an unwanted move cannot hide behind a page that was
    // not refreshed. The inner select fixes the order in which the numbers are joined.
    EXPECT_EQ(value("select list(unloadOrderNumber) from (select unloadOrderNumber from tbExchangePlanTable "
                    "where exchangePlan_id = 1 order by id)"),
              "1,2,3,4");

    ASSERT_TRUE(p->table.locate("id", TJValue(14401)));
    // 14401 goes from 2 to 4, and the rows behind it close the gap: 14402 from 3 to 2, 14403 from
    // 4 to 3.
    click(*p, "btLastNumber");
    EXPECT_EQ(numbers(*p), "14400:1 14401:4 14402:2 14403:3");
    // The moved row stays current after the page is refreshed, so the next clicks go on moving
    // 14401.
    EXPECT_EQ(text(p->table, "id"), "14401");
    // A swap with the neighbour: 14401 goes from 4 to 3 and 14403 from 3 to 4.
    click(*p, "btDecreaseNumber");
    EXPECT_EQ(numbers(*p), "14400:1 14401:3 14402:2 14403:4");
    // 14401 goes from 3 to 1, and only the rows that were before it move down: 14400 from 1 to 2,
    // 14402 from 2 to 3. 14403 keeps 4.
    click(*p, "btFirstNumber");
    EXPECT_EQ(numbers(*p), "14400:2 14401:1 14402:3 14403:4");

    // Another user puts 14402 first; this page still shows it third.
    RunSQL(admin, "update tbExchangePlanTable set unloadOrderNumber = case when id = 14402 then 1 "
                  "when unloadOrderNumber < 3 then unloadOrderNumber + 1 else unloadOrderNumber end "
                  "where exchangePlan_id = 1");
    ASSERT_TRUE(p->table.locate("id", TJValue(14402)));
    // The page sends 3 as the row's number, but the database now has 1, so the guarded statement
    // matches nothing. Without the guard it would work on whatever rows hold 3 and 4, and swap
    // 14400 with 14403, which nobody asked for.
    click(*p, "btIncreaseNumber");
    // Nothing moved; the page shows the numbers as they are now.
    EXPECT_EQ(numbers(*p), "14400:3 14401:2 14402:1 14403:4");
    EXPECT_EQ(value("select unloadOrderNumber from tbExchangePlanTable where id = 14403"), "4");
}

TEST_F(ExchangePlanCardEndToEnd, AFullUnloadingFromTheCardShowsTheNewMessageNumber)
{
    TfmCard* card = openCard("fiExchangePlanCard", "1");
    ASSERT_TRUE(card);
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    // The row index is taken before the run and used again after it, so it also relies on the
    // inspector keeping its rows in place.
    const int templateRow = rows->findRowByFieldName("sync_id_template");
    ASSERT_GE(templateRow, 0);
    const QString before = text(card->table, "messNumber");
    TExchangePlanInterfaces::runAction(*card, "Полная выгрузка данных");
    // The plan is already saved, so the run starts without the question that an unsaved plan gets.
    EXPECT_TRUE(prompt.questions().isEmpty());
    // The card's own record is read here, not the database: runAction has to refresh it before it
    // returns.
    EXPECT_EQ(text(card->table, "messNumber"), QString::number(before.toInt() + 1));
    // The identifiers sent cannot change any more.
    EXPECT_TRUE(rows->isRowReadOnly(templateRow));

    // A failing run raises its reason; the card stays as it was.
    RunSQL(admin, "update tbExchangePlan set outPath = '/etc' where id = 1");
    const QString reason = errorOf([&] { TExchangePlanInterfaces::runAction(*card, "Выгрузка данных"); });
    EXPECT_EQ(reason, "Папка исходящих файлов \"/etc\" лежит вне папки данных сервера.");
    // Other cases open plan 1 as well, so its folder is put back.
    RunSQL(admin, "update tbExchangePlan set outPath = 'Exchange/Бухгалтерия/Out' where id = 1");
}

TEST_F(ExchangePlanCardEndToEnd, TheFolderButtonsWriteTheChosenFolderIntoABrowsedRecord)
{
    TfmCard* card = openCard("fiExchangePlanCard", "1");
    ASSERT_TRUE(card);
    QTemporaryDir dir;
    struct Case {
        const char* field;
        const char* title;
    };
    const Case cases[] = {{"inPath", "Укажите папку для входящих файлов"},
                          {"outPath", "Укажите папку для исходящих файлов"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QString asked, start;
        TExchangePlanInterfaces::chooseFolder() = [&](QWidget*, const QString& title, const QString& from) {
            asked = title;
            start = from;
            return dir.path();
        };
        // Leaves the table browsing, so that the button has to start the edit itself. On the
        // second pass it also drops the path chosen on the first.
        card->table.cancel();
        const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QLatin1String(c.field));
        ASSERT_GE(row, 0);
        card->rowButtonClick(row, 0);
        EXPECT_EQ(asked, QString::fromUtf8(c.title));
        // The stored folder is no folder of this machine: the chooser starts anywhere.
        EXPECT_EQ(start, QString());
        EXPECT_TRUE(card->table.isEditing());
        EXPECT_EQ(text(card->table, c.field), dir.path());
        // Cancelled: nothing changes.
        TExchangePlanInterfaces::chooseFolder() = [&](QWidget*, const QString&, const QString& from) {
            start = from;
            return QString();
        };
        // The field now holds a folder that exists on this machine, so this time the chooser
        // starts from it. The empty answer stands for a cancelled dialog and must not blank the
        // field.
        card->rowButtonClick(row, 0);
        EXPECT_EQ(start, dir.path());
        EXPECT_EQ(text(card->table, c.field), dir.path());
    }
    // Drops the temporary path, so that plan 1 keeps the folders it had stored.
    card->table.cancel();
}

TEST_F(ExchangePlanCardEndToEnd, RunningAnUnsavedPlanAsksFirstAndCancelSendsNothing)
{
    TfmCard* card = newPlan(QStringLiteral("Несохранённый"));
    ASSERT_TRUE(card);
    // The answer is queued before the action, because the question is asked and answered inside
    // runAction.
    prompt.answer(idCancel);
    TExchangePlanInterfaces::runAction(*card, "Выгрузка данных");
    EXPECT_EQ(prompt.lastQuestion().text,
              "Перед выполнением операции необходимо сохранить карточку плана обмена. План обмена будет сохранен.");
    // Cancelling stops the save as well as the run, so no row with this name may exist.
    EXPECT_EQ(value("select count(*) from tbExchangePlan where name = 'Несохранённый'"), "0");
}

// Compares the server's own description of the plan before and after each load. Loading the plan's
// own file has to reproduce it exactly, and a file naming an unknown table has to be refused as a
// whole, without replacing a part of the plan.
TEST_F(ExchangePlanCardEndToEnd, APlanSavedToAFileLoadsBackAndAHostileFileChangesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plan.xml");
    TfmCard* card = openCard("fiExchangePlanCard", "1");
    ASSERT_TRUE(card);
    QString proposed;
    TExchangePlanInterfaces::chooseSaveFile() = [&](QWidget*, const QString& name) {
        proposed = name;
        return file;
    };
    TExchangePlanInterfaces::runAction(*card, "Сохранить план обмена...");
    EXPECT_EQ(proposed, "Бухгалтерия");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    EXPECT_TRUE(bytes.contains("\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n"));
    // Equal counts mean that each line feed belongs to a CR LF pair, with no bare one among them.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    // The reference for both comparisons below, taken before anything is loaded.
    const QString stored = TSystemRequests(admin).getExchangePlanXML(1);

    TExchangePlanInterfaces::chooseOpenFile() = [&](QWidget*) { return file; };
    TExchangePlanInterfaces::runAction(*card, "Загрузить план обмена...");
    EXPECT_EQ(TSystemRequests(admin).getExchangePlanXML(1), stored);

    QByteArray hostile = bytes;
    // Just one table name is changed, so the rest of the file stays loadable. If the text were not
    // found, the file would load as before and the expected reason would be missing.
    hostile.replace("table=\"tbOKEI\"", "table=\"tbUnknown\"");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(hostile);
    // Closing writes out the buffered bytes before the card reads the file again.
    out.close();
    const QString reason = errorOf([&] { TExchangePlanInterfaces::runAction(*card, "Загрузить план обмена..."); });
    EXPECT_EQ(reason, "Таблица \"tbUnknown\" из описания плана обмена не найдена в базе данных.");
    EXPECT_EQ(TSystemRequests(admin).getExchangePlanXML(1), stored);
}

TEST_F(ExchangePlanCardEndToEnd, TheElementCardShowsTheStructureTreeAndCopiesATemplate)
{
    // The clients' element (a plan loaded from a file gets its elements anew).
    const QString element = value("select e.id from tbExchangePlanTable e join tbTable t on t.id = e.table_id "
                                  "where e.exchangePlan_id = 1 and t.name = 'tbClient'");
    TfmCard* card = openCard("fiExchangePlanTableCard", element);
    ASSERT_TRUE(card);
    auto* tree = card->findChild<TfrDBStructure*>("frDBStructure");
    ASSERT_TRUE(tree);
    auto* splitter = card->findChild<QSplitter*>("spDBStructure");
    ASSERT_TRUE(splitter);
    EXPECT_EQ(splitter->handleWidth(), 8);
    const qint64 clients = value("select id from tbTable where name = 'tbClient'").toLongLong();
    // The tree opens on the element's own table, without any click.
    EXPECT_EQ(tree->focusedId(), clients);
    // Before its first expansion a table has a single placeholder child, which lets it be shown as
    // expandable without its fields.
    EXPECT_EQ(tree->childNames(clients), QStringList{"..."});
    // The first expansion replaces the placeholder with the fields and returns true. The repeated
    // call below finds them in place and returns false.
    EXPECT_TRUE(tree->expandTable(clients));
    const QStringList fields = tree->childNames(clients);
    EXPECT_TRUE(fields.contains("id", Qt::CaseInsensitive) && fields.contains("name", Qt::CaseInsensitive));
    for (const QString& f : fields)
        EXPECT_FALSE(IsSystemSyncField(f)) << f.toStdString();
    EXPECT_FALSE(tree->expandTable(clients));
    // Field ids: -(table × 1000) - position.
    for (const TfrDBStructure::TRow& r : tree->rows())
        if (r.parentId == clients)
            EXPECT_TRUE(r.id <= -clients * 1000 && r.id > -clients * 1000 - 1000) << r.id;
    // On a field node there is nothing to copy all of: the clipboard keeps what it held.
    QApplication::clipboard()->setText("held");
    ASSERT_TRUE(tree->locateTable(clients));
    const QModelIndex tableIndex = tree->treeList->currentIndex();
    tree->treeList->setCurrentIndex(tree->treeList->model()->index(0, 0, tableIndex));
    // Field nodes have negative ids and tables positive ones, so the sign tells that the focus has
    // moved to a field. For table 12 the fields would lie from -12000 down to -12999.
    EXPECT_LT(tree->focusedId(), 0);
    EXPECT_FALSE(tree->focusedHasChildren());
    tree->mnCopyAllClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "held");
    tree->mnCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), fields.first());
    ASSERT_TRUE(tree->locateTable(clients));
    EXPECT_TRUE(tree->focusedHasChildren());
    tree->mnCopyAllClick();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, ElementTemplateText("tbClient", fields));
    const QStringList lines = copied.split("\r\n");
    // One line for each field, plus the opening and the closing tag.
    ASSERT_EQ(lines.size(), fields.size() + 2);
    EXPECT_EQ(lines.first(), "<tbClient>");
    EXPECT_EQ(lines.last(), "</tbClient>");
    // indexOf with a regular expression takes only a match of the whole string, so "client_id" is
    // not mistaken for "id". It finds the name in the letter case the database uses: a field ID
    // gives "<ID>#@ID#</ID>", indented by two spaces.
    EXPECT_TRUE(lines.contains("  <" + fields[fields.indexOf(QRegularExpression("id", QRegularExpression::CaseInsensitiveOption))]
                               + ">#@"
                               + fields[fields.indexOf(QRegularExpression("id", QRegularExpression::CaseInsensitiveOption))]
                               + "#</" + fields[fields.indexOf(QRegularExpression("id", QRegularExpression::CaseInsensitiveOption))] + ">"));

    // Blank texts are stored as NULL and the plan's page then shows no template.
    card->table.edit();
    card->table.fieldByName("sqlFilter")->setValue(TJValue(QStringLiteral("   \r\n ")));
    ASSERT_TRUE(card->apply(true));
    // The coalesce tells a stored NULL from an empty string, which would come back as empty text.
    EXPECT_EQ(value("select coalesce(sqlFilter, 'null') from tbExchangePlanTable where id = " + element), "null");
}

// Picking a table fills the caption only when it is still empty: with nothing typed it becomes
// "Задачи", while "Мои задачи" stays as typed.
TEST_F(ExchangePlanCardEndToEnd, ChoosingATableNamesAnUnnamedElementAfterIt)
{
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {{"", "Задачи"}, {"Мои задачи", "Мои задачи"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The list holds field names and values in turn, which the new record starts with. Here it
        // stands in for a plan card from which the element would be inserted.
        TfmCard* card = openCard("fiExchangePlanTableCard", QString(),
                                 {QStringLiteral("exchangePlan_id"), 1, QStringLiteral("exchangePlan"),
                                  QStringLiteral("Бухгалтерия")});
        ASSERT_TRUE(card);
        if (*c.typed)
            card->table.fieldByName("caption")->setValue(TJValue(QString::fromUtf8(c.typed)));
        card->table.fieldByName("table_id")->setValue(TJValue(value("select id from tbTable where name = 'tbStep'").toInt()));
        card->table.fieldByName("tableCaption")->setValue(TJValue(QStringLiteral("Задачи")));
        EXPECT_EQ(text(card->table, "caption"), QString::fromUtf8(c.expected));
        // The record was never meant to be saved; cancelling first lets the card close without
        // unsaved changes.
        card->table.cancel();
        card->close();
    }
}

} // namespace
