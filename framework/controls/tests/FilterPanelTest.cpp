/*
 * Tests the filter bar in one process, without a server: filters go onto a TFilterPanel, and the
 * tests read back the conditions, parameters, stored settings, change events and geometry it
 * produces. A filter's position becomes part of its parameter names and settings keys, so the
 * order in which filters are added matters throughout. getWhere writes its parameters into the
 * fixture's shared selection, which has to be cleared before the same names are added again.
 * Settings pass through a TfmManager backed by a file in a temporary directory, and the current
 * day comes from a fixture field. A lookup choice travels from the panel through the manager to a
 * stub form, whose creation handler writes the chosen record that the panel then reads back.
 */
#include "framework/controls/FilterPanel.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/fmDateInterval.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zx {

// The list form in chooser mode, as far as a lookup filter needs it: built
// from the pending request, it hands the request to the test, which writes
// the chosen record, and closes as soon as it is shown.
class TfmChooserStub : public QWidget {
    Q_OBJECT
public:
    // Must be built while a request is pending, because the requested interface is used at once.
    // doFormCreate leads to the interface's OnFormCreate handler, so the test has already written
    // its choice before the form is shown.
    TfmChooserStub()
    {
        TfmManager* manager = TFmInterface::fmManager();
        manager->requestedInterface()->doFormCreate(nullptr, this);
        // The form still goes through show and close, but no window appears on the screen.
        setAttribute(Qt::WA_DontShowOnScreen);
    }

protected:
    // Closing is left to a zero timer, so it runs from the event loop after the show has finished
    // rather than inside the show event. With the form as the timer's context, the call is dropped
    // if the form is destroyed first.
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        QTimer::singleShot(0, this, [this] { close(); });
    }
};

} // namespace zx

using namespace zx;

namespace {

// Runs the work and turns a thrown Error into its message, so a test can compare the text with
// EXPECT_EQ. An exception of another type is not caught here and fails the test by itself.
template <class Work>
QString panelErrorText(Work&& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    // The marker differs from the messages the tests expect, so a comparison also fails when
    // nothing was thrown.
    return QStringLiteral("<no error>");
}

// Fixes what the results depend on: Russian locale and formats, a settable current day, an empty
// settings store and a selection with known columns. The locale, the formats and the day provider
// are global to the process, so TearDown has to undo what SetUp does to them.
class FilterPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        today = QDate(2016, 2, 10);
        // The provider reads the field at each call, so a test may move the day after SetUp. It
        // holds a pointer to this fixture, which is why TearDown replaces it with an empty one
        // before the fixture dies.
        SetTodayProvider([this] { return today; });
        // The path is fixed within the temporary directory, so a second manager opened on it finds
        // what the first one saved.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        fi = new TFmInterface(&owner, QStringLiteral("fiDocSale"));
        sel.from = QStringLiteral("tbDocSale Main");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.docDate"), QStringLiteral("docDate"));
        // The alias differs from the column on purpose: a filter is given "stamp", and its
        // condition must come out with Main.docDt, which shows that the name was looked up in the
        // selection.
        sel.addCol(QStringLiteral("Main.docDt"), QStringLiteral("stamp"));
        sel.addCol(QStringLiteral("Main.client_id"), QStringLiteral("client_id"));
        sel.addCol(QStringLiteral("Main.isActual"), QStringLiteral("actual"));
    }
    void TearDown() override
    {
        // The manager goes first, while owner, a plain member, still exists.
        manager.reset();
        SetTodayProvider({});
        QLocale::setDefault(saved);
        InitFormatSettings();
        // No event loop runs between tests, so objects waiting after deleteLater are deleted here
        // instead of lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Date parameters are compared as a number of days, the time being the fraction: noon adds 0.5
    // and one millisecond adds 1/86400000.
    static double param(const TSelection& s, const char* name) { return s.getParam(QLatin1String(name)).value.toDays(); }
    // The casts in these helpers are unchecked, so the index must belong to a filter of the
    // matching kind. An interval and an overlap filter both hold a TDateInterval.
    static QDateEdit* dateEdit(TFilterPanel& p, int i) { return static_cast<QDateEdit*>(p.getFilterComponent(i)); }
    static TDateInterval* interval(TFilterPanel& p, int i) { return static_cast<TDateInterval*>(p.getFilterComponent(i)); }
    static QLineEdit* lookup(TFilterPanel& p, int i) { return static_cast<QLineEdit*>(p.getFilterComponent(i)); }
    static QCheckBox* check(TFilterPanel& p, int i) { return static_cast<QCheckBox*>(p.getFilterComponent(i)); }

    // One filter of each kind, in a fixed order.
    void addAllKinds(TFilterPanel& p)
    {
        // The positions are date 0, interval 1, lookup 2, overlap 3, check 4 and action 5. The
        // tests use these numbers directly and they appear in names such as dt0_1, id2 and
        // filterPanel_4_checked, so a new kind belongs at the end.
        p.addDateFilter(QStringLiteral("docDate"), QStringLiteral("Дата"));
        p.addDateIntervalFilter(QStringLiteral("stamp"), QStringLiteral("Период"));
        p.addModalFilter(QStringLiteral("client_id"), QStringLiteral("Клиент"), nullptr, QStringLiteral("name"),
                         QString());
        // Unlike the filters above, the overlap takes its two columns already qualified: they are
        // not among the selection's columns and go into the condition as written.
        p.addDateOverlapFilter(QStringLiteral("Main.dateFrom"), QStringLiteral("Main.dateTo"),
                               QStringLiteral("Действует"));
        p.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
        p.addAction(QStringLiteral("Обновить"));
    }

    // Takes the default locale when the fixture is constructed, which is before SetUp changes it;
    // TearDown puts it back.
    QLocale saved;
    QDate today;
    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    TSelection sel;
};

// ---------------------------------------------------------------------------
// Conditions and parameters

TEST_F(FilterPanelTest, ConditionsAndParametersOfEveryKind)
{
    TFilterPanel panel;
    addAllKinds(panel);
    dateEdit(panel, 0)->setDate(QDate(2016, 3, 5));
    interval(panel, 1)->SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    interval(panel, 3)->SetDates(QDate(2016, 1, 10), QDate(2016, 1, 20));
    // The id is larger than 32 bits can hold (the unsigned limit is 4294967295), so a narrowing
    // anywhere on its way to the parameter would change the value.
    panel.getFilter(2)->id = Q_INT64_C(5000000000);
    check(panel, 4)->setChecked(true);

    const QString where = panel.getWhere(sel);
    // Each further condition wraps the ones before it in a new pair of brackets, so the first
    // stands deepest. The action adds none, which leaves five conditions for six filters. In the
    // overlap the period's start is compared with the row's end column, and the period's end with
    // the row's start column.
    EXPECT_EQ(where, QStringLiteral("((((Main.docDate between ?dt0_1  and ?dt0_2) AND "
                                    "(Main.docDt between ?dt1_1  and ?dt1_2)) AND "
                                    "(Main.client_id = ?id2)) AND "
                                    "(Main.dateTo >= ?dt3_1  and Main.dateFrom <= ?dt3_2)) AND "
                                    "(Main.isActual = ?ch4)"));
    // Three date filters give two parameters each, and the lookup and the check give one each: 3 *
    // 2 + 2 = 8.
    EXPECT_EQ(sel.getParamCount(), 8);

    // A single day runs from its start to its last millisecond.
    const double ms = 1.0 / (86400.0 * 1000.0);
    EXPECT_DOUBLE_EQ(param(sel, "dt0_1"), DateToDays(QDate(2016, 3, 5)));
    EXPECT_DOUBLE_EQ(param(sel, "dt0_2"), DateToDays(QDate(2016, 3, 6)) - ms);
    EXPECT_DOUBLE_EQ(param(sel, "dt1_1"), DateToDays(QDate(2016, 2, 1)));
    EXPECT_DOUBLE_EQ(param(sel, "dt1_2"), DateToDays(QDate(2016, 2, 8)) - ms);
    EXPECT_DOUBLE_EQ(param(sel, "dt3_1"), DateToDays(QDate(2016, 1, 10)));
    // The upper bound is the midnight after the last day less one millisecond: a period ending on
    // 20 January stops at 23:59:59.999 of that day, written here as 21 January minus ms.
    EXPECT_DOUBLE_EQ(param(sel, "dt3_2"), DateToDays(QDate(2016, 1, 21)) - ms);
    for (const char* name : {"dt0_1", "dt0_2", "dt1_1", "dt1_2", "dt3_1", "dt3_2"})
        EXPECT_EQ(sel.getParam(QLatin1String(name)).fieldType, TFieldType::DateTime) << name;
    EXPECT_EQ(sel.getParam(QStringLiteral("id2")).value.toInt64(), Q_INT64_C(5000000000));
    EXPECT_EQ(sel.getParam(QStringLiteral("id2")).fieldType, TFieldType::Largeint);
    EXPECT_EQ(sel.getParam(QStringLiteral("ch4")).value.toInt(), 1);
}

// What each kind adds alone, with its value at the edge that matters.
TEST_F(FilterPanelTest, EachKindAloneAsATable)
{
    // One row of the table: build fills an empty panel, where is the exact condition expected, and
    // params lists the parameters that must exist, with dates given in days and the rest as whole
    // numbers.
    struct Case {
        const char* name;
        std::function<void(TFilterPanel&)> build;
        const char* where;
        std::vector<std::pair<const char*, double>> params;
    };
    const double ms = 1.0 / (86400.0 * 1000.0);
    const double mar5 = DateToDays(QDate(2016, 3, 5));
    const Case cases[] = {
        {"a date",
         [](TFilterPanel& p) {
             p.addDateFilter(QStringLiteral("docDate"), QStringLiteral("Дата"));
             dateEdit(p, 0)->setDate(QDate(2016, 3, 5));
         },
         "Main.docDate between ?dt0_1  and ?dt0_2", {{"dt0_1", mar5}, {"dt0_2", mar5 + 1 - ms}}},
        {"a one-day interval behaves as a date",
         [](TFilterPanel& p) {
             p.addDateIntervalFilter(QStringLiteral("docDate"), QStringLiteral("Дата"));
             interval(p, 0)->SetDates(QDate(2016, 3, 5), QDate(2016, 3, 5));
         },
         "Main.docDate between ?dt0_1  and ?dt0_2", {{"dt0_1", mar5}, {"dt0_2", mar5 + 1 - ms}}},
        {"a date without a field keeps its parameters",
         [](TFilterPanel& p) {
             p.addDateFilter(QString(), QStringLiteral("Дата"));
             dateEdit(p, 0)->setDate(QDate(2016, 3, 5));
         },
         "", {{"dt0_1", mar5}, {"dt0_2", mar5 + 1 - ms}}},
        {"an interval without a field",
         [](TFilterPanel& p) {
             p.addDateIntervalFilter(QString(), QStringLiteral("Период"));
             // Two days, 5 and 6 March, so the upper bound is mar5 + 2 - ms. The missing field
             // removes only the condition, while both bounds are still added.
             interval(p, 0)->SetDates(QDate(2016, 3, 5), QDate(2016, 3, 6));
         },
         "", {{"dt0_1", mar5}, {"dt0_2", mar5 + 2 - ms}}},
        {"a lookup without a value adds its zero id",
         [](TFilterPanel& p) {
             // No record is chosen, so there is no condition, yet id0 is still added with the
             // value 0.
             p.addModalFilter(QStringLiteral("client_id"), QStringLiteral("Клиент"), nullptr, QString(), QString());
         },
         "", {{"id0", 0}}},
        {"a negative id is no filter",
         [](TFilterPanel& p) {
             p.addModalFilter(QStringLiteral("client_id"), QStringLiteral("Клиент"), nullptr, QString(), QString());
             p.getFilter(0)->id = -4;
         },
         "", {{"id0", -4}}},
        {"a lookup without a field",
         [](TFilterPanel& p) {
             p.addModalFilter(QString(), QStringLiteral("Клиент"), nullptr, QString(), QString());
             p.getFilter(0)->id = 7;
         },
         "", {{"id0", 7}}},
        {"an unticked check",
         [](TFilterPanel& p) {
             // Unticked does not mean "no filter": the condition stays and asks for rows where the
             // column equals 0.
             p.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
             check(p, 0)->setChecked(false);
         },
         "Main.isActual = ?ch0", {{"ch0", 0}}},
        {"a check without a field",
         [](TFilterPanel& p) {
             p.addCheckFilter(QString(), QStringLiteral("Проведённые"));
             check(p, 0)->setChecked(true);
         },
         "", {{"ch0", 1}}},
        {"an action counts as a position only",
         [](TFilterPanel& p) {
             // The action takes position 0 and adds no parameter, so the check after it is ch1 and
             // not ch0.
             p.addAction(QStringLiteral("Обновить"));
             p.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
             check(p, 1)->setChecked(true);
         },
         "Main.isActual = ?ch1", {{"ch1", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFilterPanel panel;
        c.build(panel);
        // The selection is shared by the cases and most of them use position 0, so names left from
        // the previous case would be refused as duplicates.
        sel.clearParams();
        EXPECT_EQ(panel.getWhere(sel), QString::fromUtf8(c.where));
        // The exact count catches a parameter too many, and the loop below catches a wrong or
        // missing one.
        ASSERT_EQ(sel.getParamCount(), int(c.params.size()));
        for (const auto& [name, value] : c.params) {
            const TJParameter& p = sel.getParam(QLatin1String(name));
            if (p.fieldType == TFieldType::DateTime)
                EXPECT_DOUBLE_EQ(p.value.toDays(), value) << name;
            else
                EXPECT_EQ(p.value.toInt64(), qint64(value)) << name;
        }
    }
}

// The condition text is tested elsewhere; here the two bounds are taken from the parameters and
// the comparison is repeated in the test, to see which row ranges pass at the edges of the period.
TEST_F(FilterPanelTest, OverlapKeepsRangesTouchingThePeriodAtEitherEnd)
{
    TFilterPanel panel;
    panel.addDateOverlapFilter(QStringLiteral("Main.dateFrom"), QStringLiteral("Main.dateTo"),
                               QStringLiteral("Действует"));
    interval(panel, 0)->SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    // The two columns of an overlap are reported as one name joined by a vertical bar.
    EXPECT_EQ(panel.getFilterFieldName(0), QStringLiteral("Main.dateFrom|Main.dateTo"));
    // Called only for the parameters it adds; the text it returns is not needed.
    panel.getWhere(sel);
    const double from = param(sel, "dt0_1");
    const double to = param(sel, "dt0_2");
    // The condition "end >= from and start <= to", applied to row ranges.
    auto kept = [&](QDate start, QTime startTime, QDate end) {
        const double s = DateToDays(start) + startTime.msecsSinceStartOfDay() / 86400000.0;
        // Both comparisons include equality. For 1 to 7 February a row ending on the 1st gives
        // exactly from and is kept. A start at 23:59:59.500 on the 7th lies below to, which is
        // 23:59:59.999, while midnight of the 8th is one millisecond above it.
        return DateToDays(end) >= from && s <= to;
    };
    EXPECT_TRUE(kept(QDate(2016, 1, 1), QTime(0, 0), QDate(2016, 2, 1)));        // ends on the first day
    EXPECT_TRUE(kept(QDate(2016, 2, 7), QTime(23, 59, 59, 500), QDate(2016, 3, 1))); // starts in the last second
    EXPECT_FALSE(kept(QDate(2016, 2, 8), QTime(0, 0), QDate(2016, 3, 1)));
    EXPECT_FALSE(kept(QDate(2016, 1, 1), QTime(0, 0), QDate(2016, 1, 31)));
}

TEST_F(FilterPanelTest, FailuresNameTheirOperation)
{
    TFilterPanel panel;
    panel.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
    // With one filter the only valid index is 0, so 1 is the first one past the end and -1 below
    // covers the other side.
    EXPECT_EQ(panelErrorText([&] { panel.getFilterFieldName(1); }),
              QStringLiteral("Index is out of bounds (TFilterPanel.getFilterFieldName)."));
    EXPECT_EQ(panelErrorText([&] { panel.getFilterComponent(-1); }),
              QStringLiteral("Index is out of bounds (TFilterPanel.getFilterComponent)."));
    QLabel stranger;
    EXPECT_EQ(panelErrorText([&] { panel.getFilterByControl(&stranger); }),
              QStringLiteral("Filter not found (TFilterPanel.getFilterByControl)."));
    EXPECT_EQ(panelErrorText([&] { panel.getFilterByControl(nullptr); }),
              QStringLiteral("Filter not found (TFilterPanel.getFilterByControl)."));
    EXPECT_EQ(panel.getFilterByControl(panel.getFilterComponent(0)), panel.getFilter(0));

    // A second getWhere on the same parameters refuses the duplicate names.
    panel.getWhere(sel);
    EXPECT_ANY_THROW(panel.getWhere(sel));

    panel.getFilter(0)->kind = 9;
    // Removes the ch0 left by the earlier call, so that the error can only come from the unknown
    // kind.
    sel.clearParams();
    EXPECT_EQ(panelErrorText([&] { panel.getWhere(sel); }),
              QStringLiteral("Unknown filter type \"9\" (TFilterPanel.getWhere)."));
    EXPECT_EQ(panelErrorText([&] { panel.loadSettings(fi, QString()); }),
              QStringLiteral("Unknown filter type \"9\" (TFilterPanel.loadSettings)."));
    EXPECT_EQ(panelErrorText([&] { panel.saveSettings(fi, QString()); }),
              QStringLiteral("Unknown filter type \"9\" (TFilterPanel.saveSettings)."));
    panel.getFilter(0)->kind = fkCheck;
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(FilterPanelTest, SettingsRoundTripUnderTheirNamesWithoutEvents)
{
    {
        // The inner scope destroys this panel after saving, so the second panel can get the values
        // only from the store.
        TFilterPanel panel;
        addAllKinds(panel);
        dateEdit(panel, 0)->setDate(QDate(2015, 7, 3));
        interval(panel, 1)->SetDates(QDate(2015, 6, 1), QDate(2015, 6, 9));
        interval(panel, 1)->SetAutoSetting(TDateAutoSetting::dasNone);
        panel.getFilter(2)->id = Q_INT64_C(6000000001);
        // Quotes and an ampersand have to be escaped in XML, so this text also tests the way
        // through the file.
        lookup(panel, 2)->setText(QStringLiteral("ООО \"Ромашка\" & Ко"));
        interval(panel, 3)->SetAutoSetting(TDateAutoSetting::dasWeek);
        // A check with nothing stored loads as ticked, so only an unticked one shows that the
        // stored value was read.
        check(panel, 4)->setChecked(false);
        panel.saveSettings(fi, QStringLiteral("reg_"));
    }
    auto stored = [&](const char* name) {
        return manager->getValue(QStringLiteral("fiDocSale"), QString(), QLatin1String(name), QString()).toString();
    };
    // A key is made of the caller's prefix, filterPanel_, the position and the value's name.
    // Reordering the filters of a form therefore makes it read values stored for another filter.
    EXPECT_EQ(stored("reg_filterPanel_2_id"), QStringLiteral("6000000001"));
    // The automatic setting is stored as a number, 0 for dasNone and 2 for dasWeek, so renumbering
    // the enumeration would change the meaning of saved settings.
    EXPECT_EQ(stored("reg_filterPanel_1_AutoSetting"), QStringLiteral("0"));
    EXPECT_EQ(stored("reg_filterPanel_3_AutoSetting"), QStringLiteral("2"));
    EXPECT_EQ(stored("reg_filterPanel_4_checked"), QStringLiteral("False"));
    EXPECT_FALSE(stored("reg_filterPanel_0_date1").isEmpty());
    EXPECT_FALSE(stored("reg_filterPanel_1_date2").isEmpty());

    // The file too: the values survive the program's restart.
    manager->saveSettings();
    // A fresh manager on the same path knows nothing until loadSettings reads the file, which
    // stands for a restart of the program.
    manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    manager->loadSettings(false);

    today = QDate(2016, 2, 10);
    TFilterPanel panel;
    addAllKinds(panel);
    int fired = 0;
    // The handler is set before loading, so a control that reported its loaded value would be
    // counted.
    panel.OnFilterChange = [&](QObject*) { ++fired; };
    panel.loadSettings(fi, QStringLiteral("reg_"));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(dateEdit(panel, 0)->date(), QDate(2015, 7, 3));
    EXPECT_EQ(interval(panel, 1)->Date1(), QDate(2015, 6, 1));
    EXPECT_EQ(interval(panel, 1)->Date2(), QDate(2015, 6, 9));
    EXPECT_EQ(interval(panel, 1)->AutoSetting(), TDateAutoSetting::dasNone);
    EXPECT_EQ(panel.getFilter(2)->id, Q_INT64_C(6000000001));
    EXPECT_EQ(lookup(panel, 2)->text(), QStringLiteral("ООО \"Ромашка\" & Ко"));
    // An automatic week follows today rather than the stored dates.
    EXPECT_EQ(interval(panel, 3)->AutoSetting(), TDateAutoSetting::dasWeek);
    // 10 February 2016 is a Wednesday, and its week starts on Monday the 8th.
    EXPECT_EQ(interval(panel, 3)->Date1(), QDate(2016, 2, 8));
    EXPECT_FALSE(check(panel, 4)->isChecked());

    // The change event works again afterwards.
    dateEdit(panel, 0)->setDate(QDate(2015, 7, 4));
    EXPECT_EQ(fired, 1);
}

TEST_F(FilterPanelTest, DefaultsAndUnreadableValues)
{
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_2_id"), QStringLiteral("abc"));
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_2_value"), QStringLiteral("x"));
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_1_date1"),
                      QStringLiteral("not a date"));
    TFilterPanel panel;
    addAllKinds(panel);
    // Set to values that differ from the expected results, so the checks below show that loading
    // overwrites what the controls held.
    panel.getFilter(2)->id = 99;
    check(panel, 4)->setChecked(false);
    panel.loadSettings(fi, QString());
    EXPECT_EQ(dateEdit(panel, 0)->date(), today);
    // The automatic month is the default kind of a period.
    EXPECT_EQ(interval(panel, 1)->AutoSetting(), TDateAutoSetting::dasMonth);
    // The unreadable first date does no harm, since the automatic month works out both ends from
    // today: 1 to 29 February, 2016 being a leap year.
    EXPECT_EQ(interval(panel, 1)->Date1(), QDate(2016, 2, 1));
    EXPECT_EQ(interval(panel, 1)->Date2(), QDate(2016, 2, 29));
    // An id that is not a number becomes 0, that is, no filter, while the stored text beside it is
    // still shown.
    EXPECT_EQ(panel.getFilter(2)->id, 0);
    EXPECT_EQ(lookup(panel, 2)->text(), QStringLiteral("x"));
    EXPECT_TRUE(check(panel, 4)->isChecked());

    // A stored period out of order opens as its first day instead of failing.
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_1_date1"),
                      QDate(2016, 5, 9));
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_1_date2"),
                      QDate(2016, 5, 1));
    // Without 0 (dasNone) the automatic month would replace the two stored dates and the wrong
    // order would not be tested.
    manager->putValue(QStringLiteral("fiDocSale"), QString(), QStringLiteral("filterPanel_1_AutoSetting"), 0);
    panel.loadSettings(fi, QString());
    EXPECT_EQ(interval(panel, 1)->Date1(), QDate(2016, 5, 9));
    // The first date wins: 9 May to 1 May opens as 9 May to 9 May.
    EXPECT_EQ(interval(panel, 1)->Date2(), QDate(2016, 5, 9));
}

// ---------------------------------------------------------------------------
// Events

TEST_F(FilterPanelTest, UserChangesFireWithTheirControlAndActionsDoNot)
{
    TFilterPanel panel;
    addAllKinds(panel);
    QWidget hostForm;
    panel.fmInterface = fi;
    // The action handler receives this widget as its fm argument, so the panel has to be told
    // which form it stands on.
    panel.form = &hostForm;
    QList<QObject*> senders;
    panel.OnFilterChange = [&](QObject* sender) { senders << sender; };
    QStringList actions;
    fi->OnActionClick = [&](TFmActionArgs& a) {
        EXPECT_EQ(a.fm, &hostForm);
        EXPECT_TRUE(a.frameCaption.isEmpty());
        actions << a.action;
    };
    panel.show();

    dateEdit(panel, 0)->setDate(QDate(2016, 1, 1));
    check(panel, 4)->click();
    interval(panel, 1)->SetDates(QDate(2016, 2, 1), QDate(2016, 2, 7));
    // Replaces running the period dialog with an immediate accept, so the click on the button
    // below returns without waiting for a user.
    interval(panel, 1)->DialogRunner = [](TfmDateInterval& d) { return d.tryAccept(); };
    QTest::mouseClick(interval(panel, 1)->ellipsisButton(), Qt::LeftButton);
    static_cast<QPushButton*>(panel.getFilterComponent(5))->click();

    // The date edit and the check give one event each, and the period control gives one for the
    // SetDates call and the accepted dialog together. The action button reaches OnActionClick
    // instead and adds no sender.
    ASSERT_EQ(senders.size(), 3);
    EXPECT_EQ(senders[0], panel.getFilterComponent(0));
    EXPECT_EQ(senders[1], panel.getFilterComponent(4));
    EXPECT_EQ(senders[2], panel.getFilterComponent(1));
    EXPECT_EQ(actions, QStringList{QStringLiteral("Обновить")});
}

// Adds a lookup whose interface opens the stub form. The field choose decides what the "user"
// picks, opened counts the forms created, and seen keeps the request for checks made after the
// form has closed.
class LookupFilterTest : public FilterPanelTest {
protected:
    void SetUp() override
    {
        FilterPanelTest::SetUp();
        TfmManager::registerFormClass(QStringLiteral("TfmChooserStub"), [] { return new TfmChooserStub; });
        clients = new TFmInterface(&owner, QStringLiteral("fiClient"));
        clients->FormClass = QStringLiteral("TfmChooserStub");
        clients->OnFormCreate = [this](TFmCreateArgs&) {
            // Copied while the request is pending, so that the tests can look at it once the call
            // has returned.
            seen = manager->request();
            ++opened;
            TDataSet* t = seen.chooserDataSet;
            // A negative value leaves the record untouched, as when the form is closed without a
            // choice.
            if (choose >= 0) {
                t->edit();
                t->fieldByName(QStringLiteral("value_id"))->setAsInteger(choose);
                t->fieldByName(QStringLiteral("value"))->setAsString(QStringLiteral("Клиент %1").arg(choose));
                t->post();
            }
        };
        panel.fmInterface = fi;
        // Takes position 0, so the lookup is at position 1 and its parameter is id1; a mix-up of
        // positions would show.
        panel.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
        // The last argument holds two conditions split at the bar: the part before it becomes the
        // pair's where and the part after it the folderWhere.
        panel.addModalFilter(QStringLiteral("client_id"), QStringLiteral("Клиент"), clients, QStringLiteral("name"),
                             QStringLiteral("Main.isFolder = 0|Main.kind = 2"));
        panel.OnFilterChange = [this](QObject* sender) { senders << sender; };
    }
    void TearDown() override
    {
        // The form class is registered outside the fixture, so it has to be withdrawn or it would
        // remain for the tests that follow.
        TfmManager::unregisterFormClass(QStringLiteral("TfmChooserStub"));
        FilterPanelTest::TearDown();
    }

    // Being a member of the derived class, it is destroyed before the base's selection and owner,
    // but after TearDown has already reset the manager.
    TFilterPanel panel;
    TFmInterface* clients = nullptr;
    TOpenRequest seen;
    int opened = 0;
    qint64 choose = -1; // -1: the user closes the chooser without a choice
    QList<QObject*> senders;
};

TEST_F(LookupFilterTest, OnlyAChangedIdFires)
{
    QLineEdit* edit = lookup(panel, 1);
    choose = Q_INT64_C(5000000000);
    // The second argument is the button: 0 opens the chooser and 1 clears the lookup.
    panel.lookupButtonClick(edit, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(panel.getFilter(1)->id, Q_INT64_C(5000000000));
    EXPECT_EQ(edit->text(), QStringLiteral("Клиент 5000000000"));
    ASSERT_EQ(senders.size(), 1);
    EXPECT_EQ(senders[0], edit);

    // The same record again, or no choice at all: silent.
    panel.lookupButtonClick(edit, 0);
    choose = -1;
    panel.lookupButtonClick(edit, 0);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(senders.size(), 1);
    EXPECT_EQ(panel.getFilter(1)->id, Q_INT64_C(5000000000));

    // Clearing a set lookup fires; clearing an empty one does not.
    panel.lookupButtonClick(edit, 1);
    EXPECT_EQ(panel.getFilter(1)->id, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(senders.size(), 2);
    panel.lookupButtonClick(edit, 1);
    EXPECT_EQ(senders.size(), 2);
    // Still three, so neither of the clearing calls opened a chooser.
    EXPECT_EQ(opened, 3);

    choose = 12;
    // After clearing, a new choice must work as the first one did, and its id must reach the
    // condition and the parameter.
    panel.lookupButtonClick(edit, 0);
    sel.clearParams();
    EXPECT_EQ(panel.getWhere(sel), QStringLiteral("(Main.isActual = ?ch0) AND (Main.client_id = ?id1)"));
    EXPECT_EQ(sel.getParam(QStringLiteral("id1")).value.toInt64(), 12);
}

TEST_F(LookupFilterTest, TheChooserWritesIntoTheFiltersOwnTable)
{
    QLineEdit* edit = lookup(panel, 1);
    // A stored value is what the chooser starts from.
    panel.getFilter(1)->id = 3;
    // The id and the text are separate values of the filter, and both have to be set for the
    // chooser to start from a complete record.
    edit->setText(QStringLiteral("Клиент 3"));
    choose = -1;
    panel.lookupButtonClick(edit, 0);

    TFilterPanelFilter* f = panel.getFilter(1);
    ASSERT_TRUE(f->chooserTable);
    ASSERT_TRUE(f->chooserSelection);
    EXPECT_EQ(seen.chooserDataSet, f->chooserTable.get());
    EXPECT_EQ(seen.chooserField, QStringLiteral("value"));
    EXPECT_EQ(seen.chooserKeyField, QStringLiteral("id"));
    EXPECT_EQ(seen.chooserNameField, QStringLiteral("name"));
    EXPECT_TRUE(seen.chooserSearchText.isEmpty());
    EXPECT_TRUE(seen.chooserModalSD.isEmpty());
    EXPECT_EQ(f->chooserTable->recordCount(), 1);
    // One record holds the current value under two names, the id in value_id and the text in
    // value; the stub writes its choice into the same fields.
    EXPECT_EQ(f->chooserTable->fieldByName(QStringLiteral("value_id"))->asLargeInt(), 3);
    EXPECT_EQ(f->chooserTable->fieldByName(QStringLiteral("value"))->asString(), QStringLiteral("Клиент 3"));
    const TModalPair* pair = f->chooserSelection->findModalPair(QStringLiteral("value"));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->idAlias, QStringLiteral("value_id"));
    EXPECT_EQ(pair->where, QStringLiteral("Main.isFolder = 0"));
    EXPECT_EQ(pair->folderWhere, QStringLiteral("Main.kind = 2"));
    // Closing without a choice leaves the stored id as it was and reports no change.
    EXPECT_EQ(f->id, 3);
    EXPECT_TRUE(senders.isEmpty());

    // The same table serves the next use.
    TJTable* first = f->chooserTable.get();
    panel.lookupButtonClick(edit, 1);
    // Clearing keeps the table object, so a pointer to it taken earlier stays good.
    EXPECT_EQ(f->chooserTable.get(), first);
    EXPECT_EQ(senders.size(), 1);
}

// The edit's own buttons reach the same work.
TEST_F(LookupFilterTest, TheEditsButtonsChooseAndClear)
{
    QLineEdit* edit = lookup(panel, 1);
    // The actions are found by object name, so "choose" and "clear" are names that the edit has to
    // keep.
    QAction* chooseAction = edit->findChild<QAction*>(QStringLiteral("choose"));
    QAction* clearAction = edit->findChild<QAction*>(QStringLiteral("clear"));
    ASSERT_NE(chooseAction, nullptr);
    ASSERT_NE(clearAction, nullptr);
    // The text cannot be typed over, which would separate it from the id; it changes through the
    // buttons or from code.
    EXPECT_TRUE(edit->isReadOnly());
    choose = 4;
    chooseAction->trigger();
    EXPECT_EQ(panel.getFilter(1)->id, 4);
    clearAction->trigger();
    EXPECT_EQ(panel.getFilter(1)->id, 0);
    EXPECT_EQ(senders.size(), 2);
}

TEST_F(LookupFilterTest, ChoosingWithoutAnInterfaceIsAnError)
{
    panel.fmInterface = nullptr;
    EXPECT_FALSE(panelErrorText([&] { panel.lookupButtonClick(lookup(panel, 1), 0); }).isEmpty());
    EXPECT_EQ(opened, 0);
}

// ---------------------------------------------------------------------------
// Layout and clearing

TEST_F(FilterPanelTest, LayoutLeftToRightAndArrangedVertically)
{
    TFilterPanel panel;
    // Three different margins, so that one used in place of another gives a wrong position.
    panel.ShiftLeft = 5;
    panel.ShiftTop = 3;
    panel.ShiftBottom = 2;
    panel.addDateIntervalFilter(QStringLiteral("stamp"), QStringLiteral("Период"));
    panel.addDateFilter(QStringLiteral("docDate"), QStringLiteral("Дата"));
    panel.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
    panel.addAction(QStringLiteral("Обновить"));

    QWidget* c0 = panel.getFilterComponent(0);
    QLabel* l0 = panel.getFilter(0)->label;
    QLabel* l1 = panel.getFilter(1)->label;
    QWidget* c1 = panel.getFilterComponent(1);
    ASSERT_NE(l0, nullptr);
    EXPECT_EQ(l0->text(), QStringLiteral("Период:"));
    EXPECT_EQ(l0->x(), 5);
    EXPECT_EQ(c0->x(), l0->x() + l0->width() + 8);
    // 225 pixels is the least width of a period box; where the style or font needs more, its
    // minimum size hint decides.
    EXPECT_EQ(c0->width(), std::max(225, c0->minimumSizeHint().width()));
    EXPECT_EQ(c0->y(), 3);
    // The gap is 8 between a label and its control and 16 between one filter and the next. With a
    // label 50 wide at x 5, the box starts at 63, and if it is 225 wide, the next label starts at
    // 304.
    EXPECT_EQ(l1->x(), c0->x() + c0->width() + 16);
    EXPECT_EQ(c1->x(), l1->x() + l1->width() + 8);
    auto* box = check(panel, 2);
    EXPECT_EQ(panel.getFilter(2)->label, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Проведённые"));
    // A check carries its own text and has no label, so the gap of 16 comes directly before the
    // box.
    EXPECT_EQ(box->x(), c1->x() + c1->width() + 16);
    auto* button = static_cast<QPushButton*>(panel.getFilterComponent(3));
    EXPECT_EQ(button->x(), box->x() + box->width() + 16);
    EXPECT_EQ(button->width(), QFontMetrics(panel.font()).horizontalAdvance(button->text()) + 2 * button->height());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Обновить"));
    EXPECT_TRUE(panel.getFilterFieldName(3).isEmpty());

    int tallest = 0;
    for (int i = 0; i < panel.getFilterCount(); ++i)
        tallest = std::max(tallest, panel.getFilterComponent(i)->height());
    panel.arrangeControls();
    const int h = panel.height();
    // The 5 here and below is ShiftTop 3 plus ShiftBottom 2, the height not available to the
    // controls.
    EXPECT_GE(h, tallest + 5);
    for (int i = 0; i < panel.getFilterCount(); ++i) {
        QWidget* c = panel.getFilterComponent(i);
        // Controls are centred between the margins with whole-number division: in a bar 40 high, a
        // control 21 high stands at (40 - 5 - 21) / 2 + 3 = 10.
        EXPECT_EQ(c->y(), (h - 5 - c->height()) / 2 + 3) << i;
        if (QLabel* l = panel.getFilter(i)->label) {
            EXPECT_EQ(l->y(), (h - 5 - l->height()) / 2 + 3) << i;
        }
    }
    // A taller bar never shrinks.
    panel.setFixedHeight(80);
    panel.arrangeControls();
    EXPECT_EQ(panel.height(), 80);
    EXPECT_EQ(c0->y(), (80 - 5 - c0->height()) / 2 + 3);
}

// The period box on the panel shows its longest texts whole, a week ending
// on any day: its buttons stand beside the text, never over its end.
TEST_F(FilterPanelTest, ThePeriodBoxShowsItsLongestTextsWhole)
{
    TFilterPanel panel;
    panel.resize(1000, 40);
    panel.addDateIntervalFilter(QStringLiteral("docDate"), QStringLiteral("Дата"));
    panel.show();
    auto* control = interval(panel, 0);
    // Applies the layout now, as the widths are measured below without waiting for the event loop.
    control->layout()->activate();
    QLineEdit* edit = control->edit();
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    // The line edit keeps two pixels clear on each side of its text.
    const int room = edit->width() - 2 * frame - 4 - edit->textMargins().left() - edit->textMargins().right();
    for (int day = 0; day < 7; ++day) {
        // The ends run from Monday 14 to Sunday 20 December 2026, and each start is six days
        // earlier, so each period is seven days long counting both ends.
        const QDate end = QDate(2026, 12, 14).addDays(day);
        control->SetDates(end.addDays(-6), end);
        SCOPED_TRACE(control->text().toStdString());
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(control->text()), room);
    }
    // The three checks go from left to right: the arrow starts after the edit, the ellipsis after
    // the arrow, and the ellipsis ends within the control.
    EXPECT_GE(control->arrowButton()->x(), edit->x() + edit->width());
    EXPECT_GE(control->ellipsisButton()->x(), control->arrowButton()->x() + control->arrowButton()->width());
    EXPECT_LE(control->ellipsisButton()->x() + control->ellipsisButton()->width(), control->width());
}

TEST_F(FilterPanelTest, ClearFiltersFreesControlsAndLabels)
{
    QWidget host;
    auto panel = std::make_unique<TFilterPanel>(&host);
    host.show();
    // The host is already on the screen, so the panel is hidden by its own state: it stays so
    // while it has no filters and appears once they are added.
    EXPECT_FALSE(panel->isVisible());
    addAllKinds(*panel);
    EXPECT_TRUE(panel->isVisible());
    // A QPointer becomes null when its object is destroyed. No event loop runs between
    // clearFilters and the checks, so the control and the label must be deleted at once, not by
    // deleteLater.
    QPointer<QWidget> control = panel->getFilterComponent(2);
    QPointer<QLabel> label = panel->getFilter(2)->label;
    panel->clearFilters();
    EXPECT_EQ(panel->getFilterCount(), 0);
    EXPECT_TRUE(control.isNull());
    EXPECT_TRUE(label.isNull());
    EXPECT_EQ(panel->getWhere(sel), QString());
    EXPECT_EQ(sel.getParamCount(), 0);
    panel->addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведённые"));
    // The layout starts again from the left margin, with no space kept for the removed filters.
    EXPECT_EQ(panel->getFilterComponent(0)->x(), panel->ShiftLeft);
}

} // namespace

#include "FilterPanelTest.moc"
