// The settings dialogs of the server over zx-server: what they show is what
// the server holds, what they save is what it then holds, and what they do
// not know of a stored value survives or goes as each value's rules say.

#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "core/text/ValueXml.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "tasks/admin/SettingsCodec.h"
#include "tasks/TasksServices.h"
#include "tasks/admin/fmEditingProhibitionDate.h"
#include "tasks/admin/fmEmailTest.h"
#include "tasks/admin/fmMailServer.h"
#include "tasks/admin/fmNotificationSettings.h"
#include "tasks/admin/fmTerminalSettings.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>

ZX_SUITE_LABELS(ServerSettingsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

const std::vector<int> kNumbers{1001, 1029, 1004, 1005, 1008, 5};

class ServerSettingsEndToEnd : public MainWindowSuite {
protected:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }

    void SetUp() override
    {
        MainWindowSuite::SetUp();
        ControlServer(admin, {QStringLiteral("clear")});
        saved = TSystemRequests(admin).getConsts(kNumbers);
        ServerCalls(admin, true);
    }
    void TearDown() override
    {
        ControlServer(admin, {QStringLiteral("clear")});
        TSystemRequests(admin).setConsts(kNumbers, saved);
        TfmMailServer::execTest() = [](TfmEmailTest& d) { return d.exec(); };
        MainWindowSuite::TearDown();
    }

    QString stored(int number) { return TSystemRequests(admin).getConsts({number}).value(0); }
    void store(int number, const QString& value) { TSystemRequests(admin).setConsts({number}, {value}); }

    template <class Dialog>
    std::unique_ptr<Dialog> open()
    {
        auto dialog = std::make_unique<Dialog>(admin);
        dialog->show();
        dialog->TimerTimer();
        EXPECT_TRUE(dialog->loaded());
        return dialog;
    }
    QStringList calls(int kind)
    {
        QStringList out;
        for (const QString& line : ServerCalls(admin))
            if (line.section(u':', 0, 0).toInt() == kind)
                out << line;
        return out;
    }
    static QStringList childNames(const TXmlElement& e)
    {
        QStringList names;
        for (const TXmlElement& c : e.children)
            names << c.name;
        return names;
    }

    QStringList saved;
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// ---- Terminal settings

TEST_F(ServerSettingsEndToEnd, AnEmptyTerminalSettingShowsEachEditorsMinimumAndSavesAllNine)
{
    store(1001, QString());
    store(1029, QString());
    auto d = open<TfmTerminalSettings>();
    EXPECT_EQ(d->edPort->value(), 1);
    EXPECT_EQ(d->edSaecoCountryCode->value(), 0);
    EXPECT_EQ(d->edSaecoPassword->value(), 0);
    EXPECT_EQ(d->edDdcmpSecurityCode->value(), 0);
    EXPECT_EQ(d->edDdcmpPassCode->value(), 0);
    EXPECT_EQ(d->edReconnectPeriod->value(), 60);
    EXPECT_EQ(d->edTestPeriod->value(), 60);
    EXPECT_FALSE(d->edFixCoordinates->isChecked());
    EXPECT_FALSE(d->modified());
    d->edHost->setText(QStringLiteral("zx.example.ru"));
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    const TXmlElement doc = TValueXml::read(stored(1001));
    EXPECT_EQ(childNames(doc), (QStringList{"host", "port", "officeModemPhone", "saecoCountryCode", "saecoPassword",
                                            "ddcmpSecurityCode", "ddcmpPassCode", "reconnectPeriod", "testPeriod"}));
    EXPECT_EQ(doc.childText(QStringLiteral("host")), QStringLiteral("zx.example.ru"));
    EXPECT_EQ(doc.childText(QStringLiteral("port")), QStringLiteral("1"));
    EXPECT_EQ(doc.childText(QStringLiteral("testPeriod")), QStringLiteral("60"));
    EXPECT_EQ(stored(1029), QStringLiteral("0"));
}

TEST_F(ServerSettingsEndToEnd, TheTerminalDocumentKeepsWhatTheDialogDoesNotKnow)
{
    store(1001, QStringLiteral("<root><gateway>gw-7</gateway><host>old</host><port>8000</port>"
                               "<testPeriod>5000</testPeriod></root>"));
    auto d = open<TfmTerminalSettings>();
    EXPECT_EQ(d->edHost->text(), QStringLiteral("old"));
    EXPECT_EQ(d->edPort->value(), 8000);
    // Out of the editor's range: brought into it.
    EXPECT_EQ(d->edTestPeriod->value(), 1300);
    d->edPort->setValue(8001);
    d->btOk()->click();
    const TXmlElement doc = TValueXml::read(stored(1001));
    EXPECT_EQ(doc.childText(QStringLiteral("gateway")), QStringLiteral("gw-7"));
    EXPECT_EQ(doc.childText(QStringLiteral("port")), QStringLiteral("8001"));
    EXPECT_EQ(childNames(doc).first(), QStringLiteral("gateway"));
}

TEST_F(ServerSettingsEndToEnd, TheCoordinatesBoxIsTickedOnlyForExactlyOne)
{
    const struct {
        const char* stored;
        bool ticked;
    } cases[] = {{"1", true}, {"true", false}, {"True", false}, {" 1", false}, {"0", false}, {"", false}};
    for (const auto& c : cases) {
        store(1029, QString::fromUtf8(c.stored));
        auto d = open<TfmTerminalSettings>();
        EXPECT_EQ(d->edFixCoordinates->isChecked(), c.ticked) << c.stored;
        d->btCancel()->click();
    }
}

TEST_F(ServerSettingsEndToEnd, EscapeInTheTerminalDialogCancelsOnlyWhileNothingChanged)
{
    auto d = open<TfmTerminalSettings>();
    d->edHost->setText(QStringLiteral("typed"));
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(prompt.questions().isEmpty());
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(prompt.questions().isEmpty());
    auto again = open<TfmTerminalSettings>();
    QTest::keyClick(again.get(), Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(TValueXml::read(stored(1001)).childText(QStringLiteral("host")), QStringLiteral("typed"));
}

TEST_F(ServerSettingsEndToEnd, ALoadFailureWarnsAndClosesWithoutSaving)
{
    store(1001, QStringLiteral("<root><host>kept</host></root>"));
    ServerCalls(admin, true);
    ControlServer(admin, {QStringLiteral("drop,kind=53,times=1")});
    auto d = std::make_unique<TfmTerminalSettings>(admin);
    d->show();
    d->TimerTimer();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_TRUE(calls(54).isEmpty());
    EXPECT_EQ(TValueXml::read(stored(1001)).childText(QStringLiteral("host")), QStringLiteral("kept"));
}

TEST_F(ServerSettingsEndToEnd, TheTerminalAndDateDialogsReadBackWhatTheySaved)
{
    store(1001, QString());
    auto d = open<TfmTerminalSettings>();
    d->edHost->setText(QStringLiteral("zx.firm.ru"));
    d->edOfficeModemPhone->setText(QStringLiteral("+79160000000"));
    const struct {
        QSpinBox* editor;
        int value;
    } spins[] = {{d->edPort, 8000},          {d->edSaecoCountryCode, 7}, {d->edSaecoPassword, 1234},
                 {d->edDdcmpSecurityCode, 5}, {d->edDdcmpPassCode, 65535}, {d->edReconnectPeriod, 100000},
                 {d->edTestPeriod, 1300}};
    for (const auto& s : spins)
        s.editor->setValue(s.value);
    d->edFixCoordinates->setChecked(true);
    d->btOk()->click();
    ASSERT_FALSE(d->isVisible());
    auto again = open<TfmTerminalSettings>();
    EXPECT_EQ(again->edHost->text(), QStringLiteral("zx.firm.ru"));
    EXPECT_EQ(again->edOfficeModemPhone->text(), QStringLiteral("+79160000000"));
    const QSpinBox* reread[] = {again->edPort,          again->edSaecoCountryCode, again->edSaecoPassword,
                                again->edDdcmpSecurityCode, again->edDdcmpPassCode, again->edReconnectPeriod,
                                again->edTestPeriod};
    for (size_t i = 0; i < std::size(spins); ++i)
        EXPECT_EQ(reread[i]->value(), spins[i].value) << i;
    EXPECT_TRUE(again->edFixCoordinates->isChecked());
    EXPECT_FALSE(again->modified());

    auto dates = open<TfmEditingProhibitionDate>();
    dates->edDate->setText(QStringLiteral("01.03.2026 00:00:01"));
    dates->edLoadingDate->setText(QStringLiteral("28.02.2026 17:45:00"));
    dates->btOk()->click();
    ASSERT_FALSE(dates->isVisible());
    auto datesAgain = open<TfmEditingProhibitionDate>();
    EXPECT_EQ(TfmEditingProhibitionDate::typedDate(datesAgain->edDate->text()),
              QDateTime(QDate(2026, 3, 1), QTime(0, 0, 1)));
    EXPECT_EQ(TfmEditingProhibitionDate::typedDate(datesAgain->edLoadingDate->text()),
              QDateTime(QDate(2026, 2, 28), QTime(17, 45)));
}

TEST_F(ServerSettingsEndToEnd, EachSettingsDialogWarnsAndClosesWhenItsLoadFails)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<TParamsDialog>()> make;
    } dialogs[] = {
        {"mail", [&] { return std::make_unique<TfmMailServer>(admin); }},
        {"dates", [&] { return std::make_unique<TfmEditingProhibitionDate>(admin); }},
        {"notifications", [&] { return std::make_unique<TfmNotificationSettings>(admin); }},
    };
    for (const auto& c : dialogs) {
        prompt.clear();
        ServerCalls(admin, true);
        ControlServer(admin, {QStringLiteral("drop,kind=53,times=1")});
        const std::unique_ptr<TParamsDialog> d = c.make();
        d->show();
        d->TimerTimer();
        EXPECT_FALSE(d->isVisible()) << c.name;
        EXPECT_EQ(d->result(), QDialog::Rejected) << c.name;
        ASSERT_EQ(prompt.questions().size(), 1) << c.name;
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning) << c.name;
        EXPECT_TRUE(calls(54).isEmpty()) << c.name;
    }
}

// ---- Mail servers

TEST_F(ServerSettingsEndToEnd, TheMailSettingIsRebuiltWithScrambledPasswords)
{
    store(1005, QStringLiteral("<root><extra>x</extra><host>smtp.a.ru</host><port>465</port><ssl>1</ssl>"
                               "<password>not-hex</password><ssl2>true</ssl2></root>"));
    auto d = open<TfmMailServer>();
    EXPECT_EQ(d->main.edHost->text(), QStringLiteral("smtp.a.ru"));
    EXPECT_EQ(d->main.edPort->value(), 465);
    EXPECT_TRUE(d->main.edSSL->isChecked());
    // Only exactly 1 ticks, and a password that is no hex shows as stored.
    EXPECT_FALSE(d->backup.edSSL->isChecked());
    EXPECT_EQ(d->main.edPassword->text(), QStringLiteral("not-hex"));
    EXPECT_EQ(d->backup.edPort->value(), 1);
    d->backup.edPassword->setText(QStringLiteral("Секрет-2"));
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    const TXmlElement doc = TValueXml::read(stored(1005));
    EXPECT_EQ(childNames(doc), (QStringList{"host", "port", "ssl", "login", "password", "mail", "senderName",
                                            "host2", "port2", "ssl2", "login2", "password2", "mail2",
                                            "senderName2"}));
    EXPECT_EQ(doc.childText(QStringLiteral("password")), TSettingsCodec::passwordStored(QStringLiteral("not-hex")));
    EXPECT_NE(doc.childText(QStringLiteral("password2")), QStringLiteral("Секрет-2"));
    EXPECT_EQ(doc.childText(QStringLiteral("ssl2")), QStringLiteral("0"));
    auto again = open<TfmMailServer>();
    EXPECT_EQ(again->backup.edPassword->text(), QStringLiteral("Секрет-2"));
    EXPECT_EQ(again->main.edPassword->text(), QStringLiteral("not-hex"));
}

TEST_F(ServerSettingsEndToEnd, TheTestMessageCarriesThePagesTypedValues)
{
    store(1005, QString());
    auto d = open<TfmMailServer>();
    d->backup.edHost->setText(QStringLiteral("smtp.backup.ru"));
    d->backup.edPort->setValue(25);
    d->backup.edLogin->setText(QStringLiteral("robot"));
    d->backup.edPassword->setText(QStringLiteral("pw"));
    d->backup.edMail->setText(QStringLiteral("robot@backup.ru"));
    d->backup.edSenderName->setText(QStringLiteral("Зорвикс"));
    QString subject;
    TfmMailServer::execTest() = [&](TfmEmailTest& t) {
        subject = t.edSubject->text();
        t.edTo->setText(QStringLiteral("boss@firm.ru"));
        t.edSubject->setText(QStringLiteral("Проверка"));
        t.edText->setPlainText(QStringLiteral("Текст"));
        t.btOkClick();
        return t.result();
    };
    ServerCalls(admin, true);
    d->Label17Click();
    EXPECT_EQ(subject, QStringLiteral("Тестовое сообщение"));
    const QStringList sent = calls(75);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("75: smtp.backup.ru; 25; ")));
    EXPECT_TRUE(sent[0].contains(QStringLiteral("robot@backup.ru; Зорвикс; boss@firm.ru; ; ; Проверка; Текст")))
        << sent[0].toStdString();
    // Nothing of the page was saved by the test.
    EXPECT_EQ(stored(1005), QString());
}

// ---- Prohibition dates

TEST_F(ServerSettingsEndToEnd, ProhibitionDatesAreStoredWithColonsAndAnEmptyEditorClears)
{
    store(1008, QStringLiteral("31.01.2026 23:59:59"));
    store(5, QStringLiteral("0"));
    auto d = open<TfmEditingProhibitionDate>();
    EXPECT_FALSE(d->edDate->text().isEmpty());
    EXPECT_EQ(TfmEditingProhibitionDate::typedDate(d->edDate->text()),
              QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)));
    EXPECT_TRUE(d->edLoadingDate->text().isEmpty());
    d->edDate->clear();
    d->edLoadingDate->setText(QStringLiteral("15.02.2026 08:30:00"));
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(stored(1008), QString());
    EXPECT_EQ(stored(5), QStringLiteral("15.02.2026 08:30:00"));
}

TEST_F(ServerSettingsEndToEnd, AnUnreadableStoredDateShowsEmptyAndABadTypedOneWritesNothing)
{
    store(1008, QStringLiteral("not a date"));
    store(5, QStringLiteral("01.02.2026 10:00:00"));
    auto d = open<TfmEditingProhibitionDate>();
    EXPECT_TRUE(d->edDate->text().isEmpty());
    ServerCalls(admin, true);
    d->edDate->setText(QStringLiteral("32.13.2026"));
    d->edLoadingDate->clear();
    d->btOk()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->modified());
    ASSERT_FALSE(prompt.questions().isEmpty());
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_TRUE(calls(54).isEmpty());
    EXPECT_EQ(stored(5), QStringLiteral("01.02.2026 10:00:00"));
}

// ---- Notifications and reports

TEST_F(ServerSettingsEndToEnd, AnEmptyNotificationSettingShowsTheDefaultsAndNeedsTheIntegers)
{
    store(1004, QString());
    auto d = open<TfmNotificationSettings>();
    EXPECT_FALSE(d->edNMOperator->isChecked());
    EXPECT_TRUE(d->edNMSubject->text().isEmpty());
    EXPECT_EQ(d->edAuditMaxDelay->currentText(), QStringLiteral("10"));
    EXPECT_EQ(d->edAuditText->toPlainText(), QStringLiteral("#AUDIT_TYPE# №#AUDIT_NO# от #AUDIT_TM# - #MODEL# #SERIAL_NUMBER#"));
    EXPECT_FALSE(d->modified());
    d->edNMOperator->setChecked(true);
    const struct {
        QComboBox* editor;
        const char* value;
    } fills[] = {{d->edNSLimit, "10"}, {d->edRSCountLimit, "3"}, {d->edDisconnectionDelay, "60"}};
    for (const auto& f : fills) {
        prompt.clear();
        d->btOk()->click();
        EXPECT_TRUE(d->isVisible()) << f.value;
        ASSERT_EQ(prompt.questions().size(), 1) << f.value;
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
        EXPECT_EQ(stored(1004), QString());
        f.editor->setEditText(QString::fromUtf8(f.value));
    }
    d->btOk()->click();
    EXPECT_FALSE(d->isVisible());
    const TXmlElement doc = TValueXml::read(stored(1004));
    EXPECT_EQ(doc.child(QStringLiteral("audit_delivery"))->childText(QStringLiteral("message")),
              TfmNotificationSettings::defaultAuditMessage());
    EXPECT_EQ(doc.child(QStringLiteral("sms_notification"))->childText(QStringLiteral("forbidden_interval_workday_1")),
              QStringLiteral("  :  -  :  "));
}

TEST_F(ServerSettingsEndToEnd, TheNotificationSettingSavesTheGoldenDocument)
{
    store(1004, QStringLiteral("<root><unknown>gone</unknown><mail_report><send_to_operator>1</send_to_operator>"
                               "<workday_timetable>18:00\r\n09:00\r\n</workday_timetable></mail_report>"
                               "<audit_delivery><max_delay>-4</max_delay></audit_delivery></root>"));
    auto d = open<TfmNotificationSettings>();
    // A hand-written 1 ticks; the stored order is shown sorted.
    EXPECT_TRUE(d->edRMOperator->isChecked());
    EXPECT_EQ(d->grMWork->times(), (QStringList{"09:00", "18:00"}));
    EXPECT_EQ(d->edAuditMaxDelay->currentText(), QStringLiteral("10"));

    d->edNMCoordinator->setChecked(true);
    d->edNMDisconnection->setChecked(true);
    d->edNMSubject->setText(QStringLiteral("Событие"));
    d->edNMText->setPlainText(QStringLiteral("ТА <1> & \"2\""));
    d->edNMWork1->setText(QStringLiteral("22:00-07:00"));
    d->edNMHoliday2->setText(QStringLiteral(" 1:3 - 4:  "));
    d->edNSLimit->setEditText(QStringLiteral("20"));
    d->edNSNormalState->setChecked(true);
    d->edNSText->setPlainText(QStringLiteral("#EVENT_TYPE#"));
    d->edRMSubject->setText(QStringLiteral("Отчёт"));
    d->edRMText->setPlainText(QStringLiteral("#MODEL#: #VM_STATE#"));
    d->grMHoliday->appendRow();
    EXPECT_TRUE(d->grMHoliday->postTime(0, QStringLiteral(" 9: 5")));
    d->edRSOperator->setChecked(true);
    d->edRSCountLimit->setEditText(QStringLiteral("2"));
    d->grSWork->appendRow();
    EXPECT_TRUE(d->grSWork->postTime(0, QStringLiteral("12:00")));
    d->edDisconnectionDelay->setEditText(QStringLiteral("120"));
    d->edNoChangeIsError->setChecked(true);
    d->edAuditSendSms->setChecked(true);
    d->edAuditText->setPlainText(QStringLiteral("#FILE_NO#"));
    d->btOk()->click();
    ASSERT_FALSE(d->isVisible());

    const QString golden = QStringLiteral(
        "<root>\r\n"
        "  <mail_notification>\r\n"
        "    <send_to_operator>False</send_to_operator>\r\n"
        "    <send_to_coordinator>True</send_to_coordinator>\r\n"
        "    <send_on_disconnection>True</send_on_disconnection>\r\n"
        "    <send_on_normal_state>False</send_on_normal_state>\r\n"
        "    <subject>Событие</subject>\r\n"
        "    <message>ТА &lt;1&gt; &amp; &quot;2&quot;</message>\r\n"
        "    <forbidden_interval_workday_1>22:00-07:00</forbidden_interval_workday_1>\r\n"
        "    <forbidden_interval_workday_2>  :  -  :  </forbidden_interval_workday_2>\r\n"
        "    <forbidden_interval_holiday_1>  :  -  :  </forbidden_interval_holiday_1>\r\n"
        "    <forbidden_interval_holiday_2> 1:3 - 4:  </forbidden_interval_holiday_2>\r\n"
        "  </mail_notification>\r\n"
        "  <sms_notification>\r\n"
        "    <send_to_operator>False</send_to_operator>\r\n"
        "    <send_to_coordinator>False</send_to_coordinator>\r\n"
        "    <send_on_disconnection>False</send_on_disconnection>\r\n"
        "    <send_on_normal_state>True</send_on_normal_state>\r\n"
        "    <limit>20</limit>\r\n"
        "    <message>#EVENT_TYPE#</message>\r\n"
        "    <forbidden_interval_workday_1>  :  -  :  </forbidden_interval_workday_1>\r\n"
        "    <forbidden_interval_workday_2>  :  -  :  </forbidden_interval_workday_2>\r\n"
        "    <forbidden_interval_holiday_1>  :  -  :  </forbidden_interval_holiday_1>\r\n"
        "    <forbidden_interval_holiday_2>  :  -  :  </forbidden_interval_holiday_2>\r\n"
        "  </sms_notification>\r\n"
        "  <mail_report>\r\n"
        "    <send_to_operator>True</send_to_operator>\r\n"
        "    <send_to_coordinator>False</send_to_coordinator>\r\n"
        "    <subject>Отчёт</subject>\r\n"
        "    <vm_descr>#MODEL#: #VM_STATE#</vm_descr>\r\n"
        "    <workday_timetable>09:00\r\n18:00\r\n</workday_timetable>\r\n"
        "    <holiday_timetable>09:05\r\n</holiday_timetable>\r\n"
        "  </mail_report>\r\n"
        "  <sms_report>\r\n"
        "    <send_to_operator>True</send_to_operator>\r\n"
        "    <send_to_coordinator>False</send_to_coordinator>\r\n"
        "    <sms_count_limit>2</sms_count_limit>\r\n"
        "    <vm_descr></vm_descr>\r\n"
        "    <workday_timetable>12:00\r\n</workday_timetable>\r\n"
        "    <holiday_timetable></holiday_timetable>\r\n"
        "  </sms_report>\r\n"
        "  <criteria>\r\n"
        "    <disconnection_delay>120</disconnection_delay>\r\n"
        "    <no_change_is_error>True</no_change_is_error>\r\n"
        "  </criteria>\r\n"
        "  <audit_delivery>\r\n"
        "    <send_sms>True</send_sms>\r\n"
        "    <max_delay>10</max_delay>\r\n"
        "    <message>#FILE_NO#</message>\r\n"
        "  </audit_delivery>\r\n"
        "</root>\r\n");
    // The stored text, its Cyrillic read back from the value encoding.
    EXPECT_EQ(TValueXml::write(TValueXml::read(stored(1004))), TValueXml::write(TValueXml::read(golden)));
    EXPECT_EQ(TValueXml::read(stored(1004)).child(QStringLiteral("unknown")), nullptr);

    // And what was saved reads back as the same ticks and texts.
    auto again = open<TfmNotificationSettings>();
    EXPECT_TRUE(again->edNMCoordinator->isChecked());
    EXPECT_FALSE(again->edNMOperator->isChecked());
    EXPECT_EQ(again->edNMHoliday2->displayText(), QStringLiteral(" 1:3 - 4:  "));
    EXPECT_EQ(again->grMHoliday->times(), QStringList{QStringLiteral("09:05")});
    EXPECT_EQ(again->edNSLimit->currentText(), QStringLiteral("20"));
}

TEST_F(ServerSettingsEndToEnd, ATimetableRefusesAWrongTimeAndLosesNoTypedOneOnClose)
{
    store(1004, QStringLiteral("<root><sms_report><holiday_timetable>10:00\r\n</holiday_timetable>"
                               "<sms_count_limit>1</sms_count_limit></sms_report>"
                               "<sms_notification><limit>5</limit></sms_notification>"
                               "<criteria><disconnection_delay>30</disconnection_delay></criteria></root>"));
    auto d = open<TfmNotificationSettings>();
    d->pageControl->setCurrentIndex(3);
    EXPECT_FALSE(d->grSHoliday->postTime(0, QStringLiteral("24:00")));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Неверное время."));
    EXPECT_EQ(d->grSHoliday->times(), QStringList{QStringLiteral("10:00")});
    // A time typed into an SMS report timetable and left in its editor is
    // posted by the close, then saved by Yes.
    d->grSHoliday->appendRow();
    auto* editor = qobject_cast<QLineEdit*>(d->grSHoliday->indexWidget(d->grSHoliday->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("0730"));
    prompt.clear();
    prompt.answer(idYes);
    d->btCancel()->click();
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(TValueXml::read(stored(1004)).child(QStringLiteral("sms_report"))->childText(
                  QStringLiteral("holiday_timetable")),
              QStringLiteral("07:30\r\n10:00\r\n"));
}

TEST_F(ServerSettingsEndToEnd, DeletingTheLastTimetableRowStoresAnEmptyText)
{
    store(1004, QStringLiteral("<root><mail_report><workday_timetable>08:00\r\n</workday_timetable></mail_report>"
                               "<sms_report><sms_count_limit>1</sms_count_limit></sms_report>"
                               "<sms_notification><limit>5</limit></sms_notification>"
                               "<criteria><disconnection_delay>30</disconnection_delay></criteria></root>"));
    auto d = open<TfmNotificationSettings>();
    d->grMWork->deleteRow();
    EXPECT_TRUE(d->modified());
    d->grMWork->deleteRow();
    d->btOk()->click();
    ASSERT_FALSE(d->isVisible());
    EXPECT_EQ(TValueXml::read(stored(1004)).child(QStringLiteral("mail_report"))->childText(
                  QStringLiteral("workday_timetable")),
              QString());
}

TEST_F(ServerSettingsEndToEnd, TagMenusListTheirOwnTagsThenTheCommonOnesAndReplaceTheSelection)
{
    store(1004, QString());
    auto d = open<TfmNotificationSettings>();
    const auto tags = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->data().toString());
        return out.join(u' ');
    };
    EXPECT_EQ(tags(d->mnNotification), QStringLiteral("#EVENT_TYPE# #VM_STATE# #EVENT_TIME# #EVENT_DATE_TIME# | "
                                                      "#SUBDIVISION# #POINT# #MODEL# #SERIAL_NUMBER# #LOCATION#"));
    EXPECT_EQ(tags(d->mnReport), QStringLiteral("#VM_STATE# #VM_STATE_TIME# #VM_STATE_DATE_TIME# | "
                                                "#SUBDIVISION# #POINT# #MODEL# #SERIAL_NUMBER# #LOCATION#"));
    EXPECT_EQ(tags(d->mnAudit), QStringLiteral("#AUDIT_TYPE# #FILE_NO# #AUDIT_TM# | "
                                               "#SUBDIVISION# #POINT# #MODEL# #SERIAL_NUMBER# #LOCATION#"));

    d->edNMSubject->setText(QStringLiteral("Точка: XXX!"));
    d->edNMSubject->setSelection(7, 3);
    d->openTagMenu(d->btNMSubject, false);
    d->mnNotification->actions().at(6)->trigger(); // #POINT#
    EXPECT_EQ(d->edNMSubject->text(), QStringLiteral("Точка: #POINT#!"));
    EXPECT_EQ(d->edNMSubject->cursorPosition(), 14);

    d->edRSText->setPlainText(QStringLiteral("ab"));
    QTextCursor c = d->edRSText->textCursor();
    c.setPosition(1);
    d->edRSText->setTextCursor(c);
    d->openTagMenu(d->btRSText, false);
    d->insertTag(QStringLiteral("#VM_STATE#"));
    EXPECT_EQ(d->edRSText->toPlainText(), QStringLiteral("a#VM_STATE#b"));
    EXPECT_EQ(d->edRSText->textCursor().position(), 11);
    EXPECT_TRUE(d->modified());
}

// ---- The main menu

TEST_F(ServerSettingsEndToEnd, TheSixSettingsCommandsAreLiveOnceTheSubsystemIsInstalled)
{
    const char* items[] = {"mnTerminalSettings", "mnMailServer",     "mnEditingProhibitionDate",
                           "mnNotificationSettings", "mnServerModem", "mnRestore"};
    InstallTasksSubsystem();
    auto main = std::make_unique<TfmMain>(context);
    for (const char* name : items) {
        QAction* item = main->mainMenu()->item(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    for (const char* dialog : {"TfmTerminalSettings", "TfmMailServer", "TfmEditingProhibitionDate",
                               "TfmNotificationSettings", "TfmServerModem", "TfmRestoreDialog"})
        EXPECT_NE(menuDialog(QLatin1String(dialog)), nullptr) << dialog;
    EXPECT_TRUE(main->close());
    main.reset();
    UninstallTasksSubsystem();
    for (const char* dialog : {"TfmTerminalSettings", "TfmRestoreDialog"})
        EXPECT_EQ(menuDialog(QLatin1String(dialog)), nullptr) << dialog;
}
