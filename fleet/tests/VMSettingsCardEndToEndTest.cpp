// The machine settings profile card on zx-server: loading the demo's
// profiles, the lower ends of a new one, its checks before anything is sent,
// saving every page and reading it back.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "fleet/FleetServices.h"
#include "fleet/settings/fmAuditTime.h"
#include "fleet/settings/fmMmWallpaper.h"
#include "fleet/settings/fmVMSettingsCard.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/base/fmManager.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Drives the machine settings card through its own widgets against a running zx-server and checks
// a step from both ends: what the form shows and what the server received or stored. A test opens
// a profile with openSettings, which waits until the card has loaded or closed itself, and then
// reads the form as plain strings through controls and rows. Reading the server's call record also
// empties it, so a test drains it just before the step it measures, and profileCalls then returns
// what that step sent. Rows a test writes are not removed at its end.
ZX_SUITE_LABELS(VMSettingsCardEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

class VMSettingsCardEndToEnd : public FleetSuite {
public:
    // googletest runs this once before the first test of the suite, not before each one, so the
    // tests share one server and its call record.
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

protected:
    // The card of key once loaded; null when it closed instead.
    TfmVMSettingsCard* openSettings(const QString& key)
    {
        // A lookup that gives null is reported here and ends the helper early, so callers need an
        // ASSERT on the result before they touch the card.
        TFmInterface* card = fi("fiVMSettingsCard");
        EXPECT_TRUE(card);
        if (!card)
            return nullptr;
        // Key "-1" opens a new profile; other keys name a stored one.
        card->open({}, key, false);
        // The card may close and be destroyed while the wait below runs. QPointer turns null in
        // that case, so the conditions can test the form without touching a dead object.
        QPointer<TfmVMSettingsCard> form = lastForm<TfmVMSettingsCard>(card);
        // The wait ends when the form is gone, hidden or has its table active, so success alone
        // does not mean that the profile was loaded. The visibility test in the return line tells
        // a loaded card from one that closed itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form || !form->isVisible() || form->table.active(); }, 20000));
        // Lets events that are still queued run before visibility decides the result.
        QApplication::processEvents();
        return form && form->isVisible() ? form.data() : nullptr;
    }
    // Gives each row as "name|packed times|shown text". The packed times sit in the first cell's
    // user role with four digits per time, so 07:30 and 19:30 become "07301930".
    static QStringList rows(QTableWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->rowCount(); ++i)
            out << list->item(i, 0)->text() + QLatin1Char('|') + list->item(i, 0)->data(Qt::UserRole).toString() +
                       QLatin1Char('|') + list->item(i, 1)->text();
        return out;
    }
    // The form's controls as text, for comparing a saved profile with its reload.
    static QStringList controls(TfmVMSettingsCard& c)
    {
        QStringList out;
        // findChildren walks the object tree in a fixed order, so two instances of the card give
        // lists that can be compared as a whole.
        for (QSpinBox* s : c.findChildren<QSpinBox*>())
            out << s->objectName() + QLatin1Char('=') + QString::number(s->value());
        for (QCheckBox* b : c.findChildren<QCheckBox*>())
            out << b->objectName() + QLatin1Char('=') + QString::number(b->isChecked());
        for (QComboBox* b : c.findChildren<QComboBox*>())
            out << b->objectName() + QLatin1Char('=') + b->currentText();
        // The line edits are named one by one because spin boxes and editable combo boxes own
        // inner line edits, which findChildren would return as well.
        for (QLineEdit* e : {c.edName, c.edNswBegin, c.edNswEnd, c.edMM_service_password, c.edMM_support_phone})
            out << e->objectName() + QLatin1Char('=') + e->text();
        // Rows and wallpaper files go in without a control name, and their order counts in a
        // comparison.
        out << rows(c.tbEva) << rows(c.tbSaeco) << c.wallpaperFiles();
        return out;
    }
    // An empty string means that no message came. That holds for a finished save and also for one
    // the user cancelled, so a test that must tell them apart looks at the server's calls or the
    // stored row too.
    QString error(const std::function<void()>& work) { return errorOf(work); }
    // What reached the server about profiles since the last look; the main
    // window's own polls go on meanwhile and are left out.
    QStringList profileCalls()
    {
        // The read empties the whole record, not just the lines kept here; calls about other
        // tables are gone for a later ServerCalls as well.
        QStringList out;
        for (const QString& call : ServerCalls(admin, true))
            if (call.contains(QLatin1String("tbVMSettings"), Qt::CaseInsensitive))
                out << call;
        return out;
    }
    // Formats through the current locale, as the decimal separator in the expected text has to
    // match the card's on whatever locale the test runs.
    static QString hours(double h) { return QLocale().toString(h, 'f', 2); }
};

// Profile 2 has values on each page, so a control that loading leaves at its default shows up
// here.
TEST_F(VMSettingsCardEndToEnd, TheFullDemoProfileFillsEveryPageAndListsItsMachines)
{
    TfmMain main(context);
    main.show();
    TfmVMSettingsCard* c = openSettings(QStringLiteral("2"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Расписание аудита ТА Кофе и снеки: полный контроль"));
    EXPECT_EQ(c->ed_eva_startup_prg->currentText(), QStringLiteral("List 1"));
    EXPECT_EQ(c->ed_eva_button_prg->currentText(), QStringLiteral("List 2"));
    EXPECT_EQ(c->ed_eva_check_period->value(), 300);
    // Evenly spaced times are shown as a period: the twelve times of List 1 run from 0000 to 2200
    // in steps of two hours. The two times of List 2 are simply listed.
    EXPECT_EQ(rows(c->tbEva),
              (QStringList{QStringLiteral("List 1|000002000400060008001000120014001600180020002200|Каждые %1 ч. с "
                                          "00:00 до 22:00")
                               .arg(hours(2)),
                           QStringLiteral("List 2|07301930|07:30 19:30")}));
    // Neither program chosen here has a row in the timetable below, which holds Стандартная alone;
    // a program can be selected without being scheduled.
    EXPECT_EQ(c->ed_saeco_startup_prg->currentText(), QStringLiteral("Total Counters"));
    EXPECT_EQ(c->ed_saeco_button_prg->currentText(), QStringLiteral("Сервисная"));
    // The deleted program is not offered.
    EXPECT_EQ(c->ed_saeco_startup_prg->findText(QStringLiteral("Старая")), -1);
    EXPECT_EQ(rows(c->tbSaeco), QStringList{QStringLiteral("Стандартная|0600|06:00")});
    EXPECT_EQ(c->spin(QStringLiteral("edNswDelay"))->value(), 240);
    EXPECT_TRUE(c->spin(QStringLiteral("edNswDelay"))->isEnabled());
    EXPECT_FALSE(c->spin(QStringLiteral("edNcard2wDelay"))->isEnabled());
    EXPECT_EQ(c->edNswBegin->text(), QStringLiteral("07:00"));
    EXPECT_EQ(c->spin(QStringLiteral("edBc_bev_temp_max"))->value(), 95);
    EXPECT_EQ(c->edMM_support_phone->text(), QStringLiteral("+7 495 123-45-67"));
    EXPECT_TRUE(c->edMM_wallpaper_files->text().contains(QStringLiteral("Файлы: 3")));
    EXPECT_EQ(VmIdsOf(c->tbVM), (QList<int>{32, 35, 61}));
    // Filling the controls must not count as an edit, or the close on the next line would have
    // unsaved changes to deal with.
    EXPECT_FALSE(c->hasChanges());
    c->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMSettingsCardEndToEnd, StoredNullsShowTheCardsDefaultsAndTheMachinesPageIsExact)
{
    TfmMain main(context);
    main.show();
    // Drains the record before the card opens, so the machines statement found below comes from
    // this opening.
    ServerCalls(admin, true);
    TfmVMSettingsCard* c = openSettings(QStringLiteral("3"));
    ASSERT_TRUE(c);
    // Defaults for stored nulls differ from the start values of a new profile: edMM_qr_code_delay
    // is 10 here but 3 when the card opens with key "-1".
    const QStringList expected = {QStringLiteral("edMM_qr_code_delay=10"),
                                  QStringLiteral("edMM_recycle_warning_delay=180"),
                                  QStringLiteral("edMM_recycle_reset_delay=60"),
                                  QStringLiteral("edMM_wallpaper_delay=10"), QStringLiteral("edMM_wallpaper_period=10")};
    const QStringList shown = controls(*c);
    for (const QString& e : expected)
        EXPECT_TRUE(shown.contains(e)) << e.toStdString();
    EXPECT_EQ(VmIdsOf(c->tbVM), QList<int>{36});
    // The statement as one text with the breaks the card puts between its parts.
    const QString machinesSql = QStringLiteral(
        "select Main.id as id, Main.terminal_id as terminal_id, Main.isDeleted as isDeleted, tbManufacturer__Dict.name "
        "as manufacturer, tbVMModel__Dict.name as vmModel, Main.vmModel_id as vmModel_id, Main.serialNumber as "
        "serialNumber, tbVMKind__Dict.name as vmKind, tbSubdivision__Dict.name as subdivision, tbPoint__Dict.name as "
        "point, Main.point_id as point_id, Main.location as location from tbVM Main Left Join tbVMModel tbVMModel__Dict "
        "On tbVMModel__Dict.id = Main.vmModel_id Left Join tbManufacturer tbManufacturer__Dict On "
        "tbManufacturer__Dict.id = tbVMModel__Dict.manufacturer_id Left Join tbVMKind tbVMKind__Dict On "
        "tbVMKind__Dict.id = tbVMModel__Dict.vmKind_id Left Join tbPoint tbPoint__Dict On tbPoint__Dict.id = "
        "Main.point_id Left Join tbSubdivision tbSubdivision__Dict On tbSubdivision__Dict.id = "
        "tbPoint__Dict.subdivision_id where Main.vmSettings_id = ?");
    // The check inside the loop runs only if a matching call turns up. The flag makes the test
    // fail as well when the statement was not sent at all.
    bool machinesSent = false;
    const QStringList calls = ServerCalls(admin, true);
    for (QString call : calls) {
        if (!call.startsWith(QLatin1String("1: select Main.id as id, Main.terminal_id")))
            continue;
        // Cuts the three characters "1: " off the front and turns each line break, recorded as a
        // visible backslash sequence, into a space. The parameter follows the statement after ";
        // ", hence startsWith for the text and a separate look for the id 3.
        call = call.mid(3).replace(QLatin1String("\\r\\n"), QLatin1String(" "));
        machinesSent = call.startsWith(machinesSql) && call.contains(QLatin1String("; 3"));
        EXPECT_TRUE(machinesSent) << call.toStdString();
    }
    EXPECT_TRUE(machinesSent) << calls.join(QLatin1Char('\n')).toStdString();
    // OK without a change closes and sends nothing.
    c->btOk->click();
    QApplication::processEvents();
    // The record was emptied when the calls were fetched above, so an empty list covers just the
    // time around the click.
    EXPECT_EQ(profileCalls(), QStringList());
    EXPECT_TRUE(main.close());
}

TEST_F(VMSettingsCardEndToEnd, ANewProfileStartsAtTheLowerEndsAndIsRenamedBySaving)
{
    TfmMain main(context);
    main.show();
    TfmVMSettingsCard* c = openSettings(QStringLiteral("-1"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Новое расписание аудита ТА"));
    const QStringList shown = controls(*c);
    // Spin boxes of a new profile start at their lower ends and the program boxes start empty,
    // which shows as a name with nothing after the equals sign.
    for (const char* e : {"edSnackPercent=10", "edNswDelay=10", "edBc_snack_a_temp_hysteresis=1",
                          "edMM_qr_code_delay=3", "edMM_recycle_warning_delay=30", "edMM_recycle_reset_delay=30",
                          "edMM_wallpaper_delay=3", "edMM_wallpaper_period=3", "edSnackRest=0",
                          "ed_eva_check_period=10", "ed_eva_startup_prg=", "ed_saeco_button_prg="})
        EXPECT_TRUE(shown.contains(QLatin1String(e))) << e;

    c->edName->setText(QStringLiteral("Все страницы"));
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand
    // to make the change look like the user's.
    emit c->edName->textEdited(c->edName->text());
    // Every page edited.
    c->ExecAuditTime = [](TfmAuditTime& d) {
        // The hook stands in for the modal dialog: it fills the dialog's fields and returns true
        // as OK would. The last program in the box is taken, which for the EVA timetable is List
        // 2.
        d.edProgramName->setCurrentIndex(d.edProgramName->count() - 1);
        d.chbAuto->setChecked(true);
        // Half an hour, typed in the locale's own format. From 08:00 to 09:00 that gives 08:00,
        // 08:30 and 09:00, packed as "080008300900".
        d.edPeriod->setEditText(QLocale().toString(0.5));
        d.edStart->setText(QStringLiteral("08:00"));
        d.edStop->setText(QStringLiteral("09:00"));
        return true;
    };
    c->addRow(false);
    c->addRow(true);
    c->ed_eva_startup_prg->setCurrentIndex(2);
    c->ed_saeco_startup_prg->setCurrentIndex(c->ed_saeco_startup_prg->findText(QStringLiteral("Сервисная")));
    c->ed_eva_check_period->setValue(900);
    // click() toggles and emits clicked as a user's press does, so this relies on the box being
    // clear in a new profile.
    c->check(QStringLiteral("chbNcw"))->click();
    c->spin(QStringLiteral("edNcwDelay"))->setValue(60);
    c->edNswBegin->setText(QStringLiteral("06:00"));
    c->edNswEnd->setText(QStringLiteral("22:00"));
    c->check(QStringLiteral("edBc_snack_b_temp_control"))->click();
    // The three temperatures have to pass the card's own checks or nothing is saved: -5 is below
    // 5, and the difference of 10 is greater than the hysteresis of 3.
    c->spin(QStringLiteral("edBc_snack_b_temp_min"))->setValue(-5);
    c->spin(QStringLiteral("edBc_snack_b_temp_max"))->setValue(5);
    c->spin(QStringLiteral("edBc_snack_b_temp_hysteresis"))->setValue(3);
    c->spin(QStringLiteral("edMM_bar_code_delay"))->setValue(250);
    c->edMM_service_password->setText(QStringLiteral("0000"));
    c->check(QStringLiteral("edMM_simplified_barcode_auth"))->click();
    // Taken before saving, this is the reference the reloaded card is compared with at the end.
    const QStringList edited = controls(*c);
    EXPECT_TRUE(edited.contains(QStringLiteral("List 2|080008300900|Каждые %1 ч. с 08:00 до 09:00").arg(hours(0.5))))
        << edited.join(QLatin1Char('\n')).toStdString();

    // Called only to empty the record; the result is dropped on purpose.
    profileCalls();
    ASSERT_EQ(error([&] { c->apply(true); }), QString());
    // The saved record is what the refusals are checked against: it shows.
    EXPECT_FALSE(profileCalls().isEmpty());
    // Saving replaces the key "-1" with the id of the stored row. The demo profiles opened in this
    // suite have the keys 1 to 3, so a new row must lie above them.
    const QString key = c->key();
    EXPECT_GT(key.toInt(), 3);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Расписание аудита ТА Все страницы"));
    // Reads the columns straight from the database, so a card that merely remembers its own values
    // would not pass.
    EXPECT_EQ(value(QStringLiteral("select mm_bar_code_delay from tbVMSettings where id = ") + key),
              QStringLiteral("250"));
    // The timetable is stored as XML with the program's number and the packed times; the form
    // shows the same entry as List 2.
    EXPECT_TRUE(value(QStringLiteral("select timetable from tbVMSettings where id = ") + key)
                    .contains(QLatin1String("<prg><name>2</name><hhmm>080008300900</hhmm></prg>")));
    c->close();
    QApplication::processEvents();

    // Opens the profile anew by its key, so equal lists mean that each control listed by controls
    // was both stored and loaded.
    TfmVMSettingsCard* again = openSettings(key);
    ASSERT_TRUE(again);
    EXPECT_EQ(controls(*again), edited);
    again->close();
    EXPECT_TRUE(main.close());
}

// Uses one card for all refusals. The cases build on the state left by the one before, so their
// order is part of the test.
TEST_F(VMSettingsCardEndToEnd, RefusedChecksSendNothing)
{
    TfmMain main(context);
    main.show();
    TfmVMSettingsCard* c = openSettings(QStringLiteral("1"));
    ASSERT_TRUE(c);
    ServerCalls(admin, true);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* message;
    };
    const auto set = [c](const char* name, int v) { c->spin(QLatin1String(name))->setValue(v); };
    // Clicks only when the state differs, because a click toggles and would otherwise undo a box
    // that is already right.
    const auto tick = [c](const char* name, bool on) {
        if (c->check(QLatin1String(name))->isChecked() != on)
            c->check(QLatin1String(name))->click();
    };
    // Each later case first clears the refusal before it, so that the next check gets its turn:
    // the delay drops from 480 to 479, then chbNcw is unticked, then the minimum goes from 8 to 2.
    const Case cases[] = {
        {"480 minutes in 22:00-06:00",
         [&] {
             // The span crosses midnight and lasts eight hours, or 480 minutes. A delay of the
             // full 480 is refused, while 479 in the next case gets past this check.
             c->edNswBegin->setText(QStringLiteral("22:00"));
             c->edNswEnd->setText(QStringLiteral("06:00"));
             tick("chbNSW", true);
             set("edNswDelay", 480);
         },
         "Введённые параметры исключают возможность фиксации ошибки \"Нет продаж\"."},
        {"coins after sales", [&] {
             set("edNswDelay", 479);
             tick("chbNcw", true);
             set("edNcwDelay", 500);
         },
         "Введённые параметры исключают возможность фиксации ошибки \"Нет приёма монет\"."},
        {"min not below max", [&] {
             // Both temperature cases sit on the boundary. A minimum of 8 with a maximum of 8 is
             // refused because it must be strictly lower; later 8 - 2 = 6 is refused because it
             // must be greater than the hysteresis of 6.
             tick("chbNcw", false);
             tick("edBc_snack_a_temp_control", true);
             set("edBc_snack_a_temp_min", 8);
             set("edBc_snack_a_temp_max", 8);
         },
         "Минимальная температура снекового блока A должна быть меньше максимальной температуры."},
        {"hysteresis too wide", [&] {
             set("edBc_snack_a_temp_min", 2);
             set("edBc_snack_a_temp_hysteresis", 6);
         },
         "Разница между максимальной и минимальной температурой снекового блока A должна быть больше гистерезиса "
         "температуры."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.setUp();
        EXPECT_EQ(error([&] { c->apply(true); }), QString::fromUtf8(k.message));
        // Reading empties the record, so each case answers only for its own attempt.
        EXPECT_EQ(profileCalls(), QStringList());
    }
    // The last refusal leaves the page with the fields it complains about in front.
    EXPECT_EQ(c->pageControl->tabText(c->pageControl->currentIndex()), QStringLiteral("Bianchi Control"));

    // The check period: 600 s is not above 10 minutes, so the temperature
    // refusal comes without a question; 660 s is, and Cancel stops silently.
    set("edBc_snack_a_temp_max", 8);
    set("edBc_snack_a_temp_min", 8);
    c->ed_eva_check_period->setValue(600);
    set("edNswDelay", 10);
    // Equal begin and end do not trigger the refusal about missing sales with a delay of 10.
    c->edNswBegin->setText(QStringLiteral("06:00"));
    c->edNswEnd->setText(QStringLiteral("06:00"));
    prompt.clear();
    EXPECT_EQ(error([&] { c->apply(true); }),
              QStringLiteral("Минимальная температура снекового блока A должна быть меньше максимальной температуры."));
    EXPECT_TRUE(prompt.questions().isEmpty());
    // 660 s is 11 minutes, above the delay of 10. The temperatures are still 8 and 8, so the empty
    // error after Cancel also shows that the question comes before the temperature check and ends
    // the save there.
    c->ed_eva_check_period->setValue(660);
    // The answer is set in advance because the question is asked inside apply.
    prompt.answer(idCancel);
    EXPECT_EQ(error([&] { c->apply(true); }), QString());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Период проверки состояния ТА по протоколу EVA-DTS больше интервала фиксации ошибки "
                             "\"Нет продаж\"."));
    // With a second delay of 10 minutes exceeded, the card still asks once and names both errors
    // in that one question.
    tick("chbNbw", true);
    set("edNbwDelay", 10);
    prompt.answer(idCancel);
    EXPECT_EQ(error([&] { c->apply(true); }), QString());
    EXPECT_EQ(prompt.lastQuestion().text,
              QStringLiteral("Период проверки состояния ТА по протоколу EVA-DTS больше интервала фиксации ошибок "
                             "\"Нет продаж\", \"Нет приёма банкнот\"."));
    EXPECT_EQ(profileCalls(), QStringList());
    // The edits were never saved, so No is prepared for the question on closing.
    prompt.answer(idNo);
    c->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMSettingsCardEndToEnd, MarkingDeletedWritesTheOwnIdAndATimetableThatIsNoXmlClosesTheCard)
{
    // Both rows are inserted past the card; a timetable of plain "06:00" could not be made through
    // its pages.
    exec(QStringLiteral("insert into tbVMSettings (id, name, timetable) values (901, 'Старый формат', '06:00')"));
    exec(QStringLiteral("insert into tbVMSettings (id, name) values (902, 'На удаление')"));
    TfmMain main(context);
    main.show();
    TfmVMSettingsCard* c = openSettings(QStringLiteral("902"));
    ASSERT_TRUE(c);
    // The action only marks the card; the row changes with apply. A deleted row holds its own id
    // in isDeleted, here 902 and not 1, and the same action followed by apply sets it back to 0.
    c->mnDeleteRestore->trigger();
    ASSERT_EQ(error([&] { c->apply(true); }), QString());
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbVMSettings where id = 902")), QStringLiteral("902"));
    c->mnDeleteRestore->trigger();
    ASSERT_EQ(error([&] { c->apply(true); }), QString());
    EXPECT_EQ(value(QStringLiteral("select isDeleted from tbVMSettings where id = 902")), QStringLiteral("0"));
    c->close();

    prompt.clear();
    // The card closes itself after the read error, which openSettings reports as null.
    EXPECT_EQ(openSettings(QStringLiteral("901")), nullptr);
    ASSERT_FALSE(prompt.questions().isEmpty());
    // Only the start of the message is compared; what follows it is left open.
    EXPECT_TRUE(prompt.lastQuestion().text.startsWith(QStringLiteral("Ошибка чтения расписания:")))
        << prompt.lastQuestion().text.toStdString();
    EXPECT_TRUE(main.close());
}

TEST_F(VMSettingsCardEndToEnd, TheFilesLinkOpensTheWallpaperDialogAndTakesOverItsSelection)
{
    TfmMain main(context);
    main.show();
    TfmVMSettingsCard* c = openSettings(QStringLiteral("2"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->edMM_wallpaper_files->isEnabled());
    const QStringList before = c->wallpaperFiles();
    // The dialog steps below use the rows 0 and 1, so two files are the least they can work with.
    ASSERT_GE(before.size(), 2);
    QStringList taken;
    // Has to be armed before the link is activated: that call blocks while the modal dialog runs,
    // and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, c, [&] {
        TfmMmWallpaper* d = nullptr;
        // Stops waiting when the dialog has loaded or is no longer visible. Without a loaded
        // dialog the callback returns with taken empty, and the comparison below fails.
        if (!QTest::qWaitFor([&] { return (d = qobject_cast<TfmMmWallpaper*>(QApplication::activeModalWidget())) &&
                                          (d->loaded() || !d->isVisible()); },
                             20000) ||
            !d->loaded())
            return;
        // The second shown file moves up, the first shown is no longer shown.
        d->edFiles->setCurrentRow(1);
        // Moving row 1 up puts the former first file on row 1, where it is unchecked next. Files
        // A, B, C become B, A, C and leave B, C as the selection.
        d->moveClick(true);
        d->edFiles->item(1)->setCheckState(Qt::Unchecked);
        for (const TWallpaperEntry& e : d->entries())
            if (e.checked)
                taken << e.name;
        d->okClick();
    });
    // Returns only after the dialog has closed, so the locals captured by the timer's callback are
    // still alive when it uses them.
    emit c->edMM_wallpaper_files->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(taken, QStringList{before.at(1)} + before.mid(2));
    EXPECT_EQ(c->wallpaperFiles(), taken);
    EXPECT_TRUE(c->edMM_wallpaper_files->text().contains(QStringLiteral("Файлы: %1").arg(taken.size())));
    EXPECT_TRUE(c->hasChanges());
    prompt.answer(idNo);
    c->close();
    EXPECT_TRUE(main.close());
}

TEST_F(VMSettingsCardEndToEnd, TheMachinesPageLeadsWithTheDeletionMarkGroupsAndKeepsItsLayout)
{
    TfmMain main(context);
    main.show();
    // Looks a column up by its field name, so the checks do not depend on its position; -1 means
    // there is no such column.
    const auto columnOf = [](TfmVMSettingsCard& c, const QString& field) {
        const GridLayoutModel* l = c.gridVM->layoutModel();
        for (int i = 0; i < l->columnCount(); ++i)
            if (l->column(i).fieldName == field)
                return i;
        return -1;
    };
    TfmVMSettingsCard* c = openSettings(QStringLiteral("2"));
    ASSERT_TRUE(c);
    const GridLayoutModel* l = c->gridVM->layoutModel();
    QStringList fields;
    for (int i = 0; i < l->columnCount(); ++i)
        fields << l->column(i).fieldName + QLatin1Char('=') + l->column(i).caption;
    // The deletion mark comes first and has an empty caption.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("isDeleted="), QStringLiteral("manufacturer=Производитель"),
                                   QStringLiteral("vmModel=Модель"), QStringLiteral("serialNumber=Серийный номер"),
                                   QStringLiteral("vmKind=Тип"), QStringLiteral("subdivision=Подразделение"),
                                   QStringLiteral("point=Торговая точка"), QStringLiteral("location=Местоположение")}));
    // The grid heads its columns with these captions, not the statement's aliases.
    for (const char* field : {"manufacturer", "point", "location"})
        EXPECT_EQ(c->tbVM.fieldByName(QLatin1String(field))->displayLabel(),
                  l->column(columnOf(*c, QLatin1String(field))).caption);
    EXPECT_FALSE(c->gridVM->groupPanelVisible());
    c->mnVMGroupPanel->trigger();
    EXPECT_TRUE(c->gridVM->groupPanelVisible());
    c->mnVMGroupPanel->trigger();
    EXPECT_FALSE(c->gridVM->groupPanelVisible());

    // A hidden column stays hidden when the card opens again.
    const int kind = columnOf(*c, QStringLiteral("vmKind"));
    // A result of -1 must not reach column() as an index.
    ASSERT_GE(kind, 0);
    c->gridVM->layoutModel()->column(kind).visible = false;
    c->close();
    TfmVMSettingsCard* again = openSettings(QStringLiteral("2"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->gridVM->layoutModel()->column(columnOf(*again, QStringLiteral("vmKind"))).visible);
    // From here on the new card is used; the earlier one is closed, and the layout pointer l
    // belonged to it.
    c = again;
    // Showing all columns also undoes the hiding, which would otherwise outlast this card.
    c->mnVMShowAllColumns->trigger();
    EXPECT_TRUE(c->gridVM->layoutModel()->column(columnOf(*c, QStringLiteral("vmKind"))).visible);
    EXPECT_EQ(VmIdsOf(c->tbVM), (QList<int>{32, 35, 61}));
    c->close();
    EXPECT_TRUE(main.close());
}
