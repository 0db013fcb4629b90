// The screen notifications' popup and settings dialog, for a person at a
// display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:83 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ScreenNotificationLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "mainwindow/NotificationServices.h"
#include "tasks/notifications/fmNotification.h"
#include "tasks/notifications/fmScreenNotificationSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;

namespace {

void ShootNotice(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

class LookHost : public TNotificationPopupHost {
public:
    void itemClicked() override {}
    void showSettings() override {}
    void setPopupOpen(bool) override {}
};

} // namespace

TEST(DISABLED_ScreenNotificationLook, AOneLineAndAWrappedPopup)
{
    LookHost host;
    struct Case {
        const char* name;
        TNotificationKind kind;
        const char* text;
    };
    for (const Case& c :
         {Case{"notice-short", TNotificationKind::NewTerminal, "К системе подключен новый терминал"},
          Case{"notice-long", TNotificationKind::PointAudit,
               "Не все файлы аудита для торговой точки \"Бизнес-центр «Северная башня», 2-й этаж\" доставлены за 15 "
               "минут (доставлено: 3 из 7)."}}) {
        TNotificationItem item;
        item.kind = c.kind;
        item.shownText = QString::fromUtf8(c.text);
        QPointer<TfmNotification> popup = TfmNotification::showPopup(item, host);
        ShootNotice(c.name);
        if (popup)
            popup->close();
    }
}

TEST(DISABLED_ScreenNotificationLook, TheSettingsDialog)
{
    TfmScreenNotificationSettings dialog;
    dialog.show();
    ShootNotice("notice-settings");
}
