// The figures of a data call: the idle delay the dialog gives, the times
// and what one answer of the server makes the progress window show.

#include "core/text/Error.h"
#include "fleet/link/CsdCall.h"
#include "fleet/link/fmCSDProgress.h"
#include "fleet/link/fmCsdDialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>

#include <gtest/gtest.h>

using namespace zx;

// The result is minutes times 60, rounded to a whole second, with a clear box or a minute count of
// zero or less giving 0. The 10.5 s case tells rounding to even from rounding halves up, which
// would give 11; 1.5 s gives 2 under both rules.
TEST(CsdCallDelay, MinutesBecomeWholeSecondsHalvesToEvenAndNothingUnchecked)
{
    struct Case {
        bool hold;
        double minutes;
        int seconds;
    } const cases[] = {
        {false, 5, 0},     {false, 0.1, 0}, {true, 0.1, 6},   {true, 5, 300},
        {true, 0.125, 8},  // 7.5 s: up to the even 8
        {true, 0.175, 10}, // 10.5 s: down to the even 10
        {true, 0.025, 2},  // 1.5 s
        {true, 0, 0},      {true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hold << " " << c.minutes);
        EXPECT_EQ(csdDelaySeconds(c.hold, c.minutes), c.seconds);
    }
}

// Milliseconds are cut off, not rounded, so 59,999 ms is still 00:59, and a negative time shows as
// zero. Hours are not padded and have no upper wrap at ten: 36,061 s is 10 hours and 61 s, hence
// 10:01:01.
TEST(CsdCallTime, MinutesAndSecondsAndHoursInFrontFromAnHourOn)
{
    struct Case {
        qint64 ms;
        const char* text;
    } const cases[] = {
        {0, "00:00"},           {999, "00:00"},          {59'999, "00:59"},         {60'000, "01:00"},
        {3'599'000, "59:59"},   {3'600'000, "1:00:00"},  {3'900'000, "1:05:00"},    // not "05:00"
        {36'061'000, "10:01:01"}, {-5'000, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csdTimeText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(CsdConnectionView, OneAnswerGivesStatusLabelsAndTheEnd)
{
    struct Case {
        const char* name;
        TCsdConnectionInfo info;
        // The caller's memory of the call goes in here and comes back as establishedAfter. It is
        // what tells the first answer with an empty status, which announces the connection, from
        // later ones, which report waiting for a request.
        bool established;
        bool ended;
        const char* status;
        bool establishedAfter;
        // An empty string is expected where there is nothing to show: zero times and counts give
        // no text, not "00:00" or "0".
        const char* idle;
        const char* duration;
        const char* audits;
        const char* logs;
    };
    const auto info = [](qint64 duration, qint64 idle, const char* status, const char* endText, double endTime,
                         int audits, int logs) {
        TCsdConnectionInfo i;
        i.duration = duration;
        i.idleTime = idle;
        i.statusText = QString::fromUtf8(status);
        i.endText = QString::fromUtf8(endText);
        i.endTime = endTime;
        i.auditFileCount = audits;
        i.logRecordCount = logs;
        return i;
    };
    // A nonzero endTime decides first: the server's status is then ignored, and so is the idle
    // time, as the 4000 ms in the case without an end text shows. Otherwise a status from the
    // server is shown as it came and does not mark the call established. In the last case 3,700 s
    // is one hour and 100 s, hence 1:01:40.
    const Case cases[] = {
        {"the server's status wins", info(0, 0, "Вызов…", "", 0, 0, 0), false, false, "Вызов…", false, "", "", "",
         ""},
        {"first empty status", info(2000, 0, "", "", 0, 1, 3), false, false, "Соединение установлено", true, "",
         "00:02", "1", "3"},
        {"later empty status", info(5000, 3000, "", "", 0, 1, 5), true, false, "Ожидание запроса...", true, "00:03",
         "00:05", "1", "5"},
        {"nothing counted keeps the labels", info(0, 0, "", "", 0, 0, 0), true, false, "Ожидание запроса...", true,
         "", "", "", ""},
        {"an end with its text", info(9000, 0, "", "разъединено оператором", 46000.5, 2, 7), true, true,
         "Соединение завершено. разъединено оператором", true, "", "00:09", "2", "7"},
        {"an end without text", info(0, 4000, "ignored", "", 46000.5, 0, 0), false, true, "Соединение завершено",
         false, "", "", "", ""},
        {"an hour of idling", info(3'700'000, 3'600'000, "", "", 0, 0, 0), true, false, "Ожидание запроса...", true,
         "1:00:00", "1:01:40", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCsdConnectionView v = csdConnectionView(c.info, c.established);
        EXPECT_EQ(v.ended, c.ended);
        EXPECT_EQ(v.status, QString::fromUtf8(c.status));
        EXPECT_EQ(v.established, c.establishedAfter);
        EXPECT_EQ(v.idleTime, QString::fromUtf8(c.idle));
        EXPECT_EQ(v.duration, QString::fromUtf8(c.duration));
        EXPECT_EQ(v.auditFiles, QString::fromUtf8(c.audits));
        EXPECT_EQ(v.logRecords, QString::fromUtf8(c.logs));
    }
}

// No stored settings: the edit shows its maximum, greyed with the box clear.
TEST(CsdDialog, StartsUncheckedAtTheMaximumAndTheBoxEnablesTheEdit)
{
    TfmCsdDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("CSD-соединение"));
    EXPECT_FALSE(d.chbDelayBeforeDisconnect->isChecked());
    EXPECT_FALSE(d.edDelay->isEnabled());
    EXPECT_DOUBLE_EQ(d.edDelay->value(), 5);
    EXPECT_DOUBLE_EQ(d.edDelay->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(d.edDelay->singleStep(), 0.5);
    // The edit already holds 5 minutes, but the clear box overrides it.
    EXPECT_EQ(csdDelaySeconds(d), 0);
    d.chbDelayBeforeDisconnect->setChecked(true);
    EXPECT_TRUE(d.edDelay->isEnabled());
    // This is the edit's minimum, so 6 seconds is the shortest delay a checked box can give.
    d.edDelay->setValue(0.1);
    EXPECT_EQ(csdDelaySeconds(d), 6);
    d.chbDelayBeforeDisconnect->setChecked(false);
    EXPECT_FALSE(d.edDelay->isEnabled());
    EXPECT_EQ(csdDelaySeconds(d), 0);
}

TEST(CsdCallPhone, NoPhoneIsRefusedBeforeAnythingIsAsked)
{
    // Blank text counts as no number. The refusal has to come before the call dialog opens, since
    // nothing here would answer it. If nothing is thrown, message stays empty and the comparison
    // fails.
    for (const char* phone : {"", "   ", "\t"}) {
        QString message;
        try {
            csdCall(QString::fromUtf8(phone), nullptr);
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QStringLiteral("Номер SIM-карты терминала неизвестен.")) << phone;
    }
}
