// The service plan's dialogs without a server: the options dialog's states
// (nothing changed, a change kept, discarded or still being edited) and the
// planning dialog's statements and its rules that need no rows.

#include "core/text/Prompt.h"
#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/fmNewWaybillVmService.h"
#include "logistics/plan/fmServiceSheduleSettings.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Drives the service plan's two dialogs directly, without a server. The options dialog is built on
// an options structure held by the test: controls are changed, the dialog is closed by a button,
// Escape or close(), and the structure is then compared to see whether the change reached it. A
// scripted prompt stands in for the user, so questions can be counted and answered. The planning
// dialog has its static SQL builders and caption compared word for word, then its public fields
// are set by hand and findWaybill and loadPoint are called where they must return without a query.
ZX_SUITE_LABELS(ServiceSheduleSettings, "unit");
ZX_SUITE_LABELS(NewWaybillVmService, "unit");

using namespace zx;

namespace {

const QString kSave = QStringLiteral("Сохранить изменения?");

// Both values differ from the defaults (placing shown, a delay of 30), so a dialog that ignored
// the options it was given would show the wrong state.
TServiceSheduleOptions someOptions()
{
    TServiceSheduleOptions o;
    o.showPlacing = false;
    o.closingDelay = 45;
    return o;
}

// Compares field by field: an option added to the structure must be added here too, or a change to
// it goes unnoticed by these tests.
bool sameOptions(const TServiceSheduleOptions& a, const TServiceSheduleOptions& b)
{
    return a.showVmService == b.showVmService && a.showPlacing == b.showPlacing && a.showRemoval == b.showRemoval
        && a.showServiceReq == b.showServiceReq && a.showShedule == b.showShedule && a.closingDelay == b.closingDelay;
}

} // namespace

TEST(ServiceSheduleSettings, ShowsTheOptionsAndClosesUnchangedWithoutAQuestion)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TServiceSheduleOptions options = someOptions();
    for (const char* how : {"ok", "cancel", "escape"}) {
        TfmServiceSheduleSettings d(options);
        EXPECT_EQ(d.windowTitle(), "Параметры");
        EXPECT_FALSE(d.edSHOW_PLACING->isChecked());
        EXPECT_TRUE(d.edSHOW_REMOVAL->isChecked());
        EXPECT_TRUE(d.edSHOW_VM_SERVICE->isChecked());
        EXPECT_TRUE(d.edSHOW_SERVICE_REQ->isChecked());
        EXPECT_TRUE(d.edSHOW_SHEDULE->isChecked());
        EXPECT_EQ(d.edWAYBILL_CLOSING_DELAY->value(), 45);
        EXPECT_EQ(d.edWAYBILL_CLOSING_DELAY->minimum(), 10);
        EXPECT_EQ(d.edWAYBILL_CLOSING_DELAY->maximum(), 1440);
        // Shown before it is closed, since a dialog that was never shown would pass the isVisible
        // check below without having closed.
        d.show();
        if (QLatin1String(how) == QLatin1String("ok"))
            d.btOk->click();
        else if (QLatin1String(how) == QLatin1String("cancel"))
            d.btCancel->click();
        else
            QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible()) << how;
        // This holds for OK too: applied() tells that options were changed, not which button
        // closed the dialog.
        EXPECT_FALSE(d.applied()) << how << ": nothing to reload";
    }
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_TRUE(sameOptions(options, someOptions()));
}

TEST(ServiceSheduleSettings, OkAppliesEveryControlWithoutAQuestion)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TServiceSheduleOptions options;
    TfmServiceSheduleSettings d(options);
    d.show();
    // The default options have the five boxes ticked, so one click on each clears it; a box not
    // wired to its option would leave true where false is expected.
    for (QCheckBox* b : {d.edSHOW_PLACING, d.edSHOW_REMOVAL, d.edSHOW_VM_SERVICE, d.edSHOW_SERVICE_REQ,
                         d.edSHOW_SHEDULE})
        b->click();
    // 1440 is the spin's upper limit, so it is kept as given; QSpinBox would cut a greater value
    // down to it.
    d.edWAYBILL_CLOSING_DELAY->setValue(1440);
    EXPECT_TRUE(d.modified());
    d.btOk->click();
    EXPECT_TRUE(d.applied());
    // Once applied, the controls count as unchanged again, so closing after OK raises no question.
    EXPECT_FALSE(d.modified());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.questions().isEmpty());
    TServiceSheduleOptions expected;
    expected.showPlacing = expected.showRemoval = expected.showVmService = expected.showServiceReq =
        expected.showShedule = false;
    expected.closingDelay = 1440;
    EXPECT_TRUE(sameOptions(options, expected));
}

// A change closed any other way asks: Cancel stays in the dialog, No
// discards, Yes applies; the spin counts as a change like the boxes.
TEST(ServiceSheduleSettings, AChangeClosedOtherwiseAsksWhetherToSaveIt)
{
    struct TCase {
        const char* what;
        int answer;
        bool visible, applied;
    } cases[] = {
        {"Cancel stays", idCancel, true, false},
        {"No discards", idNo, false, false},
        {"Yes applies", idYes, false, true},
    };
    // Three ways of closing with three answers give nine runs, each with a new prompt, options and
    // dialog, so neither a question count nor a changed delay carries over.
    for (const char* how : {"cancel", "escape", "close"})
        for (const TCase& c : cases) {
            TScriptedPrompt prompt{c.answer};
            TPromptServiceScope scope(&prompt);
            TServiceSheduleOptions options;
            TfmServiceSheduleSettings d(options);
            d.show();
            d.edWAYBILL_CLOSING_DELAY->setValue(60);
            if (QLatin1String(how) == QLatin1String("cancel"))
                d.btCancel->click();
            else if (QLatin1String(how) == QLatin1String("escape"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
            // An assertion that stops the test, because lastQuestion() below needs a question to
            // have been asked.
            ASSERT_EQ(prompt.questions().size(), 1) << how << ", " << c.what;
            EXPECT_EQ(prompt.lastQuestion().text, kSave);
            EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNoCancel);
            EXPECT_EQ(d.isVisible(), c.visible) << how << ", " << c.what;
            EXPECT_EQ(d.applied(), c.applied) << how << ", " << c.what;
            // The options start at a delay of 30 and the spin was set to 60: Cancel and No leave
            // 30 in the structure, Yes writes 60.
            EXPECT_EQ(options.closingDelay, c.applied ? 60 : 30) << how << ", " << c.what;
            if (c.visible) {
                // Still modified: OK now applies without another question.
                d.btOk->click();
                EXPECT_EQ(options.closingDelay, 60);
                EXPECT_EQ(prompt.questions().size(), 1);
            }
        }
}

// The statements as the server gets them, word for word.
TEST(NewWaybillVmService, TheStatementsWordForWord)
{
    // The point id is written into the text, while the day stays a ? to be bound. Adjacent
    // literals are joined as they stand, so the spaces at their ends, double ones included, are
    // part of the comparison.
    EXPECT_EQ(TfmNewWaybillVmService::pointSql(73, 2),
              "select Main.name, O1.id as operator1_id, O1.name as operator1, O2.id as operator2_id, O2.name as "
              "operator2,  case when exists(select id from tbDocEmployeeLeave where isActual = 1 and employee_id = "
              "O1.id and ? between beg_date and end_date) then 1 end as operator1_is_in_leave,  (select count(*) "
              "from tbVM where point_id = Main.id and isDeleted = 0) as vm_cnt,  F.id as firm_id, F.name as firm "
              "from tbPoint Main left join tbEmployee O1 on O1.id = coalesce(Main.operator1_2_employee_id, "
              "Main.operator1_employee_id) left join tbEmployee O2 on O2.id = coalesce(Main.operator2_2_employee_id, "
              "Main.operator2_employee_id) left join tbSubdivision S on S.id = Main.subdivision_id left join tbFirm F "
              "on F.id = S.firm_id where Main.id = 73");
    // The first half finds open waybills with a trip to point 73 on the day, whoever the employee
    // is; the second finds open waybills of employee 2 whose planned dates cover the day. Because
    // of union all, a waybill matching both comes twice, and the order by priority puts its trip
    // row first. The three braced parts are the same day comparison in different SQL spellings.
    EXPECT_EQ(TfmNewWaybillVmService::findWaybillSql(73, 2),
              "select * from (select 1 as priority, W.*, E.name as employee from tbDocWaybillTrip Main inner join "
              "tbDocWaybill W On W.id = Main.docWaybill_id left join tbEmployee E On E.id = W.employee_id where  {M "
              "DateDiff( dd, ?, Main.planned_arrival_dt) = 0} {F DateDiff(DAY, ?, Main.planned_arrival_dt) = 0} {O "
              "Trunc(?) = Trunc(Main.planned_arrival_dt)}       and Main.point_id = 73      and W.isActual = 1       "
              "and W.waybillStatus_id = 1 union all select 2 as priority, Main.*, E.name as employee from "
              "tbDocWaybill Main left join tbEmployee E On E.id = Main.employee_id where Main.isActual = 1       and "
              "Main.waybillStatus_id = 1      and Main.employee_id = 2      and ? between Main.min_planned_date and "
              "Main.max_planned_date ) M order by priority");
    // Reads by id alone, with no condition on status or isActual, unlike the search above.
    EXPECT_EQ(TfmNewWaybillVmService::waybillSql(15100),
              "select Main.*, E.name as employee from tbDocWaybill Main left join tbEmployee E On E.id = "
              "Main.employee_id where Main.id = 15100");
    EXPECT_EQ(TfmNewWaybillVmService::pointCaption(QStringLiteral("Вокзал"), QStringLiteral("Петрова")),
              "Вокзал (Оператор: Петрова)");
    // A null operator name drops the whole bracketed part, not just the name.
    EXPECT_EQ(TfmNewWaybillVmService::pointCaption(QStringLiteral("Вокзал"), QString()), "Вокзал");
}

// Without an operator nothing is searched (there is no server here to ask)
// and a new waybill stays chosen, its field greyed.
TEST(NewWaybillVmService, WithoutAnOperatorNoWaybillIsSearched)
{
    TfmNewWaybillVmService d;
    EXPECT_EQ(d.windowTitle(), "Планирование обслуживаний ТА");
    EXPECT_EQ(d.edVmCount->minimum(), 1);
    EXPECT_EQ(d.edVmCount->maximum(), 1000);
    EXPECT_EQ(d.vmCount(), 1);
    // A point, an old waybill id and the edit choice are set while operatorId stays null: the
    // missing operator alone must stop the search, and the old id must not survive it.
    d.pointId = 73;
    d.waybillId = 5;
    d.chbEdit->setChecked(true);
    EXPECT_NO_THROW(d.findWaybill());
    EXPECT_TRUE(d.createChosen());
    EXPECT_EQ(d.waybillId, 0);
    EXPECT_FALSE(d.edWaybill->isEnabled());
    EXPECT_FALSE(d.btWaybill->isEnabled());
    // The waybill field follows the choice: enabled for an existing waybill, greyed again for a
    // new one.
    d.chbEdit->click();
    EXPECT_TRUE(d.edWaybill->isEnabled());
    d.chbCreate->click();
    EXPECT_FALSE(d.edWaybill->isEnabled());
    // A point id of 0 clears what was shown and asks nothing either.
    d.pointId = 0;
    // Stands for an operator left from an earlier point; loadPoint must reset it to null, or a
    // later search would use the wrong person.
    d.operatorId = 4;
    d.operatorName = QStringLiteral("Петрова");
    EXPECT_NO_THROW(d.loadPoint());
    EXPECT_TRUE(d.operatorId.isNull());
    EXPECT_TRUE(d.edPoint->text().isEmpty());
    // Dates set before the dialog is shown are the caller's, not the user's.
    d.setDate(QDate(2026, 12, 15));
    // Setting the date does not count as the start, which is still to come when the dialog is
    // shown.
    EXPECT_FALSE(d.started());
    EXPECT_EQ(d.date(), QDate(2026, 12, 15));
}
