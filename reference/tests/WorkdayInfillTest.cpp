// The dialog that asks for the interval the calendar of working days is
// filled for: the interval it offers, what it refuses, and the keys that
// close it.

#include "reference/fmWorkdayInfill.h"

#include "core/text/Prompt.h"
#include "framework/grid/NullableDateEdit.h"
#include "testsupport/SuiteLabels.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(WorkdayInfill, "unit");

using namespace zx;

namespace {

TEST(WorkdayInfill, OffersTodayToTheSameDayAMonthLater)
{
    const struct {
        QDate today;
        QDate to;
    } cases[] = {
        {QDate(2025, 3, 14), QDate(2025, 4, 14)},
        {QDate(2025, 1, 31), QDate(2025, 2, 28)},
        {QDate(2024, 1, 31), QDate(2024, 2, 29)},
        {QDate(2024, 1, 30), QDate(2024, 2, 29)},
        {QDate(2025, 3, 31), QDate(2025, 4, 30)},
        {QDate(2025, 2, 28), QDate(2025, 3, 28)},
        {QDate(2025, 12, 31), QDate(2026, 1, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const TWorkdayInterval interval = defaultWorkdayInterval(c.today);
        EXPECT_EQ(interval.from, c.today);
        EXPECT_EQ(interval.to, c.to);

        TfmWorkdayInfill dialog(nullptr, c.today);
        EXPECT_EQ(dialog.dateFrom(), c.today);
        EXPECT_EQ(dialog.dateTo(), c.to);
    }
}

TEST(WorkdayInfill, TheDialogStartsFromTheRealToday)
{
    const QDate before = QDate::currentDate();
    TfmWorkdayInfill dialog;
    const QDate after = QDate::currentDate();
    // Today, or the next day should midnight pass while the dialog is made.
    const QDate from = dialog.dateFrom();
    EXPECT_TRUE(from == before || from == after) << from.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(dialog.dateTo(), from.addMonths(1));
}

TEST(WorkdayInfill, OkAcceptsOnlyAValidIntervalAndOtherwiseStaysOpen)
{
    const QDate d(2025, 5, 10);
    const struct {
        const char* what;
        QDate from;
        QDate to;
        QString problem; // empty: accepted
    } cases[] = {
        {"no start", QDate(), d, QStringLiteral("Введите дату начала интервала.")},
        {"neither date: the start is asked first", QDate(), QDate(), QStringLiteral("Введите дату начала интервала.")},
        {"no end", d, QDate(), QStringLiteral("Введите дату окончания интервала.")},
        {"end before start", d, d.addDays(-1), QStringLiteral("Задан неверный интервал дат.")},
        {"one day", d, d, QString()},
        {"a month", d, d.addMonths(1), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workdayIntervalProblem(c.from, c.to), c.problem);

        TScriptedPrompt prompt;
        TPromptServiceScope scope{&prompt};
        TfmWorkdayInfill dialog(nullptr, QDate(2025, 1, 1));
        dialog.ed1()->setValue(c.from);
        dialog.ed2()->setValue(c.to);
        dialog.show();
        dialog.okButton()->click();
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(prompt.questions().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.dateFrom(), c.from);
            EXPECT_EQ(dialog.dateTo(), c.to);
        } else {
            ASSERT_EQ(prompt.questions().size(), 1);
            EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
            EXPECT_EQ(prompt.lastQuestion().text, c.problem);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST(WorkdayInfill, EnterInEitherDateIsOkAndEscapeCancels)
{
    const struct {
        const char* what;
        int editor; // 1 or 2
        Qt::Key key;
        bool valid;
        int result; // -1: still open
        int warnings;
    } cases[] = {
        {"Return in the start", 1, Qt::Key_Return, true, QDialog::Accepted, 0},
        {"Enter in the end", 2, Qt::Key_Enter, true, QDialog::Accepted, 0},
        {"Return over a wrong interval", 2, Qt::Key_Return, false, -1, 1},
        {"Escape in the start", 1, Qt::Key_Escape, true, QDialog::Rejected, 0},
        {"Escape in the end over a wrong interval", 2, Qt::Key_Escape, false, QDialog::Rejected, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPrompt prompt;
        TPromptServiceScope scope{&prompt};
        TfmWorkdayInfill dialog(nullptr, QDate(2025, 6, 1));
        if (!c.valid)
            dialog.ed2()->setValue(QDate(2025, 5, 1));
        dialog.show();
        QWidget* editor = c.editor == 1 ? static_cast<QWidget*>(dialog.ed1()) : dialog.ed2();
        editor->setFocus();
        QTest::keyClick(editor, c.key);
        EXPECT_EQ(prompt.questions().size(), c.warnings);
        if (c.result < 0) {
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), c.result);
        }
    }
}

TEST(WorkdayInfill, CancelButtonRejects)
{
    TfmWorkdayInfill dialog(nullptr, QDate(2025, 6, 1));
    dialog.show();
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
