// The machine search: which rows a typed text keeps, and the dialog over the
// demo fleet of the shared zx-server. The demo's machines: 31 "ТА-31 Кофе",
// 32 "ТА-32 Снеки" and 34 "ТА-34 Снеки" at point 72, 33 "ТА-33 Вода", 35
// "ТА-35 Кофе Talento" and 36 "Постамат 36" at point 73, 37 in the warehouse,
// 39 "ТА-39 Комби" of the second firm; serial numbers "SN-00" and the id.
// The demo has further snack machines at point 73.
// smirnov may see 31, 32 and 34 only; petrova the first firm's points only.

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/machine/fmVMSearch.h"
#include "framework/controls/DelayMaskEdit.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridView.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

// Checks the machine search through the dialog's static functions rowMatches and machinesSql,
// which need no server, and then through the whole dialog over a logged-in connection. There the
// list arrives while the event loop runs, typing starts a delay timer, the rows are filtered after
// the pause, and the current row of table decides chosenVmId. The fixture's helpers keep to that
// order: openLoaded waits for an active table and typeAndWait for the timer to stop before
// shownIds reads the rows. Many expectations are fixed ids and texts of the demo data, so the two
// must change together.
ZX_SUITE_LABELS(VMSearchEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

// ---- Which rows a text keeps

namespace {

// typed is the raw text of the edit, before trimming, and kept is the answer expected of
// rowMatches.
struct VmSearchMatchCase {
    const char* what;
    const char* typed;
    // point, name, location, model, serial number
    QStringList values;
    bool kept;
};

} // namespace

TEST(VMSearchMatch, KeepsARowWhenTheTrimmedTextIsInAnyOfItsFiveValues)
{
    const QStringList vm = {QStringLiteral("Точка 72, бизнес-центр"), QStringLiteral("ТА-31 Кофе"),
                            QStringLiteral("1 этаж, у входа"), QStringLiteral("Kikko Max"), QStringLiteral("SN-0031")};
    // In Qt every string contains the empty one, so a text that trims to nothing needs a rule of
    // its own; without it the first two cases would keep the row. Each value is searched
    // separately: the name ends in "Кофе" and the location begins with "1 этаж", so "Кофе 1 этаж"
    // would match if the values were joined with a space.
    const VmSearchMatchCase cases[] = {
        {"nothing typed keeps nothing", "", vm, false},
        {"blanks only keep nothing", "   \t ", vm, false},
        {"the point", "бизнес", vm, true},
        {"the name", "Кофе", vm, true},
        {"the location", "у входа", vm, true},
        {"the model", "kikko", vm, true},
        {"the serial number", "sn-0031", vm, true},
        {"blanks around are dropped", "  кофе  ", vm, true},
        {"blanks inside stay", "Кофе  ТА", vm, false},
        {"Cyrillic in any case", "ТОЧКА 72, БИЗНЕС-ЦЕНТР", vm, true},
        {"mixed case", "кОфЕ", vm, true},
        {"a text over two values is no match", "Кофе 1 этаж", vm, false},
        {"text absent everywhere", "Вода", vm, false},
        {"ё is not е", "Кофё", vm, false},
        {"empty values", "а", {QString(), QString(), QString(), QString(), QString()}, false},
        {"only the last value holds it", "0031", {QString(), QString(), QString(), QString(), QStringLiteral("SN-0031")},
         true},
    };
    for (const VmSearchMatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TfmVMSearch::rowMatches(QString::fromUtf8(c.typed), c.values), c.kept);
    }
}

// The monitor restricts its tree by the same two clauses: a machine the
// search finds is one the monitor can show.
TEST(VMSearchMatch, OnlyTheAdminLoginInAnyCaseSeesEveryFirmAndMachine)
{
    // The expected clauses are compared letter by letter, leading blanks included. A user passes
    // either by the flag for all firms or machines, or by a row of his own. For a firm that row
    // must also have hasAccess = 1, while for a machine its existence is enough.
    const QString firms = QStringLiteral(
        " And (FirmFilterUser.allFirms = 1 or  exists(select id from tbUserFirm where user_id = 17 and "
        "firm_id = S.firm_id and hasAccess = 1))");
    const QString machines = QStringLiteral(
        " And (FirmFilterUser.allVms = 1 or  exists(select id from tbUserVm where user_id = 17 and vm_id = Main.id))");
    // "admin2" shows that the whole login is compared and not just its beginning. An empty login
    // is restricted like any ordinary user.
    const struct {
        const char* login;
        bool restricted;
    } cases[] = {{"admin", false}, {"Admin", false}, {"ADMIN", false}, {"smirnov", true}, {"admin2", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        // 17 is just a number to find again in the text: the statement is built here and not run.
        const QString sql = TfmVMSearch::machinesSql(17, QString::fromUtf8(c.login));
        // The join stands in both forms of the statement. The restricting clauses refer to its
        // alias FirmFilterUser, so they could not work without it.
        EXPECT_TRUE(sql.contains(QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = 17 ")));
        EXPECT_TRUE(sql.contains(QStringLiteral("where Main.isDeleted = 0")));
        // The end of the statement must hold both clauses, firms first. For an administrator a
        // failed endsWith proves little, since a single clause could still be there, so the next
        // two checks look for each table by name.
        EXPECT_EQ(sql.endsWith(firms + machines), c.restricted) << sql.toStdString();
        EXPECT_EQ(sql.contains(QStringLiteral("tbUserFirm")), c.restricted);
        EXPECT_EQ(sql.contains(QStringLiteral("tbUserVm")), c.restricted);
    }
}

// ---- The dialog over zx-server

class VMSearchEndToEnd : public ServerSuite {
public:
    // Runs once for the suite, so the tests share one server and a change one of them made to the
    // demo data would be seen by the next.
    static void SetUpTestSuite() { shareServer(); }

protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so no test starts
        // without a server and a login.
        ASSERT_TRUE(serverReady());
        ASSERT_TRUE(logIn(admin));
    }

    // The dialog shown over the connection, once its list has come.
    std::unique_ptr<TfmVMSearch> openLoaded(TJClient& connection)
    {
        auto dialog = std::make_unique<TfmVMSearch>(&connection);
        dialog->show();
        // The wait runs the event loop, which the reply needs to get through. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value; after a timeout the
        // caller still gets the dialog, with its table inactive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->table.active(); }, 20000));
        return dialog;
    }
    // Key by key, as a keyboard of any layout types it (QTest's own typing
    // knows Latin letters only).
    static void typeText(QWidget* widget, const QString& text)
    {
        // Each character travels as the text of its own key event, with no key code that would
        // have to match it.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // The text typed and the list re-filtered as the pause after it does.
    static void typeAndWait(TfmVMSearch& dialog, const QString& text)
    {
        // Clearing first makes the text replace the earlier one instead of adding to it.
        dialog.edSearch->clear();
        typeText(dialog.edSearch, text);
        // Callers read the rows as soon as this returns, so they rely on the filtering being done
        // once the timer is no longer active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.edSearch->delayTimer()->isActive(); }, 5000));
    }
    static QList<int> shownIds(TfmVMSearch& dialog)
    {
        QList<int> ids;
        TDataSet& t = dialog.table;
        // A table that is not open counts as showing nothing, so its fields are not touched.
        if (!t.active())
            return ids;
        TField* id = t.fieldByName(QStringLiteral("id"));
        // Goes through the records by index instead of moving the current row, because chosenVmId
        // depends on that row.
        for (int row = 0; row < t.recordCount(); ++row)
            ids << int(id->intAt(t.recordAt(row)));
        // Sorted by id, so the expected lists hold whatever order the grid shows.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Keys and double clicks are sent to this inner pane, the widget that takes the focus, and not
    // to the GridView around it.
    static QAbstractItemView* gridPane(TfmVMSearch& dialog) { return dialog.grid->pane(TGridPaneSide::Center); }
    // Whether all the machines are among the rows shown.
    static bool showsAll(TfmVMSearch& dialog, const QList<int>& machines)
    {
        // For texts that further demo machines match too: the named ones must be there, and others
        // may be.
        const QList<int> ids = shownIds(dialog);
        return std::all_of(machines.begin(), machines.end(), [&](int id) { return ids.contains(id); });
    }

    TJClient admin;
    // The prompt is declared before the scope that points to it, so it is destroyed after it. The
    // dialogs are local to the test bodies and are gone before the connection and the prompt.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(VMSearchEndToEnd, OpensEmptyAndFiltersOnlyOnceTheTypingPauses)
{
    auto dialog = openLoaded(admin);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Поиск торгового автомата"));
    EXPECT_EQ(dialog->size(), QSize(623, 295));
    EXPECT_EQ(dialog->minimumSize(), QSize(550, 250));
    EXPECT_EQ(dialog->edSearch->Delay(), 250);
    EXPECT_EQ(dialog->table.recordCount(), 0) << "nothing typed, nothing shown";
    EXPECT_EQ(dialog->grid->model()->rowCount(), 0);
    EXPECT_EQ(dialog->chosenVmId(), 0);
    EXPECT_TRUE(prompt.questions().isEmpty());

    typeText(dialog->edSearch, QStringLiteral("ко"));
    // typeText sends its key events straight to the edit and does not wait for the 250 ms pause,
    // so a filter that ran on each key would show its rows here.
    EXPECT_EQ(dialog->table.recordCount(), 0) << "no filtering while the user types";
    // Waits for the rows themselves and not for the timer, so it proves that the pause alone,
    // without Enter, brings the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->table.recordCount() > 0; }, 5000));
    // "Кофе" in three names and "Комби" in one, "фуд-корт" and "корпус" in
    // two locations.
    EXPECT_EQ(shownIds(*dialog), (QList<int>{31, 32, 35, 39, 40, 1062}));
    EXPECT_EQ(dialog->grid->model()->rowCount(), 6);
    EXPECT_EQ(dialog->table.recNo(), 1) << "the first row kept is current";
    // With a current row its id is given; with an empty list it was 0 above.
    EXPECT_NE(dialog->chosenVmId(), 0);
}

TEST_F(VMSearchEndToEnd, FindsByPointNameLocationModelAndSerialNumberWhateverTheCase)
{
    auto dialog = openLoaded(admin);
    // The cases run one after another in the same dialog, so the last two, which match nothing,
    // also show that the rows of an earlier text are taken away. Model and serial number are
    // searched without having a column, so a row may be kept although the text is nowhere to be
    // seen in it.
    const struct {
        const char* typed;
        QList<int> ids;
    } cases[] = {
        {"ТОЧКА 72", {31, 32, 34}},          // the point
        {"  вода  ", {33}},                  // the name, blanks around
        {"зал ожидания", {33, 35, 1062}},    // the location
        {"FOOD BOX", {32, 33, 34, 61}},      // the model, not shown
        {"sn-003", {31, 32, 33, 34, 35, 36, 37, 39}}, // the serial number, not shown; 38 is written off
        {"   ", {}},
        {"нет такого", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeAndWait(*dialog, QString::fromUtf8(c.typed));
        EXPECT_EQ(shownIds(*dialog), c.ids);
    }
}

TEST_F(VMSearchEndToEnd, ColumnsAreThePointTheMachineAndItsLocationSortedByAHeaderClick)
{
    auto dialog = openLoaded(admin);
    GridView* grid = dialog->grid;
    const QStringList fields = {QStringLiteral("point"), QStringLiteral("name"), QStringLiteral("location")};
    const QStringList captions = {QStringLiteral("Торговая точка"), QStringLiteral("Торговый автомат"),
                                  QStringLiteral("Местоположение")};
    QList<int> columns;
    for (const QString& f : fields)
        columns << grid->columnOf(f);
    // Comparing the whole list checks order and number at once; a field without a column would
    // fail here as well.
    EXPECT_EQ(grid->paneColumns(TGridPaneSide::Center), columns) << "the three columns in order, nothing else";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid->model()->headerData(columns[i], Qt::Horizontal).toString(), captions[i]);

    typeAndWait(*dialog, QStringLiteral("снеки"));
    ASSERT_TRUE(showsAll(*dialog, {32, 34, 61}));
    // Names are read from the grid's model, top to bottom, because the order on screen is what the
    // header clicks are to change.
    const auto namesShown = [&] {
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names << grid->model()->index(row, columns[1]).data().toString();
        return names;
    };
    // The three snack machines of the first points, in the order shown.
    const QStringList known = {QStringLiteral("ТА-32 Снеки"), QStringLiteral("ТА-34 Снеки"),
                               QStringLiteral("ТА-61 Снеки, проходная")};
    // Keeps the three known names in the order shown and drops the rest, since other snack
    // machines may stand between them.
    const auto knownShown = [&] {
        QStringList names = namesShown();
        names.removeIf([&](const QString& name) { return !known.contains(name); });
        return names;
    };
    BandedHeaderView* header = grid->header(TGridPaneSide::Center);
    ASSERT_TRUE(header);
    // Emitting the header's signal takes the place of a mouse click. The first one on this column
    // sorts upwards, the second one downwards.
    emit header->sectionClicked(columns[1]);
    const QStringList ascending = namesShown();
    // Sorting must neither lose nor repeat a row.
    EXPECT_EQ(ascending.size(), shownIds(*dialog).size());
    EXPECT_EQ(knownShown(), known);
    emit header->sectionClicked(columns[1]);
    QStringList descending = namesShown();
    EXPECT_EQ(knownShown(), (QStringList{known[2], known[1], known[0]}));
    // The whole list is reversed and compared by name, so machines that share a name cannot upset
    // the comparison, whichever of them comes first.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending) << "the second click turns the order round";
    typeAndWait(*dialog, QStringLiteral("ТА-3"));
    // The order is still descending from the second click; ascending would put ТА-39 behind ТА-31
    // to ТА-35.
    EXPECT_EQ(namesShown().first(), QStringLiteral("ТА-39 Комби")) << "a new text keeps the order chosen";
}

TEST_F(VMSearchEndToEnd, EnterFiltersAtOnceAndAcceptsASingleRowOnly)
{
    auto dialog = openLoaded(admin);
    // The rows the text keeps after the pause.
    typeAndWait(*dialog, QStringLiteral("снеки"));
    // Kept as the reference: Enter must later give the same rows as the pause did.
    const QList<int> snacks = shownIds(*dialog);
    EXPECT_TRUE(showsAll(*dialog, {32, 34, 61}));
    // Empties the list again, so that rows found after Enter cannot be left over from this first
    // search.
    typeAndWait(*dialog, QString());
    ASSERT_EQ(dialog->table.recordCount(), 0);

    typeText(dialog->edSearch, QStringLiteral("снеки"));
    // The pause is still running at this point, so the rows read right after the key can only come
    // from Enter itself.
    EXPECT_TRUE(dialog->edSearch->delayTimer()->isActive());
    QTest::keyClick(dialog->edSearch, Qt::Key_Return);
    EXPECT_EQ(shownIds(*dialog), snacks) << "filtered without the pause";
    // QDialog::Rejected is 0, which is also the result before any answer, so it is the visible
    // dialog that shows nothing has been decided.
    EXPECT_TRUE(dialog->isVisible()) << "several rows: only filtered";
    EXPECT_EQ(dialog->result(), 0);

    dialog->edSearch->clear();
    typeText(dialog->edSearch, QStringLiteral("Вода"));
    // This is the Enter of the number pad, while the case above used Key_Return; both have to
    // work. "Вода" leaves one row, so a single key press both filters and accepts.
    QTest::keyClick(dialog->edSearch, Qt::Key_Enter);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog->chosenVmId(), 33);
    // 0 tells the caller that a machine was chosen and not one of its service documents.
    EXPECT_EQ(dialog->serviceDocumentId, 0);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(VMSearchEndToEnd, OkWithoutRowsSaysSoAndStays)
{
    auto dialog = openLoaded(admin);
    for (const char* typed : {"", "нет такого"}) {
        SCOPED_TRACE(typed);
        typeAndWait(*dialog, QString::fromUtf8(typed));
        // Drops the questions of the round before, so the counts below belong to this text alone.
        prompt.clear();
        QTest::mouseClick(dialog->btOk, Qt::LeftButton);
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Торговый автомат не найден."));
        EXPECT_TRUE(dialog->isVisible());
        // Enter in an empty grid does nothing at all.
        QTest::keyClick(gridPane(*dialog), Qt::Key_Return);
        EXPECT_EQ(prompt.questions().size(), 1);
        EXPECT_TRUE(dialog->isVisible());
    }
    // After two refusals the same dialog must still accept. The one row left is current by itself,
    // so OK needs no selection.
    typeAndWait(*dialog, QStringLiteral("Постамат"));
    QTest::mouseClick(dialog->btOk, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog->chosenVmId(), 36);
}

TEST_F(VMSearchEndToEnd, ArrowsGoToTheGridWhereEnterAndDoubleClickAcceptTheCurrentRow)
{
    for (const bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "double click" : "Enter");
        auto dialog = openLoaded(admin);
        typeAndWait(*dialog, QStringLiteral("снеки"));
        ASSERT_TRUE(showsAll(*dialog, {32, 34, 61}));
        QTest::keyClick(dialog->edSearch, Qt::Key_Down);
        QAbstractItemView* pane = gridPane(*dialog);
        EXPECT_EQ(dialog->focusWidget(), pane);
        EXPECT_TRUE(dialog->isVisible()) << "the arrow only moves the focus";
        // recNo counts from 1, as the first row had recNo 1 in the opening test, so 2 is the
        // second row. Model rows count from 0, which is why the double click below goes to row 1
        // for the same machine.
        dialog->table.setRecNo(2);
        // Taken before accepting, because which machine stands second depends on the order of the
        // rows; after the dialog closes the answer must still be this one.
        const int current = dialog->chosenVmId();
        if (doubleClick) {
            const QModelIndex cell = pane->model()->index(1, dialog->grid->columnOf(QStringLiteral("name")));
            // The pane's own signal is emitted, so no mouse position has to be worked out.
            emit pane->doubleClicked(cell);
        } else {
            QTest::keyClick(pane, Qt::Key_Return);
        }
        EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
        EXPECT_EQ(dialog->chosenVmId(), current);
    }
}

TEST_F(VMSearchEndToEnd, EscapeCancelsFromTheEditAndTheGrid)
{
    for (const bool fromGrid : {false, true}) {
        SCOPED_TRACE(fromGrid ? "grid" : "edit");
        auto dialog = openLoaded(admin);
        typeAndWait(*dialog, QStringLiteral("Вода"));
        // The cast gives both branches of the conditional the type QWidget*; without it the pane
        // and the edit are pointers to different classes.
        QTest::keyClick(fromGrid ? static_cast<QWidget*>(gridPane(*dialog)) : dialog->edSearch, Qt::Key_Escape);
        // A machine is current and would be accepted by Enter, but Escape must not take it. As
        // Rejected equals the initial result 0, the closed dialog is the real proof of cancelling.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    }
}

TEST_F(VMSearchEndToEnd, TheServicesMenuListsTheSevenNewestDocumentsButAuditsNewestFirst)
{
    auto dialog = openLoaded(admin);
    typeAndWait(*dialog, QStringLiteral("ТА-3"));
    // The menu is made for the current row, so machine 31 is made current first.
    ASSERT_TRUE(dialog->table.locate(QStringLiteral("id"), TJValue(31)));
    ASSERT_TRUE(dialog->btServicesDrop());
    // Of its visits of the last weeks, two audits among seven others, all of
    // which are listed; its weekly visits of the months before are older.
    const struct {
        // The newest document has id 2 and the next one id 1, followed by 22 and upwards, so a
        // list sorted by id in either direction would fail. The order wanted is that of the
        // visits, newest first.
        int id;
        const char* docNo;
        const char* kind;
    } expected[] = {
        {2, "ОБ-000106", "Инкассация"},
        {1, "ОБ-000101", "Загрузка"},
        {22, "ОБ-000085", "Инкассация"},
        {23, "ОБ-000079", "Без учёта денег"},
        {24, "ОБ-000073", "Инкассация"},
        {26, "ОБ-000058", "Инкассация"},
        {27, "ОБ-000050", "Без учёта денег"},
    };
    // With the five visits six weeks ago that changed its settings.
    ASSERT_EQ(FirstRowText(admin, QStringLiteral("select count(*) from tbDocVmService where vm_id = 31")),
              QStringLiteral("27"));
    const QList<QAction*> items = dialog->pmServices->actions();
    // The machine has 27 documents, so seven items show that the list is cut off. The test stops
    // on another number, since the loop uses the same index for expected.
    ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // An item reads number, date and kind, as in "№ОБ-000106 от ... - Инкассация". The date is
        // not fixed here, so the fixed text on both sides is matched and what lies between must
        // parse as a date with seconds.
        const QString text = items[i]->text();
        const QString head = QStringLiteral("№") + QString::fromUtf8(expected[i].docNo) + QStringLiteral(" от ");
        const QString tail = QStringLiteral(" - ") + QString::fromUtf8(expected[i].kind);
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(tail)) << text.toStdString();
        // The date between, to the second.
        const QString date = text.mid(head.size(), text.size() - head.size() - tail.size());
        EXPECT_TRUE(QDateTime::fromString(date, QStringLiteral("dd.MM.yyyy hh:mm:ss")).isValid()) << date.toStdString();
        EXPECT_TRUE(items[i]->isEnabled());
        // The item carries its document's id, which becomes serviceDocumentId when it is chosen.
        EXPECT_EQ(items[i]->data().toInt(), expected[i].id);
    }
    // btServicesDrop has returned and the menu is still open, so showing it does not block;
    // otherwise the test could not go on to pick an item.
    EXPECT_TRUE(dialog->pmServices->isVisible());
    // The menu's top left corner belongs on the button's bottom left one, in screen coordinates.
    const QPoint below = dialog->btServices->mapToGlobal(QPoint(0, dialog->btServices->height()));
    EXPECT_EQ(dialog->pmServices->pos(), below);

    // The document chosen is the answer, whatever row is current by then.
    ASSERT_TRUE(dialog->table.locate(QStringLiteral("id"), TJValue(33)));
    // The third item is document 22 of machine 31, while 33 is now current. The id must come from
    // the item, since looking it up again through the table would go to the wrong machine.
    items[2]->trigger();
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog->serviceDocumentId, 22);
}

TEST_F(VMSearchEndToEnd, AMachineWithoutOtherServicesGetsOneDisabledItem)
{
    auto dialog = openLoaded(admin);
    // 39 has an audit only, 37 no document at all.
    for (const int vm : {39, 37}) {
        SCOPED_TRACE(vm);
        // Builds a full serial number, SN-0039 for 39, so exactly one machine is left and current.
        typeAndWait(*dialog, QStringLiteral("SN-00%1").arg(vm));
        ASSERT_EQ(shownIds(*dialog), QList<int>{vm});
        // True even without a document to list: the result says whether there was a machine to
        // make the menu for.
        ASSERT_TRUE(dialog->btServicesDrop());
        const QList<QAction*> items = dialog->pmServices->actions();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0]->text(), QStringLiteral("Обслуживания не найдены"));
        EXPECT_FALSE(items[0]->isEnabled());
        // Closes the menu before the next round, and so that the last check of the test finds it
        // hidden.
        dialog->pmServices->hide();
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->serviceDocumentId, 0);

    typeAndWait(*dialog, QStringLiteral("нет такого"));
    EXPECT_FALSE(dialog->btServicesDrop()) << "no machine, no menu";
    EXPECT_TRUE(dialog->pmServices->actions().isEmpty()) << "the last machine's items are gone";
    EXPECT_FALSE(dialog->pmServices->isVisible());
}

TEST_F(VMSearchEndToEnd, EachUserFindsOnlyTheMachinesHeMayOpen)
{
    // smirnov is limited machine by machine and petrova by firm. The warehouse machine 37 and the
    // second firm's 39 are therefore missing for petrova, although the administrator finds both.
    const struct {
        const char* login;
        const char* password;
        QList<int> ids;
    } cases[] = {
        {"Admin", "", {31, 32, 33, 34, 35, 36, 37, 39, 61}},
        {"smirnov", "123", {31, 32, 34}},             // his machines only
        {"petrova", "123", {31, 32, 33, 34, 35, 36, 61}}, // her firm's points only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        // Each login gets its own connection, declared before the dialog and so destroyed after
        // it.
        TJClient user;
        ASSERT_TRUE(logIn(user, QString::fromUtf8(c.login), QString::fromUtf8(c.password)));
        auto dialog = openLoaded(user);
        typeAndWait(*dialog, QStringLiteral("sn-00"));
        EXPECT_EQ(shownIds(*dialog), c.ids);
    }
    TJClient smirnov;
    ASSERT_TRUE(logIn(smirnov, QStringLiteral("smirnov"), QStringLiteral("123")));
    auto dialog = openLoaded(smirnov);
    // For the administrator the same text and Enter accept machine 33 at once. Here the filter
    // leaves no row, so there is nothing to accept and the dialog stays open.
    typeText(dialog->edSearch, QStringLiteral("Вода"));
    QTest::keyClick(dialog->edSearch, Qt::Key_Return);
    EXPECT_EQ(dialog->table.recordCount(), 0) << "machine 33 is not his";
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(VMSearchEndToEnd, AFailedLoadShowsTheErrorAndLeavesTheDialogToCancel)
{
    TJClient nowhere;
    // Nothing listens on port 1 of the loopback address.
    PrepareClient(nowhere, QStringLiteral("1"));
    // Built directly and not through openLoaded, which would wait for an active table that a
    // failed load does not bring.
    TfmVMSearch dialog(&nowhere);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.questions().isEmpty(); }, 20000));
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
    // The grid may have no model at all when nothing was loaded, and that counts as no rows.
    EXPECT_EQ(dialog.grid->model() ? dialog.grid->model()->rowCount() : 0, 0);
    // Without a current machine there is no menu, after a failed load just as after a search that
    // finds nothing.
    EXPECT_FALSE(dialog.btServicesDrop());
    QTest::mouseClick(dialog.btCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
}
