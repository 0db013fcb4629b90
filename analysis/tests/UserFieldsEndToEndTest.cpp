// Additional fields on real lists of the demo: the editor checks them on
// zx-server before the list keeps them, and the list then shows what the
// server computed.

#include "analysis/AnalysisServices.h"
#include "analysis/fmUserField.h"
#include "core/data/Field.h"
#include "core/query/Selection.h"
#include "framework/controls/DateInterval.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/dxGridManager.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "testsupport/SuiteLabels.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

// The editor is run from real windows against one shared server, and the column the server
// computes is compared with the same arithmetic done here. A case opens a list or register,
// replaces the dialog's exec with a script of handler calls, and triggers the command, so control
// passes from the window into the script and back with the dialog's result. A list reloads
// asynchronously, so waitLoaded must come before its rows are read. The exec hook is static and
// outlives a case, which is why TearDown puts the real one back.
ZX_SUITE_LABELS(UserFieldsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

class UserFieldsEndToEnd : public TradeSuite {
public:
    // One server serves all the cases of the suite and is stopped after the last, so what a case
    // stores there could be seen by the next.
    static void SetUpTestSuite() { ServerSuite::shareServer(); }
    static void TearDownTestSuite() { ServerSuite::stopServer(); }

protected:
    void SetUp() override
    {
        TradeSuite::SetUp();
        InstallAnalysisSubsystem();
    }
    void TearDown() override
    {
        // The scripts hold references to locals of the finished test, so the hook must not keep
        // them. Uninstalling then comes before the base teardown, in reverse of SetUp.
        TfmUserField::execDialog() = [](TfmUserField& d) { return d.exec(); };
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }

    // The demo's sales lines of all its days.
    TfmTable* openSales()
    {
        TfmTable* list = openLoadedList("fiDocVMServiceSale");
        if (!list)
            return nullptr;
        auto* period = list->findChild<TDateInterval*>();
        // ASSERT macros return without a value and do not compile in a function that returns a
        // pointer. Hence the EXPECT followed by a null return, which callers must check.
        EXPECT_TRUE(period);
        if (!period)
            return nullptr;
        // The automatic period is switched off before the explicit dates go in.
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(demoDay(-3650), demoDay(1));
        period->DateIntervalChanged(period);
        waitLoaded(list);
        return list;
    }
    static void waitLoaded(TfmTable* list)
    {
        // Events are handled during the wait and could delete the list. The guarded pointer then
        // turns null and ends the wait, where a plain one would be read after its end.
        QPointer<TfmTable> guard(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || (!guard->busy && guard->table.active()); }, 20000));
    }
    // The editor run by a script of what the user does in it.
    static void script(std::function<void(TfmUserField&)> work)
    {
        // The script itself is copied into the hook, but what it captures by reference is not: it
        // may run only while the test's locals live. A later call of script replaces the earlier
        // one.
        TfmUserField::execDialog() = [work](TfmUserField& d) {
            work(d);
            return d.result();
        };
    }
    static void addField(TfmUserField& d, const QString& caption, const QString& expression)
    {
        // Adding comes first because it focuses the new field, and the texts set afterwards belong
        // to that one. A new field takes the group of the field before it.
        d.btAddClick();
        d.edColumn->setText(caption);
        d.edColumnExit();
        d.edSQL->setPlainText(expression);
    }
};

TEST_F(UserFieldsEndToEnd, AMarginCheckedAndSavedShowsTheServersValues)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openSales();
    ASSERT_TRUE(list);
    ASSERT_GT(list->table.recordCount(), 0);
    // The command is there once the subsystem is installed.
    ASSERT_TRUE(list->mnUserField);
    EXPECT_TRUE(list->mnUserField->isEnabled());
    script([&](TfmUserField& d) {
        addField(d, QStringLiteral("Маржа"), QStringLiteral("{Итого.Сумма} - {Итого.Себестоимость}"));
        d.btSQLCheckClick();
        d.btOkClick();
    });
    list->userFieldClick();
    waitLoaded(list);
    const TXmlElement fields = list->gridManager->userFieldsXml();
    ASSERT_EQ(fields.children.size(), 1u);
    EXPECT_EQ(fields.children[0].childText(QStringLiteral("name")), QStringLiteral("user_field_1"));
    EXPECT_EQ(fields.children[0].childText(QStringLiteral("caption")), QStringLiteral("Маржа"));
    TJTable& t = list->table;
    TField* margin = t.findField(QStringLiteral("user_field_1"));
    ASSERT_TRUE(margin);
    int nonZero = 0;
    for (t.first(); !t.eof(); t.next()) {
        // Fetched by name and not by caption: the expression speaks of {Итого.Сумма}, while the
        // row holds the same value as sale_total_amount.
        const TField* amount = t.fieldByName(QStringLiteral("sale_total_amount"));
        const TField* cost = t.fieldByName(QStringLiteral("primecost_amount"));
        // SQL arithmetic: a line without cost has no margin either.
        EXPECT_EQ(margin->isNull(), amount->isNull() || cost->isNull());
        if (margin->isNull())
            continue;
        const double expected = amount->asFloat() - cost->asFloat();
        EXPECT_NEAR(margin->asFloat(), expected, 0.005);
        // Adds 1 for each line with a real margin: 100 - 70 counts, 50 - 50 does not. Without the
        // count, a list of nothing but nulls and zeros would pass the loop.
        nonZero += std::abs(expected) > 0.005;
    }
    EXPECT_GT(nonZero, 0);
    // Unchanged a second time: the editor reports no change and the list
    // keeps its document.
    script([](TfmUserField& d) { d.btOkClick(); });
    TXmlElement same = list->gridManager->userFieldsXml();
    // Runs the editor directly on a copy of the list's document; false tells the caller that there
    // is nothing to store.
    EXPECT_FALSE(TfmUserField::execute(same, &list->table, QString()));
    EXPECT_TRUE(main.close());
}

TEST_F(UserFieldsEndToEnd, AnUnknownCaptionAndACycleAreRefusedAndNothingIsStored)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openSales();
    ASSERT_TRUE(list);
    const QString before = list->gridManager->userFieldsXml().toXml();

    QString unknown;
    script([&](TfmUserField& d) {
        addField(d, QStringLiteral("Ошибка"), QStringLiteral("{Итого.Нет такой} + 1"));
        unknown = errorOf([&] { d.btOkClick(); });
        // OK failed: the dialog is still open with the edits.
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(d.edSQL->toPlainText(), QStringLiteral("{Итого.Нет такой} + 1"));
        // The refused edits are still there, so Cancel will ask, and No has to be queued to get
        // out.
        prompt.answer(idNo);
        d.btCancelClick();
    });
    list->userFieldClick();
    // Filled inside the script, so it can be checked only after the command has run it.
    EXPECT_EQ(unknown, QStringLiteral("Не найдена колонка \"Итого.Нет такой\"."));
    EXPECT_EQ(list->gridManager->userFieldsXml().toXml(), before);

    // Two fields that use each other: the check names the loop, and "Да" in
    // the close question shows why it cannot save and closes, writing nothing.
    QString cycle;
    script([&](TfmUserField& d) {
        // Б does not exist yet; the reference is not looked up until something checks the field.
        addField(d, QStringLiteral("А"), QStringLiteral("{Итого.Б} + 1"));
        // Puts А into the band that the other expression names, so {Итого.А} can be found. Б then
        // inherits the same group.
        d.edBand->setEditText(QStringLiteral("Итого"));
        d.edColumnExit();
        addField(d, QStringLiteral("Б"), QStringLiteral("{Итого.А} * 2"));
        // The check starts from the focused field, Б, and follows Б, А and back to Б, so the
        // message names Б first.
        cycle = errorOf([&] { d.btSQLCheckClick(); });
        prompt.clear();
        prompt.answer(idYes);
        d.btCancelClick();
        // A failed ASSERT leaves only this lambda; the test goes on after userFieldClick.
        ASSERT_EQ(prompt.questions().size(), 2);
        EXPECT_EQ(prompt.questions().at(0).text, QStringLiteral("Сохранить изменения?"));
        // Saving checks the fields in order, so the loop is named from А.
        EXPECT_EQ(prompt.questions().at(1).text,
                  QStringLiteral("Поля \"Итого.А\", \"Итого.Б\" циклически зависят друг от друга."));
    });
    list->userFieldClick();
    EXPECT_EQ(cycle, QStringLiteral("Поля \"Итого.Б\", \"Итого.А\" циклически зависят друг от друга."));
    EXPECT_EQ(list->gridManager->userFieldsXml().toXml(), before);
    EXPECT_TRUE(main.close());
}

TEST_F(UserFieldsEndToEnd, TheSameOnARegisterForm)
{
    TfmMain main(context);
    auto reg = TfmReg::create(fi("fiRegVMCash"), &admin);
    ASSERT_TRUE(reg);
    // The cast is unchecked and relies on the register's first filter component being the date
    // interval.
    static_cast<TDateInterval*>(reg->filterPanel()->getFilterComponent(0))->SetDates(demoDay(-3650), demoDay(1));
    reg->refresh(false);
    ASSERT_GT(reg->table().recordCount(), 0);

    QString refused;
    script([&](TfmUserField& d) {
        EXPECT_TRUE(d.bands());
        addField(d, QStringLiteral("Вдвое"), QStringLiteral("{Денежные средства в ТА.Нет такой} * 2"));
        // The refusal leaves the dialog open, so the same field is corrected and saved in one
        // session and no second field appears.
        refused = errorOf([&] { d.btOkClick(); });
        d.edSQL->setPlainText(QStringLiteral("{Денежные средства в ТА.Приход} * 2"));
        d.btOkClick();
    });
    reg->editUserFields();
    EXPECT_EQ(refused, QStringLiteral("Не найдена колонка \"Денежные средства в ТА.Нет такой\"."));
    ASSERT_EQ(reg->userFields().size(), 1u);
    EXPECT_EQ(reg->userFields().front().name, QStringLiteral("user_field_1"));
    TJTable& t = reg->table();
    TField* doubled = t.findField(QStringLiteral("user_field_1"));
    ASSERT_TRUE(doubled);
    int nonZero = 0;
    for (t.first(); !t.eof(); t.next()) {
        const double income = t.fieldByName(QStringLiteral("amount_in"))->asFloat();
        // An income of 50 must give 100. The tolerance of 0.005 is half of the second decimal
        // place.
        EXPECT_NEAR(doubled->asFloat(), 2 * income, 0.005);
        nonZero += std::abs(income) > 0.005;
    }
    EXPECT_GT(nonZero, 0);
    // The result rows carry the field for the grid.
    EXPECT_TRUE(reg->tbResult().findField(QStringLiteral("user_field_1")));
    EXPECT_TRUE(main.close());
}

TEST_F(UserFieldsEndToEnd, ADocumentMissingChildrenChangesOnceByBeingShown)
{
    TfmMain main(context);
    TfmTable* list = openSales();
    ASSERT_TRUE(list);
    // Leaves out group and isFunction, as a stored document may.
    TXmlElement fields(QStringLiteral("root"));
    TXmlElement& f = fields.addChild(QStringLiteral("field"));
    f.addChild(QStringLiteral("name"), QStringLiteral("user_field_3"));
    f.addChild(QStringLiteral("caption"), QStringLiteral("Количество вдвое"));
    f.addChild(QStringLiteral("expression"), QStringLiteral("{Итого.Количество} * 2"));
    script([](TfmUserField& d) { d.btOkClick(); });
    // OK without typing still returns true, because the children added on showing the field count
    // as a change the caller has to store.
    EXPECT_TRUE(TfmUserField::execute(fields, &list->table, QString()));
    ASSERT_EQ(fields.children.size(), 1u);
    for (const char* child : {"name", "caption", "group", "isFunction", "expression"})
        EXPECT_TRUE(fields.children[0].child(QLatin1String(child))) << child;
    EXPECT_EQ(fields.children[0].childText(QStringLiteral("isFunction")), QStringLiteral("0"));
    // The document is complete now, so the second pass adds nothing and reports no change.
    EXPECT_FALSE(TfmUserField::execute(fields, &list->table, QString()));
    EXPECT_TRUE(main.close());
}

} // namespace
