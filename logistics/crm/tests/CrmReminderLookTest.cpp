// The reminder popups to look at, for a person at a display: not a check,
// and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:51 QT_QPA_PLATFORM=xcb build-test/logistics/crm/zxcrm_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_CrmReminderLook.*'
//
// It saves the screen to $ZX_LOOK_DIR (the temporary folder without it) as
// look-crm-reminders.png: three stacked popups, one with a name cut by
// "...", and as look-crm-reminders-menu.png with the menu of "Отложить" open.

#include "logistics/crm/fmCrmNotification.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTime>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;

TEST(DISABLED_CrmReminderLook, ThreeStackedPopupsAndThePostponeMenu)
{
    const QDate today = QDate::currentDate();
    const struct {
        qint64 id;
        const char* name;
        const char* client;
        QDateTime start;
    } rows[] = {
        {1, "Позвонить по аренде места", "ООО \"Ромашка\"", QDateTime(today, QTime(16, 0))},
        {2, "Встреча о поставках на зиму", "ТД Север", QDateTime(today.addDays(1), QTime(10, 30))},
        {3, "Согласовать с бухгалтерией клиента график сверки взаиморасчётов за второе полугодие и порядок "
            "подписания актов", "ИП Соколов", QDateTime(today, QTime(17, 45))},
    };
    for (const auto& r : rows) {
        TCrmReminderDetail d;
        d.id = r.id;
        d.name = QString::fromUtf8(r.name);
        d.client = QString::fromUtf8(r.client);
        d.plannedStart = r.start;
        TCrmPopups::instance().showPopup(d);
    }
    QTest::qWait(500);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const auto shoot = [&](const char* name) {
        const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
        std::printf("look: %s\n", qPrintable(path));
    };
    shoot("crm-reminders");
    TfmCrmNotification* top = TCrmPopups::instance().popups().last();
    top->pmPostpone->popup(top->btPostpone->mapToGlobal(QPoint(0, top->btPostpone->height())));
    QTest::qWait(300);
    shoot("crm-reminders-menu");
    top->pmPostpone->hide();
    TCrmPopups::instance().closeAll();
}
