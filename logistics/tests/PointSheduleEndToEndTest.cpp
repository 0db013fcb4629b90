// The point card's page "Расписание обслуживания" and its operators'
// buttons on zx-server: the kinds of schedule and their editors, loads that
// leave the card unchanged, the holiday pair, the month-day, arrival-time
// and operators dialogs, and the values saved into tbPoint and read back.
//
// The demo's points 13000 (every 3 days), 13001 (the 1st and the 15th,
// non-working days served) and 13002 (Monday, Wednesday, Friday and
// Saturday, a Saturday arrival and operator of their own); 74 has no
// schedule.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/grid/NullableDateEdit.h"
#include "framework/dialogs/fmMonthDays.h"
#include "logistics/field/fmOperators.h"
#include "logistics/field/fmPointSheduleTime.h"
#include "logistics/field/frPointShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Drives the point card's schedule page and its dialogs through real widgets, from a click to the
// card's record and on to the stored row. A test opens the main window and a card, changes
// something on the page or in a dialog, and reads the change first from `card->table`, then, once
// `apply(true)` has saved it, from tbPoint with a query. Dialogs block inside the click that opens
// them, so what happens in them has to be scheduled on the event loop before the click. Questions
// go to a scripted prompt shared by the fixture, so answers are set before the action that asks.
ZX_SUITE_LABELS(PointSheduleEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The page is looked up by this title, so it has to match the title the card gives its page letter
// for letter.
const QString kSchedulePage = QStringLiteral("Расписание обслуживания");

// Runs act on the next modal dialog of type T once it is up; a dialog act
// leaves open is closed as it stands, without its question. False when no
// such dialog came up.
template <class T>
bool onPointModal(const std::function<void()>& open, const std::function<void(T&)>& act)
{
    // The zero timer is queued before open() and fires inside the dialog's own event loop, while
    // open() is still blocked. The lambda refers to locals of this call, so open has to be
    // something that runs a modal loop before it returns.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        // A modal of another type fails the cast and leaves `shown` false. The timer fires once,
        // so there is no second try for a dialog that comes up later.
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = true;
        act(*d);
        if (d->isVisible())
            d->done(QDialog::Rejected);
    });
    open();
    return shown;
}

// Acts on the modal employee chooser once it has loaded; a chooser left open
// is cancelled so that its loop ends.
void whenEmployeeChooserLoaded(std::function<void(TfmTable*)> act)
{
    // The chooser fills itself after it is shown, so one zero timer would be too early; this polls
    // every 20 ms instead. The timer has no parent and frees itself when it is done. The deadline
    // is shared with the lambda because both outlive this call.
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        TfmTable* chooser = nullptr;
        // The chooser is found among the visible top-level tables by its interface's chooser flag,
        // which tells it from an ordinary list window. If several match, the last one found is
        // used.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TfmTable*>(w); t && t->isVisible() && t->fmInterface && t->fmInterface->chooser())
                chooser = t;
        const bool late = deadline->hasExpired();
        // Before the 20 seconds are up, a chooser that is absent, has no active table or is still
        // in its first load means waiting for another tick. After that the code goes on with
        // whatever there is.
        if (!late && (!chooser || !chooser->table.active() || chooser->firstLoad))
            return;
        // Stopped before act runs: act may start an event loop of its own, and another tick there
        // would run it a second time.
        timer->stop();
        timer->deleteLater();
        if (!chooser) {
            ADD_FAILURE() << "no chooser came up";
            return;
        }
        // A chooser that came up but never finished loading is not acted on. It is only cancelled
        // below, so the test fails on its own expectations instead of hanging.
        if (!late)
            act(chooser);
        if (chooser->isVisible())
            chooser->cancelChoice();
    });
    timer->start();
}

// Fixture for the schedule tests. It adds to LogisticsSuite the scripted prompt and the helpers
// that reach the page, its editors, the stored row and the buttons of the card's rows.
class PointSheduleEndToEnd : public LogisticsSuite {
protected:
    void TearDown() override
    {
        // The suite is torn down first, so the frame factory and the operators dialog hook stay in
        // place while it does so. They are cleared afterwards so that the next test starts without
        // them.
        LogisticsSuite::TearDown();
        setPointSheduleFrameFactory(nullptr);
        setOperatorsDialog(nullptr);
    }

    static TfrPointShedule* shedulePage(TfmCard& card)
    {
        // Gives null when the card has no such page or the page holds another kind of frame, so
        // callers assert the result before using it.
        return qobject_cast<TfrPointShedule*>(card.findFrameByPage(kSchedulePage));
    }
    static QString text(const TDataSet& t, const char* field) { return CellText(t, field); }
    QString pointValue(int id, const char* expression)
    {
        // Reads the database and not the card, so it shows only what apply() has saved. The
        // expression goes into the query as it is, which lets a caller join several columns into
        // one value with ||.
        return value(QStringLiteral("select %1 from tbPoint where id = %2").arg(QLatin1String(expression)).arg(id));
    }
    // The enabled state of the spin editor, the week boxes and the month
    // editor, as "spin week month" of 0 and 1.
    static QString enabledEditors(const TfrPointShedule& f)
    {
        int weekOn = 0;
        for (QCheckBox* b : f.chbWeek)
            weekOn += b->isEnabled();
        // The seven boxes are expected to switch together. A count between 1 and 6 fails here,
        // because the single week digit below would otherwise hide it as 0.
        EXPECT_TRUE(weekOn == 0 || weekOn == 7) << weekOn;
        return QStringLiteral("%1 %2 %3")
            .arg(int(f.seDayPeriod->isEnabled()))
            .arg(int(weekOn == 7))
            .arg(int(f.edMonth->isEnabled() && f.btMonth->isEnabled()));
    }
    static void pressHeaderButton(TfmCard& card, const char* field)
    {
        // A field without a row gives a negative index. The assertion then returns from this
        // helper only, not from the test that called it.
        const int row = card.cardEdit->inspectorModel()->findRowByFieldName(QLatin1String(field));
        ASSERT_GE(row, 0) << field;
        card.rowButtonClick(row, 0);
    }

    // Declared before the scope, which takes its address: members are destroyed in reverse order,
    // so the scope ends while the prompt still exists.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// Point 74 starts without a schedule, so whatever the fields hold later was written by the clicks.
// Nothing is applied here; the checks read the card's record straight after each click.
TEST_F(PointSheduleEndToEnd, EachKindEnablesOnlyItsEditorAndStoresItsNumber)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("74"));
    ASSERT_TRUE(card);
    TfrPointShedule* f = shedulePage(*card);
    ASSERT_TRUE(f);
    TJTable& t = card->table;
    EXPECT_TRUE(f->rbNone->isChecked());
    EXPECT_EQ(enabledEditors(*f), "0 0 0");
    EXPECT_FALSE(card->hasChanges());

    // The radio buttons are named by pointers to members, so one table holds both the button and
    // what is expected of it. rbNone comes last because it is the one checked on loading: clicked
    // first, it would switch nothing.
    const struct {
        QRadioButton* TfrPointShedule::*button;
        const char* type;
        const char* enabled;
    } kinds[] = {
        {&TfrPointShedule::rbWeek, "2", "0 1 0"},
        {&TfrPointShedule::rbDayPeriod, "1", "1 0 0"},
        {&TfrPointShedule::rbMonth, "3", "0 0 1"},
        {&TfrPointShedule::rbNone, "0", "0 0 0"},
    };
    for (const auto& k : kinds) {
        (f->*k.button)->click();
        EXPECT_EQ(text(t, "shedule_type"), k.type);
        EXPECT_EQ(enabledEditors(*f), k.enabled) << k.type;
    }
    // The period the spin editor showed was stored with the kind.
    EXPECT_EQ(text(t, "shedule_day_period"), "1");

    // Week days, kept while another kind is chosen.
    f->rbWeek->click();
    // Index 0 is Monday and index 6 is Sunday, so the two clicks give 1 + 64 = 65.
    f->chbWeek[0]->click();
    f->chbWeek[6]->click();
    EXPECT_EQ(text(t, "shedule_week_days"), "65");
    f->rbDayPeriod->click();
    f->seDayPeriod->setValue(4);
    f->rbWeek->click();
    EXPECT_EQ(text(t, "shedule_week_days"), "65");
    EXPECT_EQ(text(t, "shedule_day_period"), "4");
    // Tuesday to Saturday add 2 + 4 + 8 + 16 + 32 = 62 to the 65 already there, which makes 127,
    // the full week.
    for (int d = 1; d <= 5; ++d)
        f->chbWeek[size_t(d)]->click();
    EXPECT_EQ(text(t, "shedule_week_days"), "127");
    // Drops the edits, so the window closes without a pending change and the stored row of 74
    // keeps no schedule for the other tests.
    t.cancel();
    EXPECT_TRUE(main.close());
}

TEST_F(PointSheduleEndToEnd, LoadingShowsTheScheduleWithoutChangingTheCard)
{
    TfmMain main(context);
    main.show();
    // `kind` is the object name of the radio button expected to be checked, since the button is
    // found with findChild. In `times` the point's general time comes first with the days it
    // covers, followed by the days that have a time of their own.
    const struct {
        const char* id;
        const char* kind;
        const char* weekDays; // the boxes ticked, 1 = Monday
        const char* monthDays;
        const char* holidays; // works, serves, serves enabled
        const char* times;
    } cases[] = {
        {"13000", "rbDayPeriod", "", "", "0 0 0", "09:00"},
        {"13001", "rbMonth", "", "1, 15", "1 1 1", "08:30"},
        {"13002", "rbWeek", "1356", "", "0 0 0", "10:00 (Пн - Пт, Вс), 12:00 (Сб)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TfmCard* card = openCard("fiPointCard", QLatin1String(c.id));
        ASSERT_TRUE(card);
        TfrPointShedule* f = shedulePage(*card);
        ASSERT_TRUE(f);
        EXPECT_FALSE(card->hasChanges());
        // Checked apart from hasChanges(): filling the editors fires their signals, and a handler
        // that wrote back would put the record into edit mode even if the value stayed the same.
        EXPECT_FALSE(card->table.isEditing());
        EXPECT_TRUE(f->findChild<QRadioButton*>(QLatin1String(c.kind))->isChecked());
        QString ticked;
        // Turns the boxes into the digits of the table: indexes 0, 2, 4 and 5 give "1356", that is
        // Monday, Wednesday, Friday and Saturday.
        for (int d = 0; d < 7; ++d)
            if (f->chbWeek[size_t(d)]->isChecked())
                ticked += QString::number(d + 1);
        EXPECT_EQ(ticked, QLatin1String(c.weekDays));
        EXPECT_EQ(f->edMonth->text(), QLatin1String(c.monthDays));
        EXPECT_EQ(QStringLiteral("%1 %2 %3")
                      .arg(int(f->chbWorksOnHoliday->isChecked()))
                      .arg(int(f->chbServeOnHoliday->isChecked()))
                      .arg(int(f->chbServeOnHoliday->isEnabled())),
                  QLatin1String(c.holidays));
        // Read as UTF-8 because the day names are Cyrillic. The other columns are plain ASCII, for
        // which QLatin1String is enough.
        EXPECT_EQ(f->edTimes->text(), QString::fromUtf8(c.times));
        // Compared with the record's own field and not with a fixed date, so the check does not
        // depend on the dates the demo data holds.
        EXPECT_EQ(f->deStart->value(), card->table.fieldByName(QStringLiteral("shedule_start_dt"))->asDateTime().date());
        if (QLatin1String(c.id) == QLatin1String("13000"))
            EXPECT_EQ(f->seDayPeriod->value(), 3);
        if (QLatin1String(c.id) == QLatin1String("13002"))
            EXPECT_EQ(f->deEnd->value(), card->table.fieldByName(QStringLiteral("shedule_end_dt"))->asDateTime().date());
        else
            EXPECT_TRUE(f->deEnd->isEmpty());
        // A reload loads again, still without a change.
        card->refreshCard();
        EXPECT_FALSE(card->hasChanges());
        EXPECT_TRUE(card->close());
    }
    EXPECT_TRUE(main.close());
}

// Point 13001 starts with both flags set. The pair is read as two digits, works and then serves,
// first from the record after each click and then from the database after each apply.
TEST_F(PointSheduleEndToEnd, ClearingWorksOnHolidaysClearsAndDisablesServingOnThem)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13001"));
    ASSERT_TRUE(card);
    TfrPointShedule* f = shedulePage(*card);
    ASSERT_TRUE(f);
    TJTable& t = card->table;
    f->chbWorksOnHoliday->click();
    EXPECT_EQ(text(t, "shedule_works_on_holiday") + text(t, "shedule_serve_on_holiday"), "00");
    EXPECT_FALSE(f->chbServeOnHoliday->isChecked());
    EXPECT_FALSE(f->chbServeOnHoliday->isEnabled());
    // Working again enables serving, which stays off until asked.
    f->chbWorksOnHoliday->click();
    EXPECT_EQ(text(t, "shedule_works_on_holiday") + text(t, "shedule_serve_on_holiday"), "10");
    EXPECT_TRUE(f->chbServeOnHoliday->isEnabled());
    f->chbServeOnHoliday->click();
    EXPECT_EQ(text(t, "shedule_serve_on_holiday"), "1");
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(pointValue(13001, "shedule_works_on_holiday || shedule_serve_on_holiday"), "11");
    // The stored pair is 11 at this point, so a result of 00 after one click proves that the
    // cleared serving flag is saved too, and not merely shown as cleared.
    f->chbWorksOnHoliday->click();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(pointValue(13001, "shedule_works_on_holiday || shedule_serve_on_holiday"), "00");
    EXPECT_TRUE(main.close());
}

// The dialog is opened three times on one card: OK with days chosen, Cancel after clearing, and OK
// after clearing. Each time the mask in the record and the text on the page are compared.
TEST_F(PointSheduleEndToEnd, TheMonthDayDialogWritesTheMaskAndItsText)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("74"));
    ASSERT_TRUE(card);
    TfrPointShedule* f = shedulePage(*card);
    ASSERT_TRUE(f);
    TJTable& t = card->table;
    // With no schedule the month button is disabled, and click() on a disabled button does
    // nothing, so the kind has to be chosen before the dialog can open.
    f->rbMonth->click();
    const auto pressMonth = [&](const std::function<void(TfmMonthDays&)>& act) {
        EXPECT_TRUE(onPointModal<TfmMonthDays>([&] { f->btMonth->click(); }, act)) << "the month-day dialog came up";
    };
    pressMonth([](TfmMonthDays& d) {
        EXPECT_EQ(d.mask(), 0);
        // Box c[n - 1] stands for day n. Days 1, 15 and 31 set bits 0, 14 and 30: 1 + 16384 +
        // 1073741824 = 1073758209.
        for (int day : {1, 15, 31})
            d.c[size_t(day - 1)]->setChecked(true);
        d.btOk->click();
    });
    EXPECT_EQ(text(t, "shedule_month_days"), "1073758209");
    EXPECT_EQ(f->edMonth->text(), "1, 15, 31");
    // Cancel keeps the days.
    pressMonth([](TfmMonthDays& d) {
        EXPECT_EQ(d.mask(), 1073758209) << "the dialog shows the stored days";
        d.lbClearClick();
        d.btCancel->click();
    });
    EXPECT_EQ(text(t, "shedule_month_days"), "1073758209");
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(pointValue(74, "shedule_type || ':' || shedule_month_days"), "3:1073758209");
    pressMonth([](TfmMonthDays& d) {
        d.lbClear->linkActivated(QStringLiteral("clear"));
        d.btOk->click();
    });
    // Clearing with OK leaves the number 0 in the record, not a null, and the page shows it as
    // empty text. The cancel below drops this edit, so the database keeps the mask applied before.
    EXPECT_EQ(text(t, "shedule_month_days"), "0");
    EXPECT_EQ(f->edMonth->text(), "");
    t.cancel();
    EXPECT_TRUE(main.close());
}

// Editor 0 holds the point's general time and editors 1 to 7 those of Monday to Sunday; a day
// without a time of its own falls under the general one. The question count runs on through the
// whole test, so each step is checked against the total so far.
TEST_F(PointSheduleEndToEnd, TheTimeDialogValidatesClearsAsksAndCopiesBack)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13002"));
    ASSERT_TRUE(card);
    TfrPointShedule* f = shedulePage(*card);
    ASSERT_TRUE(f);
    TJTable& t = card->table;
    const auto pressTimes = [&](const std::function<void(TfmPointSheduleTime&)>& act) {
        EXPECT_TRUE(onPointModal<TfmPointSheduleTime>([&] { f->btTimes->click(); }, act)) << "the time dialog came up";
    };

    // The close question: Cancel keeps the dialog open, No closes and keeps
    // the point as it was.
    pressTimes([&](TfmPointSheduleTime& d) {
        EXPECT_EQ(d.windowTitle(), "Время обслуживания торговой точки");
        EXPECT_EQ(d.ed[0]->text(), "10:00");
        EXPECT_EQ(d.ed[6]->text(), "12:00");
        d.ed[1]->setText(QStringLiteral("07:45"));
        // The answer is set before the click because the question is asked and answered inside it.
        // Cancel leaves the dialog up, so the same dialog can be closed again with No, and two
        // questions are counted.
        prompt.answer(idCancel);
        d.btCancel->click();
        EXPECT_TRUE(d.isVisible());
        prompt.answer(idNo);
        d.close();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNoCancel);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения?");
    EXPECT_TRUE(text(t, "shedule_time_1") == "null");
    EXPECT_FALSE(card->hasChanges());

    // Validation on leaving an editor, a cleared day, OK.
    pressTimes([&](TfmPointSheduleTime& d) {
        d.ed[1]->setText(QStringLiteral("99:99"));
        // setText() does not emit editingFinished, so the signal is emitted by hand to run the
        // check that leaving the editor would run.
        d.ed[1]->editingFinished();
        EXPECT_EQ(d.ed[1]->text(), "23:59");
        d.ed[2]->setText(QStringLiteral("25:61"));
        d.ed[2]->editingFinished();
        EXPECT_EQ(d.ed[2]->text(), "23:59");
        // This time no editingFinished follows. The value has to be picked up by OK itself.
        d.ed[2]->setText(QStringLiteral("09:30"));
        d.btClear[6]->click();
        EXPECT_TRUE(d.values.fieldByName(QStringLiteral("shedule_time_6"))->isNull());
        d.btOk->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(prompt.questions().size(), 2) << "OK asks nothing";
    EXPECT_EQ(text(t, "shedule_time_1") + ' ' + text(t, "shedule_time_2") + ' ' + text(t, "shedule_time_6"),
              "23:59 09:30 null");
    // Saturday lost its 12:00 and falls back into the general time, which now covers Wednesday to
    // Sunday. Monday and Tuesday follow with times of their own.
    EXPECT_EQ(f->edTimes->text(), "10:00 (Ср - Вс), 23:59 (Пн), 09:30 (Вт)");

    // Closing with a change and Yes saves as OK does.
    pressTimes([&](TfmPointSheduleTime& d) {
        d.btClear[1]->click();
        d.btClear[1]->click(); // already empty: nothing more
        prompt.answer(idYes);
        d.btCancel->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(prompt.questions().size(), 3);
    EXPECT_EQ(text(t, "shedule_time_1"), "null");

    ASSERT_TRUE(card->apply(true));
    // In SQL, joining a null with || makes the whole result null, so the two days expected to be
    // empty go through coalesce.
    EXPECT_EQ(pointValue(13002, "coalesce(shedule_time_1, 'null') || ' ' || shedule_time_2 || ' ' || "
                                "coalesce(shedule_time_6, 'null') || ' ' || shedule_time"),
              "null 09:30 null 10:00");
    card->refreshCard();
    // After the reload both the record's text field and the editor are compared, so the text made
    // from the saved times has to agree with the one the page shows. Monday is back under 10:00,
    // which splits that time's days into Monday and Wednesday to Sunday.
    EXPECT_EQ(text(t, "shedule_times"), "10:00 (Пн, Ср - Вс), 09:30 (Вт)");
    EXPECT_EQ(f->edTimes->text(), "10:00 (Пн, Ср - Вс), 09:30 (Вт)");

    // Opening and closing without a change asks nothing and writes nothing.
    pressTimes([&](TfmPointSheduleTime& d) { d.btCancel->click(); });
    pressTimes([&](TfmPointSheduleTime& d) { d.btOk->click(); });
    EXPECT_EQ(prompt.questions().size(), 3);
    EXPECT_FALSE(card->hasChanges());
    EXPECT_TRUE(main.close());
}

// The same dialog serves the operators and their deputies, depending on which row's button opened
// it. In `bt[row][button]` row 0 is the general employee and rows 1 to 7 are the days; button 0
// chooses, 1 opens the employee's card and 2 clears.
TEST_F(PointSheduleEndToEnd, TheOperatorsDialogChoosesClearsAndIsSavedWithThePoint)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13002"));
    ASSERT_TRUE(card);
    TJTable& t = card->table;
    EXPECT_EQ(text(t, "operators1"), "Орлова Екатерина Андреевна (Пн - Пт, Вс), Кузнецова Анна Сергеевна (Сб)");
    const auto press = [&](const char* field, const std::function<void(TfmOperators&)>& act) {
        EXPECT_TRUE(onPointModal<TfmOperators>([&] { pressHeaderButton(*card, field); }, act)) << field;
    };

    // Opening and closing without a change asks nothing and writes nothing;
    // the open-card button of an empty editor does nothing.
    press("operators2", [&](TfmOperators& d) {
        EXPECT_EQ(d.windowTitle(), "заместители операторов торговой точки");
        EXPECT_EQ(d.ed[0]->text(), "Сидоров Пётр Ильич");
        d.bt[3][1]->click();
        // The dialog is still the active modal window, so the click on the empty Wednesday opened
        // no card above it.
        EXPECT_EQ(QApplication::activeModalWidget(), &d);
        d.btCancel->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_FALSE(card->hasChanges());

    // Monday chosen, Saturday cleared.
    press("operators1", [&](TfmOperators& d) {
        EXPECT_EQ(d.windowTitle(), "Операторы торговой точки");
        EXPECT_EQ(d.ed[6]->text(), "Кузнецова Анна Сергеевна");
        // Has to be started before the click on the choose button: that click blocks in the
        // chooser's loop until the poller picks an employee and closes it.
        whenEmployeeChooserLoaded([](TfmTable* chooser) {
            EXPECT_EQ(chooser->windowTitle(), "Сотрудник");
            chooser->edSearch->setText(QStringLiteral("Сидоров Пётр Ильич"));
            chooser->searchStep();
            chooser->btOK->click();
        });
        d.bt[1][0]->click();
        EXPECT_EQ(d.ed[1]->text(), "Сидоров Пётр Ильич");
        d.bt[6][2]->click();
        EXPECT_EQ(d.ed[6]->text(), "");
        EXPECT_TRUE(d.values.fieldByName(QStringLiteral("operator1_6_employee_id"))->isNull());
        EXPECT_TRUE(d.values.fieldByName(QStringLiteral("operator1_6_employee"))->isNull());
        d.btOk->click();
    });
    EXPECT_EQ(text(t, "operator1_1_employee_id") + ' ' + text(t, "operator1_6_employee_id"), "1 null");
    // Monday now has its own employee, and Saturday went back to the general one, whose days
    // therefore run from Tuesday to Sunday.
    EXPECT_EQ(text(t, "operators1"), "Орлова Екатерина Андреевна (Вт - Вс), Сидоров Пётр Ильич (Пн)");

    // Reopened, it shows what it wrote; the same employee chosen again
    // changes nothing, so closing asks nothing.
    press("operators1", [&](TfmOperators& d) {
        EXPECT_EQ(d.ed[1]->text(), "Сидоров Пётр Ильич");
        whenEmployeeChooserLoaded([](TfmTable* chooser) {
            chooser->edSearch->setText(QStringLiteral("Сидоров Пётр Ильич"));
            chooser->searchStep();
            chooser->btOK->click();
        });
        d.bt[1][0]->click();
        EXPECT_FALSE(d.changed());
        d.close();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(prompt.questions().isEmpty());

    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(pointValue(13002, "operator1_employee_id || ':' || operator1_1_employee_id || ':' || "
                                "coalesce(operator1_6_employee_id, 'null')"),
              "6:1:null");
    card->refreshCard();
    EXPECT_EQ(text(t, "operators1"), "Орлова Екатерина Андреевна (Вт - Вс), Сидоров Пётр Ильич (Пн)");
    EXPECT_EQ(text(t, "operators2"), "Сидоров Пётр Ильич");
    EXPECT_TRUE(main.close());
}

// Three windows are stacked here: the point card, the operators dialog and the employee card
// opened from it. Each blocks in its own loop, so each level is handled by a timer queued before
// the click that opens the next.
TEST_F(PointSheduleEndToEnd, TheOperatorsDialogOpensTheEmployeeCardOfAChosenEmployee)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13000"));
    ASSERT_TRUE(card);
    QString opened;
    bool modal = false;
    const bool shown =
        onPointModal<TfmOperators>([&] { pressHeaderButton(*card, "operators1"); }, [&](TfmOperators& d) {
            QTimer::singleShot(0, [&] {
                QPointer<TfmCard> employee = lastForm<TfmCard>(fi("fiEmployeeCard"));
                if (!employee || !loaded(employee))
                    return;
                // Accepts either form of modality: the card being modal itself, or the window that
                // holds it being the active modal one. It is read before close(), while the card
                // is still up.
                modal = employee->isModal() || QApplication::activeModalWidget() == employee->window();
                opened = employee->table.fieldByName(QStringLiteral("name"))->asString();
                // Closing the card ends its loop, so that the click below returns and the dialog's
                // Cancel can be pressed.
                employee->close();
            });
            d.bt[0][1]->click();
            d.btCancel->click();
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened, "Орлова Екатерина Андреевна");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(main.close());
}
