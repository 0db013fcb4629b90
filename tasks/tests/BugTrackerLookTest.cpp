// The support request windows over the demo support desk, for a person at a
// display: not a check, and ctest leaves the suite out. Run it by hand on a
// display:
//
//   DISPLAY=:77 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_BugTrackerLook.*'
//
// The screen goes to $ZX_LOOK_DIR (the temporary folder without it) as
// look-<case>.png.
#include "core/connection/JClient.h"
#include "tasks/provider/fmBTNewUser.h"
#include "tasks/provider/fmBugTracker.h"
#include "tasks/provider/fmBugTrackerCard.h"
#include "tasks/provider/fmBugTrackerCardNew.h"
#include "tasks/provider/fmBugTrackerImageDialog.h"
#include "tasks/provider/frBugTrackerAttachments.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ScreenLook.h"
#include "testsupport/ServerFixture.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Each test gets its own server process and a client prepared for its port, builds one window on
// the stack, shows it and passes a picture name to ShootScreen. The test bodies assert nothing
// about how the window looks. Members are destroyed in reverse order, so the client goes before
// the server process it talks to.
class DISABLED_BugTrackerLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no window is built when
        // the server did not start. The port is read after this, for the client.
        ASSERT_TRUE(desk.start({QStringLiteral("--support"), QStringLiteral("--faults")}, true))
            << desk.error().toStdString();
        PrepareClient(client, desk.portText(), QStringLiteral("zx-support"), QStringLiteral("zx-support"));
    }
    ServerProcess desk;
    TJClient client;
    TBugTrackerInfo info{QStringLiteral("14800"), QStringLiteral("14801"), QStringLiteral("ZX-DEMO")};
};

TEST_F(DISABLED_BugTrackerLook, TheRequestList)
{
    TfmBugTracker list(nullptr, client, info);
    list.Identify = nullptr;
    list.resize(760, 520);
    list.move(40, 40);
    list.show();
    list.load();
    ShootScreen(QStringLiteral("bt-list"));
}

TEST_F(DISABLED_BugTrackerLook, ANewRequestWithFiles)
{
    // Replaces the step that would run the name dialog modally, so that pastePicture below goes on
    // without a person. The dialog is accepted at once with whatever name it proposes.
    TfmBugTrackerImageDialog::execDialog() = [](TfmBugTrackerImageDialog& d) {
        d.accept();
        return d.result();
    };
    QTemporaryDir dir;
    QFile log(dir.filePath(QStringLiteral("zx-журнал.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(QByteArray(18345, 'x'));
    // Closing flushes the buffered bytes, so the file has its full 18345 bytes on disk before it
    // is attached by name.
    log.close();
    TfmBugTrackerCardNew card(nullptr, client, info);
    card.edName()->setText(QStringLiteral("Не печатается накладная 1-Т"));
    card.cbType()->setCurrentIndex(2);
    card.edMessage()->setPlainText(QStringLiteral("При печати выдачи ВО-000001 выходит пустой лист.\n"
                                                  "Журнал и снимок экрана приложены."));
    card.attachments()->attachFiles({log.fileName()});
    QImage shot(320, 200, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before use.
    shot.fill(QColor(235, 240, 250));
    QMimeData clip;
    clip.setImageData(shot);
    card.attachments()->pastePicture(&clip);
    card.move(40, 40);
    card.show();
    ShootScreen(QStringLiteral("bt-new"));
    card.edName()->clear();
    card.edMessage()->clear();
    // The hook outlives this test, so it is set back to a real modal run.
    TfmBugTrackerImageDialog::execDialog() = [](TfmBugTrackerImageDialog& d) { return d.exec(); };
}

TEST_F(DISABLED_BugTrackerLook, AnAnsweredRequestsCard)
{
    TfmBugTrackerCard card(nullptr, client, info, 14801);
    card.move(40, 40);
    card.show();
    ShootScreen(QStringLiteral("bt-card"));
}

} // namespace
