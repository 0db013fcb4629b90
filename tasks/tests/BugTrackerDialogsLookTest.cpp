// The support desk's small dialogs, for a person at a display: not a check,
// and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:77 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_BugTrackerDialogsLook.*'
//
// The screen goes to $ZX_LOOK_DIR (the temporary folder without it) as
// look-<case>.png.
#include "core/connection/JClient.h"
#include "tasks/provider/fmBTNewUser.h"
#include "tasks/provider/fmBugTrackerImageDialog.h"
#include "testsupport/ScreenLook.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

TEST(DISABLED_BugTrackerDialogsLook, TheRegistration)
{
    TJClient support;
    TBugTrackerInfo info{QStringLiteral("14800"), QStringLiteral("0"), QStringLiteral("ZX-DEMO")};
    TfmBTNewUser dialog(support, info, QStringLiteral("ivanov"));
    dialog.edName()->setText(QStringLiteral("Иванов Иван"));
    dialog.edPhone()->setText(QStringLiteral("+7 916 111-22-33"));
    dialog.move(100, 100);
    dialog.show();
    ShootScreen(QStringLiteral("bt-registration"));
}

TEST(DISABLED_BugTrackerDialogsLook, ThePastedPicture)
{
    QImage shot(520, 300, QImage::Format_RGB32);
    shot.fill(QColor(235, 240, 250));
    QPainter p(&shot);
    p.fillRect(0, 0, 520, 28, QColor(91, 123, 178));
    p.setPen(Qt::white);
    p.drawText(10, 19, QStringLiteral("Выдачи операторам"));
    p.setPen(Qt::darkRed);
    p.drawText(40, 150, QStringLiteral("Нет данных для печати"));
    p.end();
    TfmBugTrackerImageDialog dialog(shot, QStringLiteral("Изображение 3"));
    dialog.move(100, 100);
    dialog.show();
    ShootScreen(QStringLiteral("bt-picture"));
}

} // namespace
