// The sensors' settings directories and the temperature chart on zx-server.
// The demo holds shock settings with the delays 600, 65535 and 0, and a
// month of hourly readings for terminals 309 (its own sensors 1 and 2,
// six hours off line ten days ago) and 310 (port sensors 1 and 2 and an
// unlisted sensor 12, a day off line twenty days ago).

#include "core/data/Field.h"
#include "core/text/Translator.h"
#include "fleet/documents/SensorSettingsInterfaces.h"
#include "fleet/link/fmThermodeGraph.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/base/Availability.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLegend>
#include <QLineSeries>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(SensorSettingsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Chooses the row's item whose words are given, through the row's own editor.
void ssChoose(TfmCard& card, const char* field, const QString& words)
{
    TInspectorModel* rows = card.cardEdit->inspectorModel();
    const int id = rows->findRowByFieldName(QLatin1String(field));
    ASSERT_GE(id, 0) << field;
    auto* images = qobject_cast<TImageDelegate*>(card.cardEdit->rowDelegate(id));
    ASSERT_TRUE(images) << field;
    QWidget host;
    const QModelIndex index = rows->indexOfRow(id);
    QWidget* editor = images->createEditor(&host, QStyleOptionViewItem(), index);
    auto* combo = editor ? editor->findChild<QComboBox*>() : nullptr;
    if (!combo)
        combo = qobject_cast<QComboBox*>(editor);
    ASSERT_TRUE(combo);
    const int at = combo->findText(words);
    ASSERT_GE(at, 0) << qPrintable(words);
    combo->setCurrentIndex(at);
    images->setModelData(editor, rows, index);
}

// The words a row shows for its value; empty when the value has none.
QString ssWords(TfmCard& card, const char* field)
{
    TInspectorModel* rows = card.cardEdit->inspectorModel();
    const int id = rows->findRowByFieldName(QLatin1String(field));
    auto* images = qobject_cast<TImageDelegate*>(card.cardEdit->rowDelegate(id));
    if (!images)
        return QStringLiteral("(no image row)");
    const TImageChoice* item = images->itemOf(ItemValue(rows->indexOfRow(id)));
    return item ? item->description : QString();
}

QString ssListText(TfmTable& list, int id, const char* column)
{
    if (!list.table.locate(QStringLiteral("id"), TJValue(id)))
        return QStringLiteral("(no row %1)").arg(id);
    return CellText(list.table, column);
}

} // namespace

class SensorSettingsEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

TEST_F(SensorSettingsEndToEnd, UntilSwitchedOffIsStoredAs65535AndShownAgainOnReopening)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiAccelerometerStgCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новые настройки датчиков удара"));
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    // The name is required: its caption is red while it is empty.
    EXPECT_TRUE(rows->isRequiredEmpty(rows->findRowByFieldName(QStringLiteral("name"))));
    setField(card->table, "name", TJValue(QStringLiteral("Торговый центр, ночь")));
    ssChoose(*card, "delay", QStringLiteral("До отключения ТА"));
    ssChoose(*card, "sensitivity", QStringLiteral("Отключено"));
    ASSERT_TRUE(card->apply(true));
    const QString id = value(QStringLiteral("select max(id) from tbAccelerometerStg"));
    EXPECT_EQ(value(QStringLiteral("select name, delay, sensitivity from tbAccelerometerStg where id = ") + id),
              QStringLiteral("Торговый центр, ночь 65535 0"));
    card->close();

    card = openCard("fiAccelerometerStgCard", id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Настройки датчиков удара Торговый центр, ночь"));
    EXPECT_EQ(ssWords(*card, "delay"), QStringLiteral("До отключения ТА"));
    EXPECT_EQ(ssWords(*card, "sensitivity"), QStringLiteral("Отключено"));
    // The bare number, not "65 535".
    rows = card->cardEdit->inspectorModel();
    EXPECT_EQ(rows->displayedValue(rows->findRowByFieldName(QStringLiteral("delay"))), QStringLiteral("65535"));
    // A plain level shows as its number.
    setField(card->table, "sensitivity", TJValue(17));
    EXPECT_EQ(ssWords(*card, "sensitivity"), QStringLiteral("17"));
    card->table.cancel();
    card->close();

    // The temperature setting's card: both numbers bare, both with words.
    card = openCard("fiThermodeSettingsCard", QStringLiteral("2"));
    ASSERT_TRUE(card);
    EXPECT_EQ(ssWords(*card, "delay"), QStringLiteral("Не контролировать"));
    EXPECT_EQ(ssWords(*card, "log_period"), QStringLiteral("30 минут"));
    ssChoose(*card, "log_period", QStringLiteral("10 часов"));
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select log_period from tbThermodeSettings where id = 2")), QStringLiteral("36000"));
    EXPECT_TRUE(card->table.fieldByName(QStringLiteral("log_period"))->displayFormat().isEmpty());
    exec(QStringLiteral("update tbThermodeSettings set log_period = 1800 where id = 2"));
    card->close();
    EXPECT_TRUE(main.close());
}

// The lists put words in place of the special values, in the user's
// language, and a translation holding an apostrophe stays one SQL literal.
TEST_F(SensorSettingsEndToEnd, ListsShowTheWordsOfTheSpecialValuesInTheUsersLanguage)
{
    TfmMain main(context);
    main.show();
    {
        TfmTable* list = openLoadedList("fiAccelerometerStg");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Настройки датчиков удара"));
        EXPECT_EQ(ssListText(*list, 1, "delay"), QStringLiteral("600"));
        EXPECT_EQ(ssListText(*list, 2, "delay"), QStringLiteral("До отключения ТА"));
        EXPECT_EQ(ssListText(*list, 3, "delay"), QStringLiteral("Отключено"));
        EXPECT_EQ(ssListText(*list, 3, "sensitivity"), QStringLiteral("Отключено"));
        EXPECT_EQ(ssListText(*list, 2, "sensitivity"), QStringLiteral("18"));
        list->close();
    }
    {
        TfmTable* list = openLoadedList("fiThermodeSettings");
        ASSERT_TRUE(list);
        EXPECT_EQ(ssListText(*list, 3, "log_period"), QStringLiteral("Отключено"));
        EXPECT_EQ(ssListText(*list, 2, "delay"), QStringLiteral("Отключено"));
        EXPECT_EQ(ssListText(*list, 1, "delay"), QStringLiteral("1800"));
        list->close();
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(QDir(folder.path()).filePath(QStringLiteral("xx.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Test\nОтключено\tOff\nДо отключения ТА\tTill the "
                                                           "machine's off\n")
                                                .toUtf8());
    file.close();
    TTranslator translator;
    translator.setLanguageFolder(folder.path());
    translator.setLanguage(QStringLiteral("xx"));
    TTranslator* const before = globalTranslator;
    globalTranslator = &translator;
    const auto restore = qScopeGuard([&] { globalTranslator = before; });
    EXPECT_EQ(sensorSettingCaseSql(QStringLiteral("Main.delay"), {{0, "Отключено"}, {65535, "До отключения ТА"}}),
              QStringLiteral("case Main.delay when 0 then 'Off' when 65535 then 'Till the machine''s off' else "
                             "Main.delay end"));
    TfmTable* list = openLoadedList("fiAccelerometerStg");
    ASSERT_TRUE(list);
    EXPECT_EQ(ssListText(*list, 2, "delay"), QStringLiteral("Till the machine's off"));
    EXPECT_EQ(ssListText(*list, 3, "delay"), QStringLiteral("Off"));
    list->close();
    EXPECT_TRUE(main.close());
}

// A month of terminal 309: its door sensor without limits, its fridge sensor
// without a port row but with its setting's limits, both broken where the
// terminal was off line, and a legend for the two.
TEST_F(SensorSettingsEndToEnd, TheChartOfADemoTerminalBreaksItsLinesAndDrawsItsSensorsLimits)
{
    TfmMain main(context);
    main.show();
    ASSERT_TRUE(TAvailability::dialogAvailable(QStringLiteral("TfmThermodeGraph")));
    // The server runs on this machine's clock.
    const QDate today = QDate::currentDate();
    {
        TfmThermodeGraph form(&admin, &main);
        form.Timer1->stop();
        form.terminalId = 309;
        form.edDate->SetAutoSetting(TDateAutoSetting::dasNone);
        form.edDate->SetDates(today.addDays(-31), today);
        form.buildChart();
        // Two sensors, each broken once by the six silent hours.
        ASSERT_EQ(form.runs->lines().size(), 2u);
        for (const TChartRuns::TLine& line : form.runs->lines())
            EXPECT_EQ(line.runs.size(), 2u);
        EXPECT_TRUE(form.Chart->legend()->isVisible());
        QStringList titles;
        for (QLineSeries* s : form.lineSeries)
            titles << s->name();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Дверь"), QStringLiteral("Холодильная камера")}));
        ASSERT_EQ(form.limitSeries.size(), 2u);
        EXPECT_EQ(form.limitSeries[0]->at(0).y(), 2);
        EXPECT_EQ(form.limitSeries[1]->at(0).y(), 8);
        // The fridge once warmed to 11.5.
        EXPECT_GE(form.axisY->max(), 14.5);
        EXPECT_DOUBLE_EQ(form.axisY->min(), -3);
        // No change was recorded for the sensors added to the list.
        EXPECT_FALSE(form.tbSensors.trackChanges());
        form.reject();
    }
    {
        // Terminal 310: its port sensors with their settings' limits, the
        // unlisted sensor 12 only in the axis.
        TfmThermodeGraph form(&admin, &main);
        form.Timer1->stop();
        form.terminalId = 310;
        form.edDate->SetAutoSetting(TDateAutoSetting::dasNone);
        form.edDate->SetDates(today.addDays(-31), today);
        form.buildChart();
        QStringList titles;
        for (QLineSeries* s : form.lineSeries)
            titles << s->name();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Холодильник молока"), QStringLiteral("Зал")}));
        EXPECT_EQ(form.limitSeries.size(), 4u);
        EXPECT_GE(form.axisY->max(), 45.5);
        // An empty period: nothing drawn, the axis from -3 to 8.
        form.edDate->SetDates(today.addDays(-400), today.addDays(-399));
        form.buildChart();
        EXPECT_TRUE(form.lineSeries.empty());
        EXPECT_TRUE(form.runs->lines().empty());
        EXPECT_DOUBLE_EQ(form.axisY->min(), -3);
        EXPECT_DOUBLE_EQ(form.axisY->max(), 8);
        form.btDot->setChecked(true);
        form.reject();
    }
    // The period and the buttons come back as they were left.
    {
        TfmThermodeGraph form(&admin, &main);
        form.Timer1->stop();
        EXPECT_EQ(form.edDate->AutoSetting(), TDateAutoSetting::dasNone);
        EXPECT_EQ(form.edDate->Date1(), today.addDays(-400));
        EXPECT_TRUE(form.btDot->isChecked());
        EXPECT_FALSE(form.btStair->isChecked());
        form.edDate->SetAutoSetting(TDateAutoSetting::dasMonth);
        form.btDot->setChecked(false);
        form.reject();
    }
    EXPECT_TRUE(main.close());
}
