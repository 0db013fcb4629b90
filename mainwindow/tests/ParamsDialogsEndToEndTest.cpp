// The accounting, standard-hour and mobile-application settings dialogs over
// zx-server: what they show is what the server holds, what they save is what
// the server then holds, and a failing server never leaves half a save.

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "mainwindow/fmMobileSettings.h"
#include "mainwindow/fmRegParams.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/fmServiceStandardHourPrice.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Drives the three settings dialogs against a running server and compares their controls with the
// constants stored there. SetUp puts the server into a known state and empties its request record;
// open() then builds a dialog on the admin connection and runs its timer handler by hand, which
// loads it. Results are read back through separate requests, and the recorded requests, picked by
// kind number, show what was sent or left unsent. Questions to the user go to a scripted prompt,
// so an answer has to be queued before the step that asks.
ZX_SUITE_LABELS(ParamsDialogsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The demo's settings, written back before every test.
const std::vector<int> kParamsNumbers{1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019,
                                      1020, 1021, 1022, 1038, 1023, 1024, 1026, 1027, 1028, 1031, 1036};
// Paired by position with the numbers above, which are not in numeric order: 1038 stands between
// 1022 and 1023. A value added to one list needs its partner at the same place in the other.
const QStringList kParamsDemo{"1500.5", "2000", "1", "2", "15", "1", "1", "1", "99", "3", "4",
                              "1",      "3",    "1", "3", "4", "",  "",  "",  "",  "1"};

class ParamsDialogsEndToEnd : public MainWindowSuite {
protected:
    // Both switches are needed by the tests: the drop commands rely on the first, the checks on
    // recorded requests on the second.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

    void SetUp() override
    {
        MainWindowSuite::SetUp();
        // Faults go first, so that a drop left over from an earlier test cannot swallow the write
        // of the demo values. The record is emptied last, so the setup's own requests are not
        // counted by a test.
        ControlServer(admin, {QStringLiteral("clear")});
        TSystemRequests(admin).setConsts(kParamsNumbers, kParamsDemo);
        ServerCalls(admin, true);
    }
    void TearDown() override
    {
        // A test that stopped early may leave a drop unused; it is removed while the admin
        // connection is still up.
        ControlServer(admin, {QStringLiteral("clear")});
        MainWindowSuite::TearDown();
    }

    // When the answer holds no value this gives an empty text, the same as for a constant stored
    // empty.
    QString stored(int number) { return TSystemRequests(admin).getConsts({number}).value(0); }
    void store(int number, const QString& value) { TSystemRequests(admin).setConsts({number}, {value}); }

    // Shown and loaded as the menu would: the first tick of the timer.
    template <class Dialog>
    std::unique_ptr<Dialog> open()
    {
        auto dialog = std::make_unique<Dialog>(admin);
        dialog->show();
        // The timer must be running after show, since in the program its tick does the loading.
        // Calling the handler directly makes the load finish before open() returns, with no
        // waiting in the tests.
        EXPECT_TRUE(dialog->timer()->isActive());
        dialog->TimerTimer();
        return dialog;
    }

    // The requests the server got since the record was last cleared.
    QStringList calls(bool clear = false) { return ServerCalls(admin, clear); }
    // A record reads "kind: text", for example "53: 1012; 1013". The part before the first colon
    // is compared as a number, so colons later in an SQL text do no harm.
    static QStringList ofKind(const QStringList& lines, int kind)
    {
        QStringList out;
        for (const QString& line : lines)
            if (line.section(u':', 0, 0).toInt() == kind)
                out << line;
        return out;
    }

    static void pressEscape(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }

    TScriptedPrompt prompt;
    // Declared after the prompt it points to, and therefore destroyed before it.
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// ---- Accounting parameters

TEST_F(ParamsDialogsEndToEnd, AccountingShowsTheServersValuesUnmodified)
{
    auto d = open<TfmRegParams>();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edSnack->currentText(), QStringLiteral("Оприходовать"));
    // The trailing blank belongs to the item's text, and the comparison is exact.
    EXPECT_EQ(d->edFiller->currentText(), QStringLiteral("Загружать упаковками "));
    EXPECT_EQ(d->edMinExtraPercent->value(), 15);
    EXPECT_EQ(d->edMinExtraPriceType.edit->text(), QStringLiteral("Розничная"));
    EXPECT_EQ(d->edMinExtraPriceType.id, 1);
    EXPECT_TRUE(d->edCashIncomeDate->isChecked());
    EXPECT_EQ(d->edCollectionCashFlowType.edit->text(), QStringLiteral("Инкассация"));
    EXPECT_EQ(d->edCollectionCashFlowType.id, 1);
    // 99 names a type that is gone: none.
    EXPECT_EQ(d->edChangeLoadingCashFlowType.edit->text(), QString());
    // The control keeps id 0 and not the stored 99, so the next save replaces the dead number with
    // an empty text, as the save test below shows.
    EXPECT_EQ(d->edChangeLoadingCashFlowType.id, 0);
    EXPECT_EQ(d->edComplaintCashFlowType.edit->text(), QStringLiteral("Возврат по жалобе"));
    EXPECT_TRUE(d->edDefineKeepingTime->isChecked());
    EXPECT_TRUE(d->edKeppingTimeShift->isEnabled());
    EXPECT_EQ(d->edKeppingTimeShift->value(), 3);
    EXPECT_TRUE(d->edOperatorGoodsKeepingTime->isChecked());
    EXPECT_FALSE(d->modified());
    // The settings went in one request, in their order.
    EXPECT_EQ(ofKind(calls(), 53), QStringList{QStringLiteral("53: 1012; 1013; 1014; 1015; 1016; 1017; 1018; 1019; "
                                                              "1020; 1021; 1022; 1038")});
}

TEST_F(ParamsDialogsEndToEnd, AccountingChangedSavedAndReopened)
{
    store(1012, QString()); // never stored: loads
    store(1013, QString());
    {
        auto d = open<TfmRegParams>();
        EXPECT_EQ(d->edSnack->currentText(), QStringLiteral("Загружать"));
        EXPECT_EQ(d->edFiller->currentIndex(), 0);
        d->edFiller->setCurrentIndex(4);
        d->edKeppingTimeShift->setValue(-12);
        d->edMinExtraPercent->setValue(250);
        // Unticked, the shift and the operators' option are disabled but kept.
        d->edDefineKeepingTime->setChecked(false);
        EXPECT_FALSE(d->edKeppingTimeShift->isEnabled());
        EXPECT_FALSE(d->edOperatorGoodsKeepingTime->isEnabled());
        EXPECT_TRUE(d->modified());
        // Drops the requests of the load, so that only those of the save are counted.
        calls(true);
        d->btOk()->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_TRUE(prompt.questions().isEmpty());
        // All settings travel in a single write, so a lost request cannot leave some of them new
        // and others old.
        EXPECT_EQ(ofKind(calls(), 54).size(), 1);
    }
    const QStringList v = TSystemRequests(admin).getConsts(TfmRegParams::constNumbers());
    // The order is that of constNumbers. The snack setting that was never stored is now an
    // explicit "0", the vanished type 99 has become an empty text, and the shift of -12 and the
    // operators' option "1" are written although their controls were disabled.
    EXPECT_EQ(v, (QStringList{"0", "4", "250", "1", "1", "1", "", "3", "4", "0", "-12", "1"}));

    auto d = open<TfmRegParams>();
    EXPECT_EQ(d->edSnack->currentText(), QStringLiteral("Загружать"));
    EXPECT_EQ(d->edFiller->currentText(), QStringLiteral("Оприходовать упаковками"));
    EXPECT_EQ(d->edKeppingTimeShift->value(), -12);
    EXPECT_FALSE(d->edDefineKeepingTime->isChecked());
    EXPECT_FALSE(d->edKeppingTimeShift->isEnabled());
    EXPECT_TRUE(d->edOperatorGoodsKeepingTime->isChecked());
    EXPECT_FALSE(d->modified());
}

TEST_F(ParamsDialogsEndToEnd, AccountingEmptyItemsAndAMissingPriceType)
{
    store(1015, QStringLiteral("1 or 1=1"));
    auto d = open<TfmRegParams>();
    // A value that is no id never reaches SQL and shows none.
    EXPECT_EQ(d->edMinExtraPriceType.id, 0);
    EXPECT_EQ(d->edMinExtraPriceType.edit->text(), QString());
    // Only queries that mention the price type table count here, as the dialog looks up other
    // names too.
    EXPECT_TRUE(ofKind(calls(), 1).filter(QStringLiteral("tbPriceType")).isEmpty());
    d->edSnack->setCurrentIndex(0);
    d->edFiller->setCurrentIndex(0);
    // Saving also cleans the bad price type: it was loaded as id 0, and id 0 is stored as an empty
    // text.
    d->btOk()->click();
    EXPECT_EQ(stored(1012), QStringLiteral("3"));
    EXPECT_EQ(stored(1013), QStringLiteral("0"));
    EXPECT_EQ(stored(1015), QString());
}

// Closing a changed dialog asks; each answer does what it says.
TEST_F(ParamsDialogsEndToEnd, ClosingAChangedDialogAsks)
{
    struct Case {
        int answer;
        bool open;
        const char* shift;
    };
    for (const Case& c : {Case{idYes, false, "8"}, Case{idNo, false, "3"}, Case{idCancel, true, "3"}}) {
        // The round answered with yes stores 8, so the starting value is written again each time;
        // otherwise the next round would see no change when 8 is set.
        store(1022, QStringLiteral("3"));
        // Forgets the previous round's question, which keeps the count below at one per round.
        prompt.clear();
        auto d = open<TfmRegParams>();
        d->edKeppingTimeShift->setValue(8);
        prompt.answer(c.answer);
        d->btCancel()->click();
        ASSERT_EQ(prompt.questions().size(), 1) << c.answer;
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNoCancel);
        EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
        EXPECT_EQ(d->isVisible(), c.open) << c.answer;
        EXPECT_EQ(stored(1022), QLatin1String(c.shift)) << c.answer;
        d->setModified(false);
    }
}

// A ticked box alone is a change: closing asks instead of losing it.
TEST_F(ParamsDialogsEndToEnd, ABoxOnlyChangeAsksOnClose)
{
    auto d = open<TfmRegParams>();
    // A click goes the way a user's does, and the demo value "1" for 1016 turns into the "0"
    // checked at the end.
    d->edCashIncomeDate->click();
    EXPECT_TRUE(d->modified());
    prompt.answer(idYes);
    d->close();
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(stored(1016), QStringLiteral("0"));
}

TEST_F(ParamsDialogsEndToEnd, EscapeWhileModified)
{
    {
        auto d = open<TfmRegParams>();
        pressEscape(d.get());
        EXPECT_FALSE(d->isVisible()) << "unchanged: Escape cancels";
    }
    {
        auto d = open<TfmRegParams>();
        // With a change pending, Escape is ignored here and asks nothing, so a stray key press
        // cannot throw the edit away. The mobile dialog behaves alike; the standard-hour dialog
        // below does not.
        d->edMinExtraPercent->setValue(16);
        pressEscape(d.get());
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(prompt.questions().isEmpty());
        d->setModified(false);
    }
    {
        auto d = open<TfmMobileSettings>();
        d->edSnackKeepingTime->click();
        pressEscape(d.get());
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(prompt.questions().isEmpty());
        d->setModified(false);
    }
    {
        // The standard-hour dialog cancels, and its close asks.
        auto d = open<TfmServiceStandardHourPrice>();
        d->edHoliday->setValue(2100);
        prompt.answer(idNo);
        pressEscape(d.get());
        EXPECT_FALSE(d->isVisible());
        // The blocks before this one asked nothing, so a total of one question belongs to this
        // close.
        EXPECT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(stored(1011), QStringLiteral("2000"));
    }
}

TEST_F(ParamsDialogsEndToEnd, ALoadFailureWarnsClosesAndWritesNothing)
{
    // Set before the dialog is made and used up by its single read of the settings. The later
    // stored() call reads the constants normally again.
    ControlServer(admin, {QStringLiteral("drop,kind=53,times=1")});
    calls(true);
    auto d = std::make_unique<TfmRegParams>(admin);
    d->show();
    d->TimerTimer();
    EXPECT_FALSE(d->isVisible());
    // A failed load must end as a rejection; otherwise the controls' starting values could be
    // taken for settings and saved.
    EXPECT_EQ(d->result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    // Closed without asking to save, and without saving.
    EXPECT_TRUE(ofKind(calls(), 54).isEmpty());
    EXPECT_EQ(stored(1012), QStringLiteral("1"));
}

TEST_F(ParamsDialogsEndToEnd, ASaveFailureKeepsTheDialogOpenAndModified)
{
    auto d = open<TfmMobileSettings>();
    d->edUseOperatorFormAuthor->click();
    // The fault is set after the load and lasts for one write, so the first OK fails and the
    // second goes through.
    ControlServer(admin, {QStringLiteral("drop,kind=54,times=1")});
    d->btOk()->click();
    EXPECT_TRUE(d->isVisible());
    // The flag has to survive the failure: OK on an unchanged dialog may write nothing, as the
    // standard-hour test shows, and the retry would then lose the edit.
    EXPECT_TRUE(d->modified());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(stored(1026), QString());
    // The user tries again.
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(stored(1026), QStringLiteral("1"));
}

// ---- Standard-hour price

TEST_F(ParamsDialogsEndToEnd, StandardHourPriceTypedWithACommaIsStoredWithAPoint)
{
    // Built by hand because open() would load it at once, and the fields have to be seen disabled
    // before the values arrive.
    auto d = std::make_unique<TfmServiceStandardHourPrice>(admin);
    EXPECT_FALSE(d->edWorkDay->isEnabled());
    EXPECT_FALSE(d->edHoliday->isEnabled());
    d->show();
    d->Timer1Timer();
    EXPECT_TRUE(d->edWorkDay->isEnabled());
    EXPECT_DOUBLE_EQ(d->edWorkDay->value(), 1500.5);
    EXPECT_DOUBLE_EQ(d->edHoliday->value(), 2000);
    EXPECT_FALSE(d->modified());

    // Unchanged: OK writes nothing.
    calls(true);
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(ofKind(calls(), 54).isEmpty());

    d = open<TfmServiceStandardHourPrice>();
    // The inner editor of the spin box is selected as a whole so that the typed keys replace
    // 1500.5 instead of being inserted into it.
    QLineEdit* line = d->edWorkDay->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    line->selectAll();
    QTest::keyClicks(d->edWorkDay, QStringLiteral("1750,25"));
    EXPECT_TRUE(d->modified());
    d->btOk()->click();
    EXPECT_EQ(stored(1010), QStringLiteral("1750.25"));
    // The untouched holiday price goes through the same save and keeps its form.
    EXPECT_EQ(stored(1011), QStringLiteral("2000"));

    d = open<TfmServiceStandardHourPrice>();
    EXPECT_DOUBLE_EQ(d->edWorkDay->value(), 1750.25);
    // The field shows a point even though a comma was typed: "1750,25" is stored and shown as
    // 1750.25.
    EXPECT_EQ(d->edWorkDay->text(), QStringLiteral("1750.25"));
}

TEST_F(ParamsDialogsEndToEnd, StandardHourPriceThatIsNoNumberShowsZero)
{
    store(1010, QStringLiteral("дорого"));
    store(1011, QString());
    auto d = open<TfmServiceStandardHourPrice>();
    EXPECT_DOUBLE_EQ(d->edWorkDay->value(), 0);
    EXPECT_DOUBLE_EQ(d->edHoliday->value(), 0);
}

// ---- Mobile-application parameters

TEST_F(ParamsDialogsEndToEnd, MobileFoldersMergingAndAMissingFolder)
{
    store(1036, QStringLiteral("999"));
    auto d = open<TfmMobileSettings>();
    EXPECT_EQ(d->edSnack.edit->text(), QStringLiteral("Снеки"));
    EXPECT_EQ(d->edSnack.id, 3);
    EXPECT_EQ(d->edFiller.edit->text(), QStringLiteral("Пустая папка"));
    // Unlike a vanished cash-flow type, which is shown empty, a missing folder leaves a visible
    // note. Its id is still 0, so it is saved as none.
    EXPECT_EQ(d->edDrink.edit->text(), QStringLiteral("<Элемент не найден>"));
    EXPECT_EQ(d->edDrink.id, 0);
    // Never stored: merging is on.
    EXPECT_TRUE(d->edAttachCollection->isChecked());
    EXPECT_TRUE(d->edAttachTuning->isChecked());
    EXPECT_FALSE(d->edUseOperatorFormAuthor->isChecked());
    EXPECT_FALSE(d->modified());
    // The three folder names come from one query, with the ids in the order snack, filler, drink.
    EXPECT_EQ(ofKind(calls(), 1).filter(QStringLiteral("in (3,4,999)")).size(), 1);

    // The clear button forgets a folder; on an empty one it changes nothing.
    d->edFiller.clearButton->click();
    EXPECT_EQ(d->edFiller.id, 0);
    EXPECT_EQ(d->edFiller.edit->text(), QString());
    EXPECT_TRUE(d->modified());
    d->setModified(false);
    // What counts is the id and not the text: the drink field shows the not-found note, but its id
    // is already 0, so clearing it is no change.
    d->edDrink.clearButton->click();
    EXPECT_FALSE(d->modified());

    d->edAttachTuning->click();
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    const QStringList v = TSystemRequests(admin).getConsts(TfmMobileSettings::constNumbers());
    // Saving makes defaults explicit. Collection merging, never stored before, is now "1" and the
    // unticked tuning "0", while the cleared filler and the missing drink folder are both empty
    // texts.
    EXPECT_EQ(v, (QStringList{"3", "", "0", "1", "0", "0", ""}));
}

TEST_F(ParamsDialogsEndToEnd, MobileWithoutFoldersAsksNoNames)
{
    // Three ways to have no id: nothing stored, a negative number and a text that is not a number.
    // With none left to look up, the dialog must send no query at all.
    store(1023, QString());
    store(1024, QStringLiteral("-5"));
    store(1036, QStringLiteral("1) or (1=1"));
    store(1027, QStringLiteral("0"));
    calls(true);
    auto d = open<TfmMobileSettings>();
    EXPECT_TRUE(ofKind(calls(), 1).isEmpty());
    EXPECT_EQ(d->edSnack.edit->text(), QString());
    EXPECT_EQ(d->edFiller.edit->text(), QString());
    EXPECT_EQ(d->edDrink.edit->text(), QString());
    EXPECT_FALSE(d->edAttachCollection->isChecked());
    EXPECT_TRUE(d->edAttachTuning->isChecked());
}

// ---- The menu

// Each command opens its dialog modally over the main window, loaded.
TEST_F(ParamsDialogsEndToEnd, TheMenuOpensEachDialog)
{
    TfmMain main(context);
    main.show();
    struct Case {
        const char* item;
        const char* dialog;
    };
    for (const Case& c : {Case{"mnRegParams", "fmRegParams"}, Case{"mnServiceStandardHourPrice", "fmServiceStandardHourPrice"},
                          Case{"mnMobileSettings", "fmMobileSettings"}}) {
        QAction* item = main.mainMenu()->item(QLatin1String(c.item));
        ASSERT_TRUE(item) << c.item;
        EXPECT_TRUE(item->isEnabled()) << c.item;
        bool seen = false;
        // Triggering the command blocks in the dialog's own event loop, so the check is queued
        // first and runs inside that loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TParamsDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = dialog->objectName() == QLatin1String(c.dialog) && dialog->parentWidget() == &main;
            // Loads the dialog at once instead of waiting for its timer; loaded() below tells
            // whether that worked.
            dialog->TimerTimer();
            seen = seen && dialog->loaded();
            // Ends the dialog's loop and lets trigger() return. Nothing was changed, so no
            // question comes up.
            dialog->btCancel()->click();
        });
        item->trigger();
        // Stays false if no settings dialog was found, or if its name, its parent or its load was
        // wrong.
        EXPECT_TRUE(seen) << c.item;
    }
}
