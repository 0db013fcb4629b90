// The downtime workspace over zx-server's demo month: totals as the demo's
// rows add up by hand, the split of an error across a move, a login of one
// firm, a fleet error that comes and goes, and what survives reopening.

#include "analysis/AnalysisServices.h"
#include "analysis/downtime/fmVmError.h"
#include "analysis/downtime/fmVmErrorIgnoredErrors.h"
#include "analysis/downtime/fmVmErrorInterval.h"
#include "analysis/downtime/fmVmErrorMinDuration.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/fmMain.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QFile>
#include <QFontMetrics>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

ZX_SUITE_LABELS(DowntimeEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace downtime_e2e {

qint64 minutes(double days)
{
    return std::llround(days * 24 * 60);
}

class DowntimeEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--fleet-activity"), QStringLiteral("--faults")}); }

protected:
    void SetUp() override
    {
        ReferenceSuite::SetUp();
        m_prompts = std::make_unique<TPromptServiceScope>(&prompt);
        InstallAnalysisSubsystem();
    }
    void TearDown() override
    {
        UninstallAnalysisSubsystem();
        m_prompts.reset();
        ReferenceSuite::TearDown();
    }

    TScriptedPrompt prompt;
    std::unique_ptr<TPromptServiceScope> m_prompts;

    // The workspace once its first load is done, over the demo's month up
    // to yesterday, counting every hour of every day.
    TfmVmError* openMonth(bool everyHour = true)
    {
        TFmInterface* vmError = fi("fiVmError");
        EXPECT_TRUE(vmError);
        if (!vmError)
            return nullptr;
        vmError->open({}, QStringLiteral("0"), false);
        QPointer<TfmVmError> form = lastForm<TfmVmError>(vmError);
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || form->buildCount() > 0; }, 20000))
;
        if (!form)
            return nullptr;
        form->edDate->SetAutoSetting(TDateAutoSetting::dasNone);
        form->edDate->SetDates(demoDay(-27), demoDay(-1));
        form->edDate->DateIntervalChanged(form->edDate);
        if (everyHour) {
            form->chbWorkDay->setChecked(false);
            form->chbInterval->setChecked(false);
        }
        return form;
    }
    static const TVmErrorResultRow* row(const TfmVmError& form, const QString& id)
    {
        const int i = form.tree().indexOf(id);
        return i < 0 ? nullptr : &form.tree().rows[size_t(i)];
    }
    void step(int ticks) { ControlServer(admin, {QStringLiteral("fleet,ticks=%1").arg(ticks)}); }
};

TEST_F(DowntimeEndToEnd, TheMonthAddsUpAsItsRowsAndAnErrorAcrossAMoveCountsAtItsFirstPoint)
{
    TfmMain main(context);
    main.show();
    TfmVmError* form = openMonth();
    ASSERT_TRUE(form);
    // Sixteen errors in the month, the model's ignored one and the
    // warehouse hours left out, three overlapping hours counted once:
    // 4 h (31) + 2.5 + 63 + 4 (32) + 48 + 2.5 + 34 (33) + 63 + 3 h 7 min (35)
    // + 10 + 25 (36) + 4 (39).
    EXPECT_EQ(form->tree().totalCount, 16);
    EXPECT_EQ(minutes(form->tree().totalDowntime), 263 * 60 + 7);
    // Seven machines at points all 27 days, but for 36's three days away;
    // and ТА-1370 back at the university from 09:30 ten days ago (230.5 h:
    // it has no terminal, so where it stood before the period is not asked);
    // and the service plan's exhibition machine ТА-14903, placed at 12:00
    // four days ago and without a terminal either (84 h).
    EXPECT_EQ(minutes(form->engine().totalLocation), (7 * 27 * 24 - 72) * 60 + 230 * 60 + 30 + 84 * 60);
    EXPECT_EQ(form->footerText(QStringLiteral("is_new_text")), QStringLiteral("16"));
    EXPECT_EQ(form->footerText(QStringLiteral("duration_text")), QStringLiteral("10 д 23 ч 7 мин"));
    // The totals show whole under their columns.
    for (const char* name : {"col_duration", "col_location"}) {
        const GridLayoutModel& layout = *form->grid->layoutModel();
        const int c = layout.findColumn(QLatin1String(name));
        ASSERT_GE(c, 0) << name;
        EXPECT_GT(layout.column(c).width,
                  form->grid->fontMetrics().horizontalAdvance(form->footerText(layout.column(c).fieldName)))
            << name;
    }

    // Point, machine, error: machine 31's overlaps under it.
    const TVmErrorResultRow* vm31 = row(*form, QStringLiteral("72\t31"));
    ASSERT_TRUE(vm31);
    EXPECT_EQ(minutes(vm31->duration), 4 * 60);
    EXPECT_EQ(vm31->is_new, 4);
    const TVmErrorResultRow* overlap = row(*form, QStringLiteral("72\t31\t<Наложение ошибок>"));
    ASSERT_TRUE(overlap);
    EXPECT_EQ(minutes(overlap->duration), -120);
    EXPECT_TRUE(row(*form, QStringLiteral("72\t32\tОшибка мотора 14")));
    EXPECT_TRUE(row(*form, QStringLiteral("73\t35\tПерегрев бойлера, датчик 5")));
    EXPECT_FALSE(row(*form, QStringLiteral("72\t32\tСервисный режим")));

    // The error across the move counts at the station; its later hours
    // are the shopping centre's downtime.
    const TVmErrorResultRow* a = row(*form, QStringLiteral("73"));
    const TVmErrorResultRow* b = row(*form, QStringLiteral("75"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(minutes(b->duration), 21 * 60);
    EXPECT_EQ(b->is_new, 0);
    EXPECT_EQ(minutes(b->location), 4 * 24 * 60);
    // 33: 27 h before the move, 2.5 h, 34 h; 35: 66 h 7 min; 36: 35 h.
    EXPECT_EQ(minutes(a->duration), 164 * 60 + 37);
    EXPECT_EQ(a->is_new, 8);

    // The night and the weekend at the business centre go once asked for;
    // the station works at weekends and keeps its weekend error whole.
    form->chbWorkDay->setChecked(true);
    const TVmErrorResultRow* weekend72 = row(*form, QStringLiteral("72\t32\tОшибка купюроприёмника"));
    ASSERT_TRUE(weekend72);
    EXPECT_EQ(minutes(weekend72->duration), 15 * 60);
    const TVmErrorResultRow* weekend73 = row(*form, QStringLiteral("73\t35\tПерегрев бойлера, датчик 5"));
    ASSERT_TRUE(weekend73);
    EXPECT_EQ(minutes(weekend73->duration), 63 * 60);
    form->chbInterval->setChecked(true);
    EXPECT_FALSE(row(*form, QStringLiteral("73\t36\tНет воды в баке")));
    EXPECT_TRUE(main.close());
}

TEST_F(DowntimeEndToEnd, AFirmsLoginSeesItsMachinesAndItsPercentageCountsThemOnly)
{
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    main.show();
    TfmVmError* form = openMonth();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->tree().totalCount, 15);
    EXPECT_EQ(minutes(form->tree().totalDowntime), 259 * 60 + 7);
    EXPECT_FALSE(row(*form, QStringLiteral("74")));
    EXPECT_EQ(minutes(form->engine().totalLocation), (6 * 27 * 24 - 72) * 60);
    const double percent = (259 * 60 + 7) / double((6 * 27 * 24 - 72) * 60) * 100;
    EXPECT_EQ(form->footerText(QStringLiteral("percent")), FormatFloat(QStringLiteral("###,##0.00"), percent));
    EXPECT_TRUE(main.close());
}

TEST_F(DowntimeEndToEnd, OptionsGroupingAndIgnoredErrorsSurviveReopening)
{
    TfmMain main(context);
    main.show();
    QPointer<TfmVmError> form = openMonth(false);
    ASSERT_TRUE(form);
    form->trCustomizing->setCurrentItem(form->fieldNode(QStringLiteral("error")));
    form->btDownClick();
    form->ExecMinDuration = [](TfmVmErrorMinDuration& d) {
        d.ed->setValue(25);
        return true;
    };
    form->chbMinDuration->setChecked(true);
    form->editMinDuration();
    form->ExecIgnoredErrors = [](TfmVmErrorIgnoredErrors& d) {
        d.fillOthers();
        const auto found = d.list2->findItems(QStringLiteral("Нет воды"), Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        d.list2->setCurrentItem(found.first());
        d.moveLeft();
        return true;
    };
    form->chbErrorList->setChecked(true);
    form->editIgnoredErrors();
    EXPECT_EQ(form->edErrorList->text(), QStringLiteral("Нет воды"));
    for (const TVmErrorRow& w : form->engine().tbTemp)
        EXPECT_NE(w.error, QStringLiteral("Нет воды")) << w.id.toStdString();
    form->close();
    QApplication::processEvents();

    TfmVmError* again = openMonth(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->grouping().section(TVmErrorGrouping::Y), (QStringList{QStringLiteral("point"), QStringLiteral("vm")}));
    EXPECT_EQ(again->grouping().section(TVmErrorGrouping::Additional), QStringList{QStringLiteral("error")});
    EXPECT_EQ(again->tree().additionalCaptions(), QStringList{QStringLiteral("Ошибка")});
    EXPECT_TRUE(again->chbMinDuration->isChecked());
    EXPECT_EQ(again->edMinDuration->text(), QStringLiteral("25"));
    EXPECT_TRUE(again->chbErrorList->isChecked());
    EXPECT_EQ(again->options().ignored, QStringList{QStringLiteral("Нет воды")});
    // Put back for the other tests.
    again->trCustomizing->setCurrentItem(again->fieldNode(QStringLiteral("error")));
    again->btUpClick();
    again->chbMinDuration->setChecked(false);
    again->chbErrorList->setChecked(false);
    EXPECT_TRUE(main.close());
}

TEST_F(DowntimeEndToEnd, OnlyAChangeRebuildsAndAnEmptyTreeLevelKeepsTheOldTree)
{
    TfmMain main(context);
    main.show();
    TfmVmError* form = openMonth();
    ASSERT_TRUE(form);
    const int builds = form->buildCount();
    const size_t rows = form->tree().rows.size();

    // Moves that move nothing.
    form->trCustomizing->setCurrentItem(form->fieldNode(QStringLiteral("vm_code")));
    form->btDownClick();
    form->btBottomClick();
    form->trCustomizing->setCurrentItem(form->fieldNode(QStringLiteral("point")));
    form->btUpClick();
    // Dialogs cancelled, or confirmed as they were.
    form->ExecMinDuration = [](TfmVmErrorMinDuration&) { return false; };
    form->editMinDuration();
    form->ExecMinDuration = [](TfmVmErrorMinDuration&) { return true; };
    form->editMinDuration();
    form->ExecInterval = [](TfmVmErrorInterval&) { return true; };
    form->editInterval();
    form->ExecIgnoredErrors = [](TfmVmErrorIgnoredErrors&) { return true; };
    form->editIgnoredErrors();
    EXPECT_EQ(form->buildCount(), builds);

    // No field focused: the hint, nothing moves.
    form->trCustomizing->setCurrentItem(form->rootNode(0));
    prompt.clear();
    form->btDownClick();
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Выберите поле и выполните действие еще раз, либо перетащите мышью поле на новую позицию."));

    // Emptying the tree levels keeps the move and the previous tree.
    for (const char* field : {"point", "vm"}) {
        form->trCustomizing->setCurrentItem(form->fieldNode(QLatin1String(field)));
        form->btBottomClick();
    }
    const size_t byError = form->tree().rows.size();
    form->trCustomizing->setCurrentItem(form->fieldNode(QStringLiteral("error")));
    form->btBottomClick();
    EXPECT_TRUE(form->grouping().section(TVmErrorGrouping::Y).isEmpty());
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Вертикальная группировка должна содержать минимум одно поле."));
    EXPECT_EQ(form->tree().rows.size(), byError);
    EXPECT_NE(byError, rows);
    EXPECT_EQ(form->buildCount(), builds + 2);
    form->trCustomizing->setCurrentItem(form->fieldNode(QStringLiteral("point")));
    form->btTopClick();
    EXPECT_EQ(form->buildCount(), builds + 3);

    // The export writes what its name asks for.
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("downtime.html"));
    form->AskExportName = [&] { return html; };
    form->exportTable();
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<table")) << "a page, not tab-separated text";
    // Put the levels back for the other tests.
    for (const char* field : {"vm", "error"}) {
        form->trCustomizing->setCurrentItem(form->fieldNode(QLatin1String(field)));
        form->dropField(QLatin1String(field), form->rootNode(0));
    }
    EXPECT_EQ(form->grouping().stored(TVmErrorGrouping::Y), QStringLiteral("point;vm;error;"));
    EXPECT_TRUE(main.close());
}

TEST_F(DowntimeEndToEnd, AWindowThatEndsWhereItBeginsIsRefusedAndTheDialogStays)
{
    TfmVmErrorInterval dialog;
    dialog.setTimes(20.0 / 24, 20.0 / 24);
    dialog.show();
    prompt.clear();
    dialog.accept();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Конец интервала не должен совпадать с началом интервала."));
    EXPECT_TRUE(dialog.isVisible());
    dialog.ed2->setTime(QTime(8, 0));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.end(), 8.0 / 24);
}

TEST_F(DowntimeEndToEnd, AFleetErrorThatCameAndWentIsAPieceAfterRefresh)
{
    TfmMain main(context);
    main.show();
    TfmVmError* form = openMonth();
    ASSERT_TRUE(form);
    form->edDate->SetDates(demoDay(-27), QDate::currentDate());
    form->edDate->DateIntervalChanged(form->edDate);
    // Every machine at work and its terminal on line, so the fleet's next
    // failures can fall on any of them.
    exec(QStringLiteral("update tbVM set err_descr = null, has_vm_error = 0, no_sales_error = 0 where isDeleted = 0"));
    exec(QStringLiteral("update tbTerminal set isConnected = 1 where isDeleted = 0"));
    const QString last = value(QStringLiteral("select max(id) from tbVmError"));
    QString id;
    int i = 0;
    for (; i < 20 && id.isEmpty(); ++i) {
        step(5);
        id = value(QStringLiteral("select first 1 e.id from tbVmError e inner join tbVM v on v.id = e.vm_id "
                                  "where e.id > %1 and e.end_tm is not null and e.error_code not starting with '0*' "
                                  "and v.point_id > 0 and v.terminal_id > 0 order by e.id")
                       .arg(last));
        if (id == QLatin1String("<no row>"))
            id.clear();
    }
    ASSERT_FALSE(id.isEmpty()) << "no machine error in " << i * 5 << " ticks";
    const auto hasPiece = [&] {
        for (const TVmErrorRow& r : form->engine().tbTemp)
            if (r.id == id)
                return true;
        return false;
    };
    EXPECT_FALSE(hasPiece());
    form->mnRefresh->trigger();
    EXPECT_TRUE(hasPiece()) << id.toStdString();
    EXPECT_TRUE(main.close());
}

TEST_F(DowntimeEndToEnd, DetailRowsShowTheirMomentYearFirstAndOneColumnFitsAlone)
{
    TfmMain main(context);
    main.show();
    TfmVmError* form = openMonth();
    ASSERT_TRUE(form);
    form->mnExpand->trigger();
    GridLayoutModel* layout = form->grid->layoutModel();
    const auto columnOf = [&](const char* name) { return form->grid->columnOf(QLatin1String(name)); };
    const TVmErrorTree& tree = form->tree();
    QString leaf;
    for (const TVmErrorResultRow& r : tree.rows)
        if (r.level == tree.yCount() - 1) {
            leaf = r.id;
            break;
        }
    ASSERT_FALSE(leaf.isEmpty());
    const QModelIndex at = form->grid->indexOfKey(TJValue(leaf));
    ASSERT_TRUE(at.isValid());
    form->grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(form->tbResult.fieldByName(QStringLiteral("id"))->asString(), leaf);
    form->gridDblClick();
    const QModelIndex detail = form->grid->indexOfKey(TJValue(leaf + QLatin1Char('\t') + QLatin1Char('1')));
    ASSERT_TRUE(detail.isValid());
    // The moment written year first leads the text, so that the rows sort by
    // it, and the column widens to show it whole.
    const QString text = form->grid->cellDrawArgs(detail.siblingAtColumn(columnOf("f1"))).text;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}: .+")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_GE(layout->column(layout->findColumn(QStringLiteral("col1"))).width,
              QFontMetrics(form->grid->font()).horizontalAdvance(text));

    // "Подобрать ширину колонки" fits the current column and leaves the others.
    const int duration = layout->findColumn(QStringLiteral("col_duration"));
    const int location = layout->findColumn(QStringLiteral("col_location"));
    layout->column(duration).width = 600;
    layout->column(location).width = 600;
    form->grid->applyLayout();
    form->grid->selectionModel()->setCurrentIndex(at.siblingAtColumn(columnOf("duration_text")),
                                                  QItemSelectionModel::ClearAndSelect);
    form->mnColWidth->trigger();
    EXPECT_LT(layout->column(duration).width, 600);
    EXPECT_EQ(layout->column(location).width, 600);
    form->mnColsWidth->trigger();
    EXPECT_LT(layout->column(location).width, 600);
    EXPECT_TRUE(main.close());
}

} // namespace downtime_e2e
