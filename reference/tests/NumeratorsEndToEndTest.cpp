// Numerators on zx-server: a numerator made on its card with a period chosen
// from the read-only periods, and the numeration of document tables, where a
// numerator chosen or cleared in the grid shows its settings in the row
// before the row is saved.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainMenu.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

ZX_SUITE_LABELS(NumeratorsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// While a chooser's modal loop runs, waits for the chooser list to be shown
// and loaded, then acts on it; a chooser left open is cancelled so that the
// loop ends.
void numeratorsWhenChooserLoaded(std::function<void(TfmTable*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        TfmTable* chooser = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TfmTable*>(w);
                t && t->isVisible() && t->fmInterface && t->fmInterface->chooser())
                chooser = t;
        const bool late = deadline->hasExpired();
        if (!late && (!chooser || !chooser->table.active() || chooser->firstLoad))
            return;
        timer->stop();
        timer->deleteLater();
        if (!chooser)
            return;
        if (!late)
            act(chooser);
        if (chooser->isVisible())
            chooser->cancelChoice();
    });
    timer->start();
}

// The chooser takes the row named in its search box; an empty box clears.
void numeratorsChoose(TfmTable* chooser, const QString& name)
{
    chooser->edSearch->setText(name);
    chooser->searchStep();
    chooser->btOK->click();
}

} // namespace

// Writes numerators and the numeration of the sales table.
class NumeratorsEndToEnd : public ReferenceSuite {
public:
    static void SetUpTestSuite() { startServer(); }

protected:
    QString periodId(const char* name)
    {
        return value(QStringLiteral("select id from tbPeriodicity where name = '") + QString::fromUtf8(name) +
                     QStringLiteral("'"));
    }
    // A numerator written straight to the database; its id.
    QString addNumerator(const QString& name, const QString& prefix, const QString& postfix, int length,
                         const char* period)
    {
        const auto text = [](const QString& s) {
            return s.isNull() ? QStringLiteral("null") : QStringLiteral("'") + s + QStringLiteral("'");
        };
        exec(QStringLiteral("insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id) values (") +
             text(name) + QStringLiteral(", ") + text(prefix) + QStringLiteral(", ") + text(postfix) +
             QStringLiteral(", ") + QString::number(length) + QStringLiteral(", ") +
             (period ? periodId(period) : QStringLiteral("null")) + QStringLiteral(")"));
        return value(QStringLiteral("select id from tbNumerator where name = '") + name + QStringLiteral("'"));
    }
    QString salesTableId() { return value(QStringLiteral("select id from tbTable where name = 'tbDocSale'")); }
    void setSalesNumerator(const QString& numeratorId)
    {
        exec(QStringLiteral("update tbTable set numerator_id = ") + numeratorId +
             QStringLiteral(" where name = 'tbDocSale'"));
    }
    // The numeration list opened from its menu item, on the sales table's row.
    TfmTable* openNumerationAtSales(TfmMain& main)
    {
        QAction* item = main.mainMenu()->item(QStringLiteral("mnDocumentNumeration"));
        EXPECT_TRUE(item->isEnabled()) << "the command is live";
        item->trigger();
        TfmTable* list = lastForm<TfmTable>(fi("fiDocumentNumeration"));
        EXPECT_TRUE(list);
        if (!list)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
        EXPECT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(salesTableId().toInt())));
        return list;
    }
    // The user presses the numerator cell's chooser button and picks name
    // (an empty name clears the cell).
    static void chooseNumeratorInGrid(TfmTable& list, const QString& name)
    {
        bool chosen = false;
        numeratorsWhenChooserLoaded([&](TfmTable* chooser) {
            chosen = true;
            numeratorsChoose(chooser, name);
        });
        list.gridButtonClick(list.grid->layoutColumnOf(list.grid->columnOf(QStringLiteral("numerator"))), 0);
        EXPECT_TRUE(chosen) << "the numerators came up to choose from";
    }
    static QString shownSettings(const TDataSet& row)
    {
        QStringList parts;
        for (const char* name : {"numerator", "prefix", "postfix", "numberLength", "periodicity"})
            parts << CellText(row, name);
        return parts.join(u'|');
    }
};

TEST_F(NumeratorsEndToEnd, ANumeratorMadeOnItsCardWithAMonthlyPeriodIsSavedAndListed)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnNumerator"));
    ASSERT_TRUE(item->isEnabled()) << "the command is live";
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiNumerator"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active() && !list->firstLoad; }, 20000));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Нумераторы"));

    TfmCard* card = openCard("fiNumeratorCard", QString());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Новый нумератор"));
    setField(card->table, "name", TJValue(QStringLiteral("Продажи по месяцам")));
    setField(card->table, "prefix", TJValue(QStringLiteral("Р-")));
    setField(card->table, "numberLength", TJValue(5));

    // The period comes from its own list, as the user picks it on the card.
    bool chosen = false;
    QStringList offered;
    numeratorsWhenChooserLoaded([&](TfmTable* chooser) {
        chosen = true;
        for (chooser->table.first(); !chooser->table.eof(); chooser->table.next())
            offered << CellText(chooser->table, "name");
        numeratorsChoose(chooser, QStringLiteral("Месяц"));
    });
    card->rowButtonClick(card->cardEdit->inspectorModel()->rowByFieldName(QStringLiteral("periodicity")), 0);
    ASSERT_TRUE(chosen);
    offered.sort();
    EXPECT_EQ(offered.join(u','), QStringLiteral("Год,День,Квартал,Месяц,Нет"));
    EXPECT_EQ(CellText(card->table, "periodicity_id"), periodId("Месяц"));
    card->apply(true);

    EXPECT_EQ(value(QStringLiteral("select prefix, postfix, numberLength, periodicity_id from tbNumerator "
                                   "where name = 'Продажи по месяцам'")),
              QStringLiteral("Р- null 5 ") + periodId("Месяц"));
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Нумератор Продажи по месяцам"));

    // The open list takes up what the card saved, unasked, its period by name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->table.locate(QStringLiteral("name"), TJValue(QStringLiteral("Продажи по месяцам"))); },
        20000));
    EXPECT_EQ(CellText(list->table, "prefix"), QStringLiteral("Р-"));
    EXPECT_EQ(CellText(list->table, "numberLength"), QStringLiteral("5"));
    EXPECT_EQ(CellText(list->table, "periodicity"), QStringLiteral("Месяц"));
}

TEST_F(NumeratorsEndToEnd, ThePeriodsAreListedButNothingInThemIsEdited)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiPeriodicity");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Периодичность"));
    EXPECT_EQ(list->table.recordCount(), 5);
    EXPECT_TRUE(list->selection.tableName.isEmpty());
    for (QAction* command : {list->mnNewElement, list->mnCopyRec, list->mnEdit, list->mnDelete, list->mnApply})
        EXPECT_FALSE(command->isVisible()) << command->objectName().toStdString();
    ASSERT_TRUE(list->grid->dataSetModel());
    EXPECT_TRUE(list->grid->dataSetModel()->isReadOnly());
}

TEST_F(NumeratorsEndToEnd, TheNumerationListsOnlyDocumentTablesAndOffersNoInsertCopyOrDelete)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openNumerationAtSales(main);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Нумерация документов"));

    // Every document table, and only those, whatever else the catalogue holds.
    ASSERT_NE(value(QStringLiteral("select count(*) from tbTable where tableType_id <> 3")), QStringLiteral("0"));
    QStringList listed;
    for (list->table.first(); !list->table.eof(); list->table.next())
        listed << CellText(list->table, "id");
    listed.sort();
    const QString documents =
        value(QStringLiteral("select list(id) from (select id from tbTable where tableType_id = 3 order by id)"));
    QStringList expected = documents.split(u',');
    expected.sort();
    EXPECT_EQ(listed, expected);

    for (QAction* command : {list->mnNewElement, list->btNewElement, list->mnCopyRec, list->mnDelete,
                             list->btDelete})
        EXPECT_FALSE(command->isVisible()) << command->objectName().toStdString();
    // The numerator is chosen in the grid itself.
    EXPECT_TRUE(list->gridEditing());
    ASSERT_TRUE(list->grid->dataSetModel());
    EXPECT_FALSE(list->grid->dataSetModel()->isReadOnly());
}

TEST_F(NumeratorsEndToEnd, ANumeratorChosenInTheGridShowsItsOwnSettingsAndIsSaved)
{
    // The row starts on a numerator with every setting filled; the one chosen
    // has no postfix and no period, so nothing of the first may stay behind.
    const QString yearly =
        addNumerator(QStringLiteral("Годовой"), QStringLiteral("Г-"), QStringLiteral("/Г"), 7, "Год");
    const QString plain = addNumerator(QStringLiteral("Простой"), QStringLiteral("Р-"), QString(), 5, nullptr);
    setSalesNumerator(yearly);

    TfmMain main(context);
    main.show();
    TfmTable* list = openNumerationAtSales(main);
    ASSERT_TRUE(list);
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("Годовой|Г-|/Г|7|Год"));

    chooseNumeratorInGrid(*list, QStringLiteral("Простой"));
    ASSERT_TRUE(list->table.isEditing());
    EXPECT_EQ(CellText(list->table, "numerator_id"), plain);
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("Простой|Р-|null|5|null"));
    list->table.post();
    EXPECT_EQ(value(QStringLiteral("select numerator_id from tbTable where name = 'tbDocSale'")), plain);
    // The row reads back as it showed.
    ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(salesTableId().toInt())));
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("Простой|Р-|null|5|null"));

    // And the other way, to a numerator with all its settings.
    chooseNumeratorInGrid(*list, QStringLiteral("Годовой"));
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("Годовой|Г-|/Г|7|Год"));
    list->table.post();
    EXPECT_EQ(value(QStringLiteral("select numerator_id from tbTable where name = 'tbDocSale'")), yearly);
}

TEST_F(NumeratorsEndToEnd, ClearingTheNumeratorInTheGridEmptiesItsColumnsAndSavesNone)
{
    const QString monthly =
        addNumerator(QStringLiteral("Помесячный"), QStringLiteral("М-"), QStringLiteral("/М"), 4, "Месяц");
    setSalesNumerator(monthly);

    TfmMain main(context);
    main.show();
    TfmTable* list = openNumerationAtSales(main);
    ASSERT_TRUE(list);
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("Помесячный|М-|/М|4|Месяц"));

    chooseNumeratorInGrid(*list, QString());
    ASSERT_TRUE(list->table.isEditing());
    EXPECT_EQ(CellText(list->table, "numerator_id"), QStringLiteral("null"));
    EXPECT_EQ(shownSettings(list->table), QStringLiteral("null|null|null|null|null"));
    list->table.post();
    EXPECT_EQ(value(QStringLiteral("select numerator_id from tbTable where name = 'tbDocSale'")),
              QStringLiteral("null"));
}
