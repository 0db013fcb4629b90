// A record's change history over zx-server: the demo model changed with one
// of its events, its manufacturer renamed and an event deleted, seen from
// the model card; a deleted client opened from the table-history list.

#include "analysis/AnalysisServices.h"
#include "analysis/history/fmHistory.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "mainwindow/HistoryTableInterfaces.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// The tests change records through the administrator's connection or use the demo data, open the
// history window the way a user would, and check what it shows. The main window runs inside the
// test process with a scripted prompt in place of dialogs. Loading goes on while events are
// processed, so a test waits for nodes before it reads the tree. Focusing a node then fills the
// grid, whose old, new and current columns are read by field caption. Helper functions do these
// lookups, and each has its own value for "not found".
ZX_SUITE_LABELS(HistoryEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The current value gets yellow when it no longer equals the one recorded by the operation; the
// new value gets pink when the operation changed it.
const QColor kYellow(238, 238, 119);
const QColor kPink(255, 170, 170);

class HistoryEndToEnd : public TradeSuite {
protected:
    // The subsystem is installed before the main window is made, and TearDown goes the opposite
    // way: the window is destroyed before the subsystem is removed.
    void SetUp() override
    {
        TradeSuite::SetUp();
        InstallAnalysisSubsystem();
        main = std::make_unique<TfmMain>(context);
        main->show();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed halfway, and then there may be no window. The
        // answers are queued beforehand so that a question asked on closing finds a reply.
        if (main) {
            prompt.answer({idNo, idNo, idNo});
            main->close();
        }
        main.reset();
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }

    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    void exec(const QString& sql) { RunSQL(admin, sql); }

    // Returns null if the window is null or goes away while loading; the guard notices that and
    // ends the wait early. A timeout records a failure but still returns the window. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    static TfmHistory* loaded(TfmHistory* window)
    {
        EXPECT_TRUE(window);
        QPointer<TfmHistory> guard(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->tree().nodes.empty(); }, 20000));
        return guard;
    }
    static TFmInterface* fiHistory() { return TfmManager::findFmInterface(QStringLiteral("fiHistory")); }

    // The nodes as the tree shows them: "  " before an operation.
    static QStringList treeTexts(TfmHistory& w)
    {
        QStringList out;
        // The iterator visits a moment first and then its operations, so the list reads like the
        // tree on screen.
        for (QTreeWidgetItemIterator it(w.treeList); *it; ++it)
            out << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
        return out;
    }
    // The first operation node of the table (0 the record's own) and kind
    // whose moment is on the day.
    static int nodeOf(TfmHistory& w, int tableNo, int img, const QDate& day, qint64 recId = 0)
    {
        // A recId of 0 accepts any record. The table has to be given as well, because numbers
        // repeat between tables: 13900 is both a model and an event here. The result 0 means that
        // nothing was found.
        for (const THistoryNode& n : w.tree().nodes)
            if (n.table_no == tableNo && n.img == img && n.tm.date() == day && (recId == 0 || n.rec_id == recId))
                return n.id;
        return 0;
    }
    // Rows come and go with the box that hides unchanged fields, so a row number should be looked
    // up anew rather than kept.
    static int gridRowOf(TfmHistory& w, const QString& caption)
    {
        for (int r = 0; r < w.grid->rowCount(); ++r)
            if (w.grid->item(r, TfmHistory::gcCaption)->text() == caption)
                return r;
        return -1;
    }
    static QString cell(TfmHistory& w, const QString& caption, int column)
    {
        const int r = gridRowOf(w, caption);
        return r < 0 ? QStringLiteral("<none>") : w.grid->item(r, column)->text();
    }
    // A missing row gives an invalid colour, which equals neither of the expected ones.
    static QColor colour(TfmHistory& w, const QString& caption, int column)
    {
        const int r = gridRowOf(w, caption);
        return r < 0 ? QColor() : w.grid->item(r, column)->background().color();
    }

    // The order matters: members are destroyed from the last to the first, so the window goes
    // before the scope, and the scope before the prompt it points to.
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    std::unique_ptr<TfmMain> main;
};

TEST_F(HistoryEndToEnd, TheModelCardShowsItsMomentsValuesAndTheNamesOfThen)
{
    // Today: the model and one of its events in one save, then its
    // manufacturer renamed, then another event deleted.
    exec(QStringLiteral("execute block as begin "
                        "update tbVMModel set maintenance_time = 35 where id = 13900; "
                        "update tbVMModelEvaEvent set definition = 'Давление ниже 1 бар' where id = 13901; end"));
    // Each exec is a save of its own, so this rename does not join the moment of the model's
    // change. It belongs to another table and shows in the model's history only through the
    // current name of the manufacturer.
    exec(QStringLiteral("update tbManufacturer set name = 'Evoca S.p.A.' where id = 13901"));
    exec(QStringLiteral("delete from tbVMModelEvaEvent where id = 13900"));
    const QDate today = QDate::currentDate();

    TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiVMModelCard"));
    ASSERT_TRUE(card);
    card->open({}, QStringLiteral("13900"), false);
    auto* fmCard = lastForm<TfmCard>(card);
    ASSERT_TRUE(fmCard);
    // The history action is looked at only after the card's first load is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fmCard->firstLoad; }, 20000));
    ASSERT_TRUE(fmCard->mnHistory && fmCard->mnHistory->isEnabled());
    fmCard->mnHistory->trigger();
    TfmHistory* w = loaded(lastForm<TfmHistory>(fiHistory()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("История изменений элемента справочника \"Модели ТА\""));
    EXPECT_EQ(w->cardInterface(), card);
    ASSERT_EQ(w->childCount(), 2) << "events and goods";
    EXPECT_TRUE(w->pnTables->isVisibleTo(w));
    EXPECT_TRUE(w->statusBar->currentMessage().startsWith(QStringLiteral("История изменений удалена по ")))
        << w->statusBar->currentMessage().toStdString();

    // Created with its lines: one moment. Sixty days ago ivanov's save of
    // the model and an event; today's save of both, then the deletion.
    const QStringList texts = treeTexts(*w);
    const QDate created = ServerSuite::demoDay(-100), moved = ServerSuite::demoDay(-60);
    // Goes from an operation up to the moment that holds it. The result is used without a null
    // check, so each node number is asserted to be above 0 first.
    const auto momentOf = [&](int node) { return w->tree().node(w->tree().node(node)->parent_id); };
    const int insert = nodeOf(*w, 0, hiInsert, created);
    ASSERT_GT(insert, 0) << texts.join(u'\n').toStdString();
    // Five operations in one moment: the insertion of the model itself and of four lines.
    EXPECT_EQ(w->tree().childrenOf(momentOf(insert)->id).size(), 5u) << texts.join(u'\n').toStdString();
    const int change = nodeOf(*w, 0, hiChange, moved);
    ASSERT_GT(change, 0) << texts.join(u'\n').toStdString();
    EXPECT_EQ(momentOf(change)->user_id, value(QStringLiteral("select id from tbUser where login = 'ivanov'")).toLongLong());
    const auto sameMoment = w->tree().childrenOf(momentOf(change)->id);
    ASSERT_EQ(sameMoment.size(), 2u);
    EXPECT_EQ(sameMoment[0]->table_no, 0) << "the model first";
    // The name ends with the record's number in brackets, 8 characters with the leading space.
    EXPECT_EQ(sameMoment[1]->name.right(8), QStringLiteral(" [13900]"));
    const int todays = nodeOf(*w, 0, hiChange, today);
    ASSERT_GT(todays, 0);
    EXPECT_EQ(w->tree().childrenOf(momentOf(todays)->id).size(), 2u) << "the model and its event in one save";
    // The number of the event table is taken from the older change of the same event, so the test
    // does not depend on how the window numbers its tables.
    const int deletion = nodeOf(*w, sameMoment[1]->table_no, hiDelete, today, 13900);
    ASSERT_GT(deletion, 0) << texts.join(u'\n').toStdString();

    // The move to the other manufacturer: the names it had then, its
    // present name in yellow.
    ASSERT_TRUE(w->focusNode(change));
    EXPECT_EQ(w->lbTitle->text(), QStringLiteral(" Запись 13900"));
    EXPECT_EQ(cell(*w, "Производитель", TfmHistory::gcOld), QStringLiteral("Saeco"));
    EXPECT_EQ(cell(*w, "Производитель", TfmHistory::gcNew), QStringLiteral("Evoca"));
    EXPECT_EQ(cell(*w, "Производитель", TfmHistory::gcCurrent), QStringLiteral("Evoca S.p.A."));
    // Makes another row current, so that the colours are read from a row that is not selected.
    w->grid->setCurrentCell(gridRowOf(*w, "Наименование"), 0);
    EXPECT_EQ(colour(*w, "Производитель", TfmHistory::gcCurrent), kYellow);
    EXPECT_EQ(colour(*w, "Производитель", TfmHistory::gcNew), kPink);
    // Three different values tell the columns apart: the change of sixty days ago went from 20 to
    // 25, and today's save made it 35.
    EXPECT_EQ(cell(*w, "Время обслуживания, мин", TfmHistory::gcOld), QStringLiteral("20"));
    EXPECT_EQ(cell(*w, "Время обслуживания, мин", TfmHistory::gcNew), QStringLiteral("25"));
    EXPECT_EQ(cell(*w, "Время обслуживания, мин", TfmHistory::gcCurrent), QStringLiteral("35"));
    EXPECT_EQ(cell(*w, "Наименование", TfmHistory::gcNew), QStringLiteral("Royal Office")) << "untouched";
    EXPECT_TRUE(w->chbHideUnchangedFields->isEnabled());
    w->chbHideUnchangedFields->setChecked(true);
    EXPECT_EQ(w->grid->rowCount(), 2) << "the manufacturer and the service time";
    // All fields are needed again, as the checks below look up rows that could be hidden.
    w->chbHideUnchangedFields->setChecked(false);

    // The deleted event: dark red, no current values, the check field a mark.
    ASSERT_TRUE(w->focusNode(deletion));
    EXPECT_EQ(w->lbTitle->text(), QStringLiteral(" Запись 13900 (удалена)"));
    // After a deletion there is neither a new nor a current value, so only the old column stays.
    EXPECT_TRUE(w->grid->isColumnHidden(TfmHistory::gcCurrent));
    EXPECT_TRUE(w->grid->isColumnHidden(TfmHistory::gcNew));
    EXPECT_EQ(cell(*w, "Наименование", TfmHistory::gcOld), QStringLiteral("Нет воды в магистрали"));
    EXPECT_EQ(cell(*w, "Не учитывать", TfmHistory::gcOld), QString());
    // Its model is still there: a double click opens the model's card.
    std::vector<std::pair<QString, QString>> opened;
    // Records what would be opened instead of opening it. The lambda refers to the local list, so
    // the window must not call it after the test has ended.
    w->OpenInterface = [&](TFmInterface* fi, const QVariantList&, const QString& key, bool) {
        opened.emplace_back(fi->objectName(), key);
    };
    w->openReference(gridRowOf(*w, "Модель"), TfmHistory::gcOld);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(QStringLiteral("fiVMModelCard"), QStringLiteral("13900")));

    // Only deletions: the rest of the operations go, moments stay; releasing
    // the last toggle brings the insertions back.
    w->btShowIns->setChecked(false);
    w->btShowEdit->setChecked(false);
    // Taking away the other kinds must not move the focus, since the focused deletion is still in
    // the tree.
    EXPECT_EQ(w->focusedNodeId(), deletion) << "still shown, still focused";
    w->btShowDel->setChecked(false);
    EXPECT_TRUE(w->btShowIns->isChecked());
    // The iterator has no filter and would meet hidden items too, so operations of other kinds
    // must be gone from the tree, not just out of sight.
    for (QTreeWidgetItemIterator it(w->treeList); *it; ++it)
        if ((*it)->parent())
            EXPECT_EQ(w->tree().node((*it)->data(0, Qt::UserRole).toInt())->img, hiInsert);
    // Unchecking the model with no line table checked checks it again.
    for (QCheckBox* box : w->cbChildTables)
        box->setChecked(false);
    w->cbMainTable->setChecked(false);
    EXPECT_TRUE(w->cbMainTable->isChecked());

    // The card button opens the model's card.
    w->btCard->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::make_pair(QStringLiteral("fiVMModelCard"), QStringLiteral("13900")));
    w->close();
    fmCard->close();
}

TEST_F(HistoryEndToEnd, ADeletedClientOpensFromTheTableHistoryList)
{
    main->mainMenu()->item(QStringLiteral("mnHistoryTable"))->trigger();
    THistoryTableInterfaces& interfaces = *main->historyTableInterfaces();
    auto* list = lastForm<TfmTable>(interfaces.fiHistoryTable);
    ASSERT_TRUE(list);
    // The filters are changed only after the first load has finished, and they take effect with
    // the reload below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
    // The cast is unchecked and relies on the order of the filters: the date interval is number 0,
    // the table number 1.
    static_cast<TDateInterval*>(list->filterPanel->getFilterComponent(0))
        ->SetDates(ServerSuite::demoDay(-30), QDate::currentDate());
    const QString clientTable = value(QStringLiteral("select id from tbTable where name = 'tbClient'"));
    list->filterPanel->getFilter(1)->id = clientTable.toLongLong();
    list->reload();
    // Makes the client's row the current one, which the edit command below then opens as a
    // history.
    ASSERT_TRUE(list->table.locate(QStringLiteral("rec_id"), TJValue(qint64(13901))));
    EXPECT_TRUE(interfaces.fiHistoryTable->doMenuEdit(list, &list->table));
    TfmHistory* w = loaded(lastForm<TfmHistory>(fiHistory()));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->recordId(), 13901);
    EXPECT_EQ(w->childCount(), 0);
    EXPECT_FALSE(w->pnTables->isVisibleTo(w));
    EXPECT_EQ(w->cardInterface(), TfmManager::findFmInterface(QStringLiteral("fiClientCard")))
        << "found by the table's name";
    EXPECT_EQ(w->statusBar->currentMessage(), QStringLiteral("История изменений не удалялась"));
    // Entered by ivanov, deleted by the administrator: the creation comes
    // from the deleting row.
    ASSERT_EQ(w->tree().nodes.size(), 2u);
    EXPECT_EQ(w->tree().nodes[0].img, hiInsert);
    EXPECT_EQ(w->tree().nodes[0].tm.date(), ServerSuite::demoDay(-20));
    EXPECT_EQ(w->tree().nodes[1].img, hiDelete);
    // The first node has the focus after opening. It is the insertion, yet the title says deleted,
    // because the title tells the state of the record and not of the focused operation.
    EXPECT_EQ(w->focusedNodeId(), 1);
    EXPECT_EQ(w->lbTitle->text(), QStringLiteral(" Запись 13901 (удалена)"));
    EXPECT_EQ(w->lbTitle->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // An insertion has no old values and a deleted record no current ones, which leaves the new
    // column. With nothing to compare, the box for unchanged fields is disabled.
    EXPECT_TRUE(w->grid->isColumnHidden(TfmHistory::gcOld));
    EXPECT_TRUE(w->grid->isColumnHidden(TfmHistory::gcCurrent));
    EXPECT_EQ(cell(*w, "Наименование", TfmHistory::gcNew), QStringLiteral("Кофейня (дубль)"));
    EXPECT_FALSE(w->chbHideUnchangedFields->isEnabled());
    w->close();
    list->close();
}

TEST_F(HistoryEndToEnd, AKeyWithoutTwoNumbersIsRefused)
{
    ASSERT_TRUE(fiHistory());
    // The refusal is thrown by open itself, so there is no window to wait for.
    EXPECT_THROW(fiHistory()->open({}, QStringLiteral("abc"), false), Error);
}

} // namespace
