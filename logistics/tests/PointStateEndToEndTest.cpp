// The point state board through fiPointState on zx-server. The demo's
// boxes by point: 72 (ТА-31, ТА-32 with its own error, ТА-34 with an error
// text), 73 (the station, several machines, some failing or off line) and
// 74 (the university of the second firm, whose machines a test sets working
// and on line, all but ТА-15450, whose terminal has never reported). Ivanov,
// the weekday operator of 72, is on leave these days.

#include "core/connection/JClient.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "logistics/board/PointStateColorButton.h"
#include "logistics/board/PointStateRules.h"
#include "logistics/board/fmPointState.h"
#include "logistics/board/fmPointStateSettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/MainMenu.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QSpinBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

ZX_SUITE_LABELS(PointStateEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const TContainerInfo* box(const TfmPointState& b, int id)
{
    for (const TContainerInfo& c : b.containers)
        if (c.id == id)
            return &c;
    return nullptr;
}

int boxIndex(const TfmPointState& b, int id)
{
    for (int i = 0; i < b.containers.size(); ++i)
        if (b.containers[i].id == id)
            return i;
    return -1;
}

QList<int> boxIds(const TfmPointState& b)
{
    QList<int> ids;
    for (const TContainerInfo& c : b.containers)
        ids << c.id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

const TVMInfo* tile(const TfmPointState& b, int vmId)
{
    for (const TContainerInfo& c : b.containers)
        for (const TVMInfo& t : c.tiles)
            if (t.id == vmId)
                return &t;
    return nullptr;
}

class PointStateEndToEnd : public LogisticsSuite {
protected:
    void SetUp() override
    {
        LogisticsSuite::SetUp();
        TfmPointState::refreshPeriodMs() = 50;
        ASSERT_TRUE(logIn(other));
    }
    void TearDown() override
    {
        TfmPointState::refreshPeriodMs() = 3000;
        LogisticsSuite::TearDown();
    }

    // Opens the board and waits for its first build.
    TfmPointState* openBoard()
    {
        TFmInterface* board = fi("fiPointState");
        EXPECT_TRUE(board);
        if (!board)
            return nullptr;
        board->open({}, QString(), false);
        QPointer<TfmPointState> form = lastForm<TfmPointState>(board);
        EXPECT_TRUE(form);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || (!form->containers.isEmpty() && form->refreshThread()); },
                                    20000));
        return form;
    }
    // Waits until the thread has taken a load made after now.
    static bool nextUpdate(TfmPointState& b)
    {
        const int applied = b.refreshThread()->counters().applied.load();
        return QTest::qWaitFor([&] { return b.refreshThread()->counters().applied.load() > applied; }, 20000);
    }
    static void setValue(const char* key, const QVariant& v) { fi("fiPointState")->putValue(QLatin1String(key), v); }

    TJClient other;
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

TEST_F(PointStateEndToEnd, TheDemoShowsItsPointsMachinesAndOperators)
{
    TfmMain main(context);
    main.show();
    setValue("show_operator", true);
    setValue("show_operator_phone", true);
    QAction* item = main.mainMenu()->item(QStringLiteral("mnPointState"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    TfmPointState* b = openBoard();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Состояние торговых точек"));
    const QList<int> ids = boxIds(*b);
    for (int id : {72, 73, 74})
        EXPECT_TRUE(ids.contains(id)) << id;
    EXPECT_FALSE(ids.contains(76)) << "a deleted point";

    const TContainerInfo* bc = box(*b, 72);
    ASSERT_TRUE(bc);
    EXPECT_EQ(bc->name, QStringLiteral("Точка 72, бизнес-центр"));
    EXPECT_EQ(bc->machineCount, 3) << "the written-off ТА-38 is left out";
    EXPECT_EQ(bc->stateColor, pointStateColor::Red);
    EXPECT_EQ(bc->currency, QStringLiteral("руб."));
    ASSERT_TRUE(tile(*b, 32));
    EXPECT_TRUE(tile(*b, 32)->hasError);
    EXPECT_EQ(tile(*b, 32)->type, 2);
    EXPECT_EQ(tile(*b, 34)->type, 11);
    EXPECT_FALSE(tile(*b, 34)->hit.isEmpty()) << "drawn tiles know where they are";
    // Ivanov is on leave: on weekdays the second operator, at weekends the
    // weekend operator.
    const int weekday = Today().dayOfWeek();
    EXPECT_EQ(bc->operatorName, weekday >= 6 ? QStringLiteral("Смирнов Олег Викторович")
                                             : QStringLiteral("Сидоров Пётр Ильич"));
    EXPECT_EQ(bc->operatorPhone, weekday >= 6 ? QStringLiteral("+7 916 100-10-05") : QStringLiteral("+7 916 100-10-01"));
    // The box is drawn at its bounds.
    const int i = boxIndex(*b, 72);
    EXPECT_EQ(b->boxes[i]->geometry(), QRect(bc->bounds.left, bc->bounds.top, bc->bounds.width, bc->bounds.height));
    EXPECT_FALSE(b->boxes[i]->image.isNull());
    b->close();
    setValue("show_operator", false);
    setValue("show_operator_phone", false);
    EXPECT_TRUE(main.close());
}

TEST_F(PointStateEndToEnd, AMachineErrorRecoloursItsBoxWithinACycleAndWaitsForADragToEnd)
{
    TfmMain main(context);
    main.show();
    // The university's machines all working.
    RunSQL(other, "update tbVM set err_descr = null, has_vm_error = 0 where point_id = 74");
    RunSQL(other, "update tbTerminal set isConnected = 1 "
                  "where isConnected = 0 and id in (select terminal_id from tbVM where point_id = 74)");
    TfmPointState* b = openBoard();
    ASSERT_TRUE(b);
    // The terminal that never reported is off line without a time: its tile
    // shows so, and its box stays green.
    ASSERT_EQ(box(*b, 74)->stateColor, pointStateColor::Green);
    const TVMInfo* never = tile(*b, 15450);
    ASSERT_TRUE(never);
    EXPECT_EQ(never->type, 1);
    EXPECT_EQ(never->disconnectionTm, 0);
    EXPECT_FALSE(box(*b, 74)->hasDisconnected);
    const int loads = b->refreshThread()->counters().loads.load();
    // Idle rounds ask the versions and load nothing.
    const int rounds = b->refreshThread()->counters().rounds.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->refreshThread()->counters().rounds.load() >= rounds + 3; }, 20000));
    EXPECT_LE(b->refreshThread()->counters().loads.load(), loads + 1) << "only the first round may load";

    RunSQL(other, "update tbVM set err_descr = 'Нет стаканов', has_vm_error = 1 where id = 13700");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box(*b, 74) && box(*b, 74)->stateColor == pointStateColor::Red; }, 20000));
    EXPECT_EQ(tile(*b, 13700)->type, 11);

    // A box held by the mouse: the update waits for the release.
    const int i = boxIndex(*b, 74);
    b->boxPress(i, Qt::LeftButton, QPoint(50, 40));
    const int abandoned = b->refreshThread()->counters().abandoned.load();
    RunSQL(other, "update tbVM set err_descr = 'Мало стаканов', has_vm_error = 0 where id = 13700");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->refreshThread()->counters().abandoned.load() > abandoned; }, 20000));
    EXPECT_EQ(box(*b, 74)->stateColor, pointStateColor::Red) << "nothing applied while dragging";
    b->boxRelease(boxIndex(*b, 74), Qt::LeftButton, QPoint(50, 40));
    ASSERT_TRUE(nextUpdate(*b));
    EXPECT_EQ(box(*b, 74)->stateColor, pointStateColor::Olive);

    RunSQL(other, "update tbVM set err_descr = null, has_vm_error = 0 where id = 13700");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box(*b, 74)->stateColor == pointStateColor::Green; }, 20000));

    // Past midnight the board reloads once though no data moved: today's
    // sales and operators are of another day.
    const QDate today = Today();
    const int before = b->refreshThread()->counters().loads.load();
    const int applied = b->refreshThread()->counters().applied.load();
    SetTodayProvider([today] { return today.addDays(1); });
    // A round under way may end meanwhile: its load was counted before.
    const TPointStateCounters& counters = b->refreshThread()->counters();
    const bool reloaded = QTest::qWaitFor(
        [&] {
            return counters.loads.load() > before && counters.applied.load() > applied
                   && counters.applied.load() + counters.abandoned.load() >= counters.loads.load();
        },
        20000);
    SetTodayProvider({});
    EXPECT_TRUE(reloaded);
    b->close();
    EXPECT_TRUE(main.close());
}

TEST_F(PointStateEndToEnd, LayoutAndColoursAreKeptPerGroupingAcrossReopening)
{
    TfmMain main(context);
    main.show();
    setValue("point_map", QStringLiteral("999;1;1;1;1\r\n74;10;10;0;100\r\n"));
    TfmPointState* b = openBoard();
    ASSERT_TRUE(b);
    // A stored width 0 counts as never placed: the box takes a cell of the grid
    // of unplaced boxes, legible and on multiples of ten.
    const TBoxBounds random = box(*b, 74)->bounds;
    EXPECT_GE(random.width, kGridMinBoxWidth);
    EXPECT_GE(random.height, kGridMinBoxHeight);
    EXPECT_EQ(random.left % 10, 0);
    EXPECT_EQ(random.top % 10, 0);

    // Dragged by its bottom-right corner, at zoom 100.
    const int i = boxIndex(*b, 72);
    const TBoxBounds before = b->containers[i].bounds;
    b->boxPress(i, Qt::LeftButton, QPoint(before.width - 2, before.height - 2));
    b->boxMove(i, QPoint(before.width + 57, before.height + 33));
    b->boxRelease(i, Qt::LeftButton, QPoint(before.width + 57, before.height + 33));
    const TBoxBounds dragged = b->containers[boxIndex(*b, 72)].bounds;
    EXPECT_EQ(dragged.left, before.left);
    EXPECT_EQ(dragged.width, (before.width + 60) / 10 * 10);
    b->containers[boxIndex(*b, 72)].backgroundColor = 0x00FFFF;

    // By subdivision, then back: both layouts stay.
    b->options.groupByPoint = false;
    b->fullRefresh();
    EXPECT_TRUE(box(*b, 1) && box(*b, 2) && box(*b, 3));
    b->containers[boxIndex(*b, 2)].bounds = {500, 20, 300, 200};
    b->options.groupByPoint = true;
    b->fullRefresh();
    EXPECT_EQ(box(*b, 72)->bounds, dragged);
    b->close();

    b = openBoard();
    ASSERT_TRUE(b);
    EXPECT_EQ(box(*b, 72)->bounds, dragged);
    EXPECT_EQ(box(*b, 72)->backgroundColor, 0x00FFFF);
    EXPECT_TRUE(b->pointMap.contains(QStringLiteral("999;1;1;1;1"))) << "a box not on the board keeps its line";
    b->options.groupByPoint = false;
    b->fullRefresh();
    EXPECT_EQ(box(*b, 2)->bounds, (TBoxBounds{500, 20, 300, 200}));
    b->options.groupByPoint = true;
    b->close();
    setValue("point_map", QString());
    setValue("subdivision_map", QString());
    setValue("point_container_background_colors", QString());
    EXPECT_TRUE(main.close());
}

TEST_F(PointStateEndToEnd, TheSubdivisionFilterAndALimitedLoginNarrowTheBoard)
{
    {
        TfmMain main(context);
        main.show();
        setValue("filter_by_subdivision", true);
        setValue("filter_subdivision_ids", QStringLiteral("2\r\n2) or (1=1\r\n"));
        TfmPointState* b = openBoard();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->options.filterSubdivisionIds, QStringList{QStringLiteral("2")});
        for (const TContainerInfo& c : b->containers)
            EXPECT_NE(c.id, 72) << "point 72 is of subdivision 1";
        EXPECT_TRUE(box(*b, 73));
        b->close();
        setValue("filter_by_subdivision", false);
        setValue("filter_subdivision_ids", QString());
        EXPECT_TRUE(main.close());
    }

    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmPointState* b = openBoard();
    ASSERT_TRUE(b);
    EXPECT_TRUE(box(*b, 72) && box(*b, 73));
    EXPECT_FALSE(box(*b, 74)) << "the second firm's university";
    b->close();
    EXPECT_TRUE(main.close());
}

TEST_F(PointStateEndToEnd, BlinkSettingsCardAndFullScreen)
{
    TfmMain main(context);
    main.show();
    TfmPointState* b = openBoard();
    ASSERT_TRUE(b);
    // The state phase, then the alternation switched off in the settings.
    b->blinkTick();
    ASSERT_TRUE(b->blinkPhase);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfmPointStateSettings*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = true;
        EXPECT_FALSE(d->changed);
        EXPECT_TRUE(d->edShowVmState->isChecked());
        EXPECT_FALSE(d->lbSubdivision->isEnabled());
        EXPECT_EQ(d->lbSubdivision->count(), b->ref.subdivisions.size());
        // The label toggles its box, and the list follows.
        d->labelClick();
        EXPECT_TRUE(d->edFilterBySubdivision->isChecked());
        EXPECT_TRUE(d->lbSubdivision->isEnabled());
        EXPECT_TRUE(d->changed);
        d->labelClick();
        EXPECT_FALSE(d->lbSubdivision->isEnabled());
        d->edShowVmState->click();
        EXPECT_FALSE(d->edPeriod->isEnabled());
        d->accept();
    });
    b->settingsClick();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(b->tmVmState->isActive());
    EXPECT_FALSE(b->blinkPhase) << "names again";

    // The colour of one box's tile area, from its popup menu's dialog. The
    // box is first made large enough for its tiles to be drawn at all: too
    // many for its area, they are a grey block whatever the colour.
    const int university = boxIndex(*b, 74);
    {
        const TBoxBounds small = b->containers[university].bounds;
        const QPoint corner(small.width - 2, small.height - 2);
        b->boxPress(university, Qt::LeftButton, corner);
        b->boxMove(university, corner + QPoint(200, 200));
        b->boxRelease(university, Qt::LeftButton, corner + QPoint(200, 200));
    }
    b->boxPress(university, Qt::RightButton, QPoint(20, 20));
    b->boxRelease(university, Qt::RightButton, QPoint(20, 20));
    EXPECT_EQ(b->selected, university);
    shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfmPointStateContainerProp*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Торговая точка \"Точка 74, университет\""));
        EXPECT_EQ(d->edColor->colorValue(), 0xFFFFFF);
        d->edColor->setColorValue(0x80FF80);
        d->accept();
    });
    b->propClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(box(*b, 74)->backgroundColor, 0x80FF80);
    const TContainerInfo& u = *box(*b, 74);
    EXPECT_EQ(b->boxes[university]->image.pixelColor(b->boxes[university]->width() - 3, u.tilesBottom - 1),
              ColorFromWin(0x80FF80))
        << "the tile area is drawn in it";

    // A double click on a tile opens its machine's card.
    const int i = boxIndex(*b, 72);
    const TVMInfo* t = tile(*b, 31);
    ASSERT_TRUE(t);
    const QPoint at = t->hit.center();
    b->boxPress(i, Qt::LeftButton, at);
    b->boxRelease(i, Qt::LeftButton, at);
    b->boxPress(i, Qt::LeftButton, at);
    b->boxRelease(i, Qt::LeftButton, at);
    TfmCard* card = loaded(lastForm<TfmCard>(fi("fiVMCard")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->table.fieldByName(QStringLiteral("id"))->asInteger(), 31);
    card->close();

    // Full screen leaves the window and comes back with Escape.
    QWidget* parent = b->parentWidget();
    ASSERT_TRUE(parent);
    const int zoom = b->zoom;
    b->ToolButton5->trigger();
    EXPECT_TRUE(b->fullScreen());
    EXPECT_TRUE(b->isWindow());
    EXPECT_TRUE(b->btClose->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(b, &escape);
    EXPECT_FALSE(b->fullScreen());
    EXPECT_EQ(b->parentWidget(), parent);
    EXPECT_EQ(b->zoom, zoom);
    EXPECT_FALSE(b->btClose->isVisible());
    b->close();
    setValue("show_vm_state", true);
    EXPECT_TRUE(main.close());
}

} // namespace
