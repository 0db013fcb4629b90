// The fleet's directories take a record made from scratch: machines, SIM
// cards and their profiles, payment-module templates and the
// sensor settings, each card opened as new, only what the user must give
// filled, saved, and the row found on zx-server; a settings profile given
// only its name saves the same way.

#include "core/data/Field.h"
#include "fleet/settings/fmVMSettingsCard.h"
#include "fleet/tests/FleetSuite.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/tests/NewRecordFill.h"
#include "testsupport/SuiteLabels.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(FleetNewRecordsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Terminals are not among them: a terminal's record is the server's, made
// when the device first connects.
const TNewRecordCase kFleetCases[] = {
    {"fiVMCard",
     "tbVM",
     {{"vmModel", "select first 1 id, name from tbVMModel order by id"}, {"serialNumber", "SN-С-НУЛЯ"}}},
    {"fiSIMCardCard", "tbSimCard", {{"phone", "+79990000999"}}},
    {"fiSimProfileCard", "tbSimProfile", {{"name", "Профиль с нуля"}}},
    {"fiPMParamsCard", "tbPMParams", {{"name", "Шаблон с нуля"}}},
    {"fiAccelerometerStgCard", "tbAccelerometerStg", {{"name", "Акселерометр с нуля"}}},
    {"fiThermodeSettingsCard", "tbThermodeSettings", {{"name", "Термоконтроль с нуля"}}},
};

// Writes records.
class FleetNewRecordsEndToEnd : public FleetSuite {
public:
    static void SetUpTestSuite() { startServer(); }
};

TEST_F(FleetNewRecordsEndToEnd, EveryDirectoryCardSavesARecordMadeFromScratch)
{
    TfmMain main(context);
    main.show();
    for (const TNewRecordCase& c : kFleetCases) {
        SCOPED_TRACE(c.card);
        TfmCard* card = openCard(c.card, QString());
        ASSERT_TRUE(card);
        ExpectNewRecordSaved(*card, admin, c);
        card->close();
    }
    // The machine card shows no name to type: the server names the machine.
    EXPECT_EQ(value(QStringLiteral("select name from tbVM where serialNumber = 'SN-С-НУЛЯ'")),
              value(QStringLiteral("select first 1 name from tbVMModel order by id")) + QStringLiteral(" SN-С-НУЛЯ"));
}

TEST_F(FleetNewRecordsEndToEnd, ASettingsProfileGivenOnlyItsNameIsSaved)
{
    TfmMain main(context);
    main.show();
    fi("fiVMSettingsCard")->open({}, QStringLiteral("-1"), false);
    QPointer<TfmVMSettingsCard> card = lastForm<TfmVMSettingsCard>(fi("fiVMSettingsCard"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card || card->table.active(); }, 20000));
    ASSERT_TRUE(card);
    // Typed: the form hears of the text as the user edits it.
    card->edName->setText(QStringLiteral("Профиль настроек с нуля"));
    emit card->edName->textEdited(card->edName->text());
    EXPECT_EQ(errorOf([&] { card->apply(true); }), QString());
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbVMSettings where name = 'Профиль настроек с нуля'")),
              QStringLiteral("1"));
    card->close();
}

} // namespace
