// Windows to look at over the demo database, for a person at a display: not
// a check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:55 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_AnalysisLook.*'
//
// Each case saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-<case>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/fmSummaryDialog.h"
#include "analysis/fmUserField.h"
#include "core/text/ValueXml.h"
#include "framework/base/PivotService.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmTable.h"
#include "trade/tests/TradeSuite.h"
#include "testsupport/ScreenLook.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <gtest/gtest.h>


using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_AnalysisLook : public TradeSuite {
public:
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
        TfmUserField::execDialog() = [](TfmUserField& d) { return d.exec(); };
        TfmSummaryDialog::execDialog() = [](TfmSummaryDialog& d) { return d.exec(); };
        UninstallAnalysisSubsystem();
        TradeSuite::TearDown();
    }
};

} // namespace

// The sales list's editor with two fields in the band "Итого", then the list
// with the margin the server computed.
TEST_F(DISABLED_AnalysisLook, UserFieldEditorWithBands)
{
    TfmMain main(context);
    main.move(0, 0);
    main.resize(1280, 800);
    main.show();
    TfmTable* list = openLoadedList("fiDocVMServiceSale");
    ASSERT_TRUE(list);
    auto* period = list->findChild<TDateInterval*>();
    period->SetAutoSetting(TDateAutoSetting::dasNone);
    period->SetDates(demoDay(-3650), demoDay(1));
    period->DateIntervalChanged(period);
    SettleEvents(1500);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
    TfmUserField::execDialog() = [](TfmUserField& d) {
        d.btAddClick();
        d.edBand->setEditText(QStringLiteral("Итого"));
        d.edColumn->setText(QStringLiteral("Маржа"));
        d.edColumnExit();
        d.edSQL->setPlainText(QStringLiteral("{Итого.Сумма} - {Итого.Себестоимость}"));
        d.btAddClick();
        d.edColumn->setText(QStringLiteral("Доля себестоимости"));
        d.edColumnExit();
        d.edSQL->setPlainText(QStringLiteral("case when {Итого.Сумма} <> 0\r\n  then {Итого.Себестоимость} / {Итого.Сумма}\r\nend"));
        d.move(200, 150);
        d.show();
        ShootScreen("user-field-editor");
        d.btOkClick();
        return d.result();
    };
    list->userFieldClick();
    SettleEvents(1500);
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        sub->showMaximized();
    SettleEvents();
    // The new column stands last: scroll to it.
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal)
            bar->setValue(bar->maximum());
    ShootScreen("user-field-list");
    EXPECT_TRUE(main.close());
}

// The pivot definition dialog on the sales list with fields in all three
// roots and some aggregates ticked.
TEST_F(DISABLED_AnalysisLook, SummaryDialogWithAllRoots)
{
    TfmMain main(context);
    TfmSummaryDialog::setConnection(&admin);
    TPivotSource source;
    source.sourceInterface = QStringLiteral("fiDocVMServiceSale");
    source.userFields = TXmlElement(QStringLiteral("root"));
    source.filter = TXmlElement(QStringLiteral("root"));
    source.firstFilterField = QStringLiteral("docDt");
    source.focusedField = QStringLiteral("point");
    TXmlElement definition = MakePivotDefinition(source);
    definition.addChild(QStringLiteral("xGrouping"), QStringLiteral("vmModel"));
    definition.child(QStringLiteral("yGrouping"))->addChild(QStringLiteral("fld"), QStringLiteral("nomenclature"));
    definition.addChild(QStringLiteral("additionalGrouping")).addChild(QStringLiteral("fld"), QStringLiteral("cell"));
    TfmSummaryDialog d;
    d.loadDefinition(TValueXml::write(definition));
    d.setFlag(QStringLiteral("sale_total_amount"), TfmSummaryDialog::gcSum, true);
    d.setFlag(QStringLiteral("total_quantity"), TfmSummaryDialog::gcSum, true);
    d.setFlag(QStringLiteral("docDt"), TfmSummaryDialog::gcMax, true);
    d.focusTreeField(QStringLiteral("nomenclature"));
    d.move(100, 60);
    d.resize(1000, 680);
    d.show();
    ShootScreen("summary-dialog");
    d.reject();
}
