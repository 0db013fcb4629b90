/*
 * Checks that dates and numbers come out in Russian form in the date editors, the grid's cells and
 * its footers, whatever locale the environment names. The first case only establishes which system
 * locale Qt picked up; the other two expect the same Russian text under each of them. Numbers
 * travel from a TDataSet through the fields' display formats into DataSetModel and
 * GridFooterSummaries, and the results are compared with strings built by russianNumber.
 */
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/InterfaceLocale.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridFooterSummaries.h"
#include "framework/grid/NullableDateEdit.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFont>
#include <QLocale>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// CTest runs these cases again under LANG=C and LANG=en_US.UTF-8 (see the
// grid kit's CMakeLists.txt): on such a system the card date editors read
// "10 12 2026" or "10/12/2026" with an English calendar and numbers "1,200".
// Whatever LANG says, the widgets speak the interface language.

QString russianNumber(const char* text)
{
    // QLocale's Russian group separator is a no-break space, not the plain one a literal holds, so
    // "1 200" must be converted before it can equal a formatted number.
    return QString::fromLatin1(text).replace(u' ', QLocale(QLocale::Russian).groupSeparator());
}

TEST(InterfaceLocaleWidgets, TheSystemLocaleIsTheOneTheRunAskedFor)
{
    // Proves the environment reached Qt, so the cases below mean something.
    const QByteArray lang = qgetenv("LC_ALL").isEmpty() ? qgetenv("LANG") : qgetenv("LC_ALL");
    // LC_ALL is read first because it overrides LANG. A locale other than these two skips the case
    // rather than failing it, since there is nothing to compare with.
    if (lang == "C")
        EXPECT_EQ(QLocale::system().language(), QLocale::C);
    else if (lang.startsWith("en_US"))
        EXPECT_EQ(QLocale::system().name(), QStringLiteral("en_US"));
    else
        GTEST_SKIP() << "LANG=" << lang.constData();
}

TEST(InterfaceLocaleWidgets, DateEditorsAndCalendarsReadRussian)
{
    TNullableDateEdit nullable;
    nullable.setValue(QDate(2026, 12, 10));
    EXPECT_EQ(nullable.text(), QStringLiteral("10.12.2026"));
    ASSERT_NE(nullable.calendarWidget(), nullptr);
    QCalendarWidget* calendar = nullable.calendarWidget();
    calendar->setSelectedDate(QDate(2026, 12, 10));
    EXPECT_EQ(calendar->locale().language(), QLocale::Russian);
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    // Qt's calendar has no accessor for its month button, so it is found by the object name Qt
    // gives it.
    const auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toLower(), QStringLiteral("декабрь"));

    // A plain editor takes the default the start-up set.
    QDateEdit plain(QDate(2026, 12, 10));
    EXPECT_EQ(plain.text(), QStringLiteral("10.12.2026"));
    EXPECT_EQ(plain.locale().language(), QLocale::Russian);
    QTimeEdit time(QTime(18, 5));
    EXPECT_EQ(time.locale().toString(QTime(18, 5), QLocale::ShortFormat), QStringLiteral("18:05"));

    // The shown text reads back as the same date.
    EXPECT_EQ(nullable.locale().toDate(nullable.text(), nullable.displayFormat()), QDate(2026, 12, 10));
}

TEST(InterfaceLocaleWidgets, GridCellsAndFootersReadRussianNumbers)
{
    TDataSet ds;
    ds.addField("quantity", TFieldType::Float)->setDisplayFormat(QStringLiteral("###,###,###,##0.######"));
    ds.addField("amount", TFieldType::Float)->setDisplayFormat(QStringLiteral("###,###,###,##0.00"));
    ds.open();
    // The totals follow from these pairs: 1200 + 17653.945 = 18853.945 and 1000 + 0.5 = 1000.5.
    for (const auto& [quantity, amount] : {std::pair{1200.0, 1000.0}, std::pair{17653.945, 0.5}}) {
        ds.append();
        ds.fieldByName("quantity")->setAsFloat(quantity);
        ds.fieldByName("amount")->setAsFloat(amount);
        ds.post();
    }
    // displayText() reads the current record, so the cursor must return to the one holding 1200.
    ds.first();
    DataSetModel model(&ds);
    EXPECT_EQ(model.data(model.index(0, model.columnOf(QStringLiteral("quantity")))).toString(),
              russianNumber("1 200"));
    EXPECT_EQ(model.data(model.index(0, model.columnOf(QStringLiteral("amount")))).toString(),
              russianNumber("1 000,00"));
    EXPECT_EQ(ds.fieldByName("quantity")->displayText(), russianNumber("1 200"));

    GridFooterSummaries footer;
    footer.setSummary(QStringLiteral("quantity"), 1, QString());
    // A # place drops a trailing zero, so the sum 1000.5 ends in ",5" here, while the field's own
    // .00 format gives "1 000,00" in the cell.
    footer.setSummary(QStringLiteral("amount"), 1, QStringLiteral("### ###.##"));
    EXPECT_EQ(footer.args(&ds, 0, QStringLiteral("quantity"), QFont()).text, russianNumber("18 853,945"));
    EXPECT_EQ(footer.args(&ds, 1, QStringLiteral("amount"), QFont()).text, russianNumber("1 000,5"));
}

} // namespace
