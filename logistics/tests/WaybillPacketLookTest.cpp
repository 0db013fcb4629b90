// The waybill's print packet over the demo database, for a person at a
// display: not a check, and ctest leaves the suite out. Run it by hand on a
// display:
//
//   DISPLAY=:71 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_WaybillPacketLook.*'
//
// It saves to $ZX_LOOK_DIR (the temporary folder without it) the print
// dialog, the progress window at work and the preview of the packet as
// look-waybill-*.png, and the first page of each kind of form in the packet
// as look-waybill-page-N.png.

#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "logistics/tests/LogisticsSuite.h"
#include "logistics/tests/ServiceShedulePlanKit.h"
#include "logistics/waybills/WaybillPacket.h"
#include "logistics/waybills/fmWaybillPrintDialog.h"
#include "mainwindow/fmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

QString LookPath(const QString& name)
{
    return qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath()) + QStringLiteral("/look-") + name
        + QStringLiteral(".png");
}

void ShootWaybill(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString path = LookPath(QStringLiteral("waybill-") + QLatin1String(name));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

} // namespace

class DISABLED_WaybillPacketLook : public LogisticsSuite {};

// ПЛ-000015 printed with every kind: the dialog, the window half-way and the
// packet in the preview.
TEST_F(DISABLED_WaybillPacketLook, DialogProgressAndPreview)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1200, 800);
    main.show();
    TfmCard* c = openCard("fiDocWaybillCard", QStringLiteral("1"));
    ASSERT_TRUE(c);
    WhenVisible<TfmWaybillPrintDialog>([](TfmWaybillPrintDialog& d) {
        d.chbTTN->setChecked(true);
        ShootWaybill("print-dialog");
        d.btOk->click();
    });
    TfmWaybillPacketProgress::OnItem() = [](TfmWaybillPacketProgress&, int item) {
        if (item == 6)
            ShootWaybill("progress");
    };
    std::shared_ptr<TPreparedReport> packet;
    PreparedReportPreview() = [&packet](const TPreparedReport& r, const QString& title, QWidget* parent) {
        packet = std::make_shared<TPreparedReport>(r);
        WhenVisible<QPrintPreviewDialog>([](QPrintPreviewDialog& d) {
            d.resize(1100, 780);
            d.move(20, 10);
            ShootWaybill("preview");
            d.reject();
        });
        ShowPreparedReportPreview(r, title, parent);
    };
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    c->mnPrintReport->trigger();
    if (reports.menu())
        reports.menu()->hide();
    reports.printReportClick(0);
    TfmWaybillPacketProgress::OnItem() = nullptr;
    PreparedReportPreview() = [](const TPreparedReport& r, const QString& title, QWidget* parent) {
        ShowPreparedReportPreview(r, title, parent);
    };
    ASSERT_TRUE(packet);
    // The first page of each form in turn: the waybill, an issue, its note,
    // the request, a machine form.
    QString last;
    for (size_t i = 0; i < packet->pages.size(); ++i) {
        const TPreparedPage& page = packet->pages[i];
        const QString kind = page.items.empty() ? QString() : page.items.front().text.section(u' ', 0, 1);
        if (kind == last)
            continue;
        last = kind;
        const QString path = LookPath(QStringLiteral("waybill-page-%1").arg(i));
        EXPECT_TRUE(RenderReportPage(page, 100).save(path));
        std::printf("look: %s\n", qPrintable(path));
    }
    // The third form, printed from the same menu the usual way.
    reports.ShowPreview = [](TReport& r) {
        const TPreparedReport form3 = r.prepare();
        const QString path = LookPath(QStringLiteral("waybill-form3"));
        EXPECT_TRUE(RenderReportPage(form3.pages.front(), 100).save(path));
        std::printf("look: %s\n", qPrintable(path));
    };
    c->mnPrintReport->trigger();
    if (reports.menu())
        reports.menu()->hide();
    reports.printReportClick(-1);
    reports.ShowPreview = nullptr;
    main.close();
}
