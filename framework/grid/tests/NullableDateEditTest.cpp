/*
 * Exercises an edit that can hold no date at all, both through setValue() and through key presses
 * sent straight to the widget. An invalid QDate stands for empty in both directions, and
 * isEmpty(), value() and text() have to agree on it. The keyboard cases go on to check when keys
 * may empty the edit, and that typing into an empty one ends in the year or the full date
 * expected.
 */
#include "framework/grid/NullableDateEdit.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace zx {
namespace {

// sendEvent() delivers the press before returning, so the caller can check the edit at once. The
// text matters for typed characters; Delete and Backspace go without it.
void nullableDateKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

TEST(NullableDateEdit, StartsEmptyAndReadsBackAnEmptyDateAsInvalid)
{
    TNullableDateEdit edit;
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_FALSE(edit.value().isValid());
    EXPECT_TRUE(edit.text().trimmed().isEmpty());

    edit.setValue(QDate(2025, 3, 15));
    EXPECT_FALSE(edit.isEmpty());
    EXPECT_EQ(edit.value(), QDate(2025, 3, 15));

    edit.setValue(QDate());
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_FALSE(edit.value().isValid());
    EXPECT_TRUE(edit.text().trimmed().isEmpty());
}

TEST(NullableDateEdit, TheKeyboardEmptiesOnlyAWholeDateAndTypingIntoAnEmptyOneStartsFromToday)
{
    const struct {
        const char* what;
        QDate start;
        std::function<void(TNullableDateEdit&)> keys;
        bool empty;
    } cases[] = {
        {"Delete over the whole text", QDate(2025, 3, 15),
         [](TNullableDateEdit& e) {
             e.selectAll();
             nullableDateKey(&e, Qt::Key_Delete);
         },
         true},
        {"Backspace over the whole text", QDate(2025, 3, 15),
         [](TNullableDateEdit& e) {
             e.selectAll();
             nullableDateKey(&e, Qt::Key_Backspace);
         },
         true},
        {"Delete inside the date", QDate(2025, 3, 15),
         [](TNullableDateEdit& e) {
             // With just the day selected, Delete must leave a date behind, and its year must
             // still be 2025.
             e.setSelectedSection(QDateTimeEdit::DaySection);
             nullableDateKey(&e, Qt::Key_Delete);
         },
         false},
        {"Delete on an empty date", QDate(),
         [](TNullableDateEdit& e) { nullableDateKey(&e, Qt::Key_Delete); }, true},
        {"a digit into an empty date", QDate(),
         [](TNullableDateEdit& e) { nullableDateKey(&e, Qt::Key_1, QStringLiteral("1")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TNullableDateEdit edit;
        edit.setValue(c.start);
        c.keys(edit);
        EXPECT_EQ(edit.isEmpty(), c.empty);
        if (!c.empty) {
            // Never year 100, the blank value's own year.
            const int year = c.start.isValid() ? c.start.year() : QDate::currentDate().year();
            EXPECT_EQ(edit.value().year(), year);
        }
    }
}

// A date typed whole into an empty edit is the date typed, whatever today is:
// the first digit replaces today's day instead of joining it.
TEST(NullableDateEdit, ADateTypedIntoAnEmptyEditIsTheDateTyped)
{
    // The separator comes from the edit's own format; index 2 is the character right after a
    // two-digit day.
    const QChar sep = TNullableDateEdit().displayFormat().at(2);
    // Some days do not fit every month or year: 31 may be typed while today's month has 30 days,
    // and 29 February while the year shown is not yet 2028.
    for (const QDate typed : {QDate(2026, 12, 1), QDate(2025, 3, 15), QDate(2024, 10, 9), QDate(2027, 1, 31),
                             QDate(2028, 2, 29), QDate(2027, 4, 30)}) {
        SCOPED_TRACE(typed.toString(Qt::ISODate).toStdString());
        TNullableDateEdit edit;
        edit.show();
        edit.setFocus();
        const QString text = typed.toString(QStringLiteral("dd%1MM%1yyyy").arg(sep));
        // Digit key codes run on from Key_0. The separator goes as Key_Period whatever it is, with
        // the real character in the text.
        for (const QChar ch : text)
            nullableDateKey(&edit, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_Period, QString(ch));
        EXPECT_EQ(edit.value().toString(Qt::ISODate).toStdString(), typed.toString(Qt::ISODate).toStdString());
    }
}

} // namespace
} // namespace zx
