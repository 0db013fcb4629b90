// The drink dialog of a Talento machine on its own, offscreen: what it hands
// back for what the user does.

#include "audit/fmTalentoReceipt.h"
#include "audit/formats/TalentoDrink.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zx;
using F = TTalentoDrinkField;

namespace {

QByteArray talentoReceiptRecord(int type)
{
    QByteArray r(43, '\0');
    for (int n = 0; n < 43; ++n)
        r[n] = char(n);
    r[6] = char(type);
    r[7] = 0, r[8] = 85;  // milk 85
    r[28] = 0, r[29] = 60; // steam 60
    r[14] = r[32] = 38;
    r[35] = r[37] = 32;
    r[39] = r[41] = 60;
    r[12] = 3;
    r[15] = 0;
    r[19] = 10;
    r[20] = 1;
    return r;
}

class TalentoReceipt : public ::testing::Test {
protected:
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
};

} // namespace

TEST_F(TalentoReceipt, ManualSteamThenAutoSteamGoToTheSameBytes)
{
    TfmTalentoReceipt d;
    d.setRecord(talentoReceiptRecord(8));
    EXPECT_TRUE(d.fieldShown(F::ManualSteam));
    EXPECT_FALSE(d.fieldShown(F::AutoSteamTemperature));
    EXPECT_EQ(d.fieldText(F::ManualSteam), QStringLiteral("60"));
    d.setFieldText(F::ManualSteam, QStringLiteral("125"));
    EXPECT_EQ(d.rebuild().mid(28, 2), QByteArray("\x00\x7D", 2));

    d.cbType->setCurrentIndex(d.cbType->findData(9));
    EXPECT_TRUE(d.fieldShown(F::AutoSteamTemperature));
    EXPECT_FALSE(d.fieldShown(F::ManualSteam));
    d.setFieldText(F::AutoSteamTemperature, QStringLiteral("70"));
    d.okClick();
    EXPECT_TRUE(d.accepted);
    EXPECT_EQ(d.record.mid(28, 2), QByteArray("\x00\x46", 2));
    EXPECT_EQ(d.record[6], 9);
}

TEST_F(TalentoReceipt, StepFieldsSnapWhenTheRowIsLeft)
{
    TfmTalentoReceipt d;
    d.setRecord(talentoReceiptRecord(2));
    d.trFields->setCurrentItem(d.row(F::MilkTime));
    d.setFieldText(F::MilkTime, QStringLiteral("12"));
    d.setFieldText(F::MilkNoFoamTime, QStringLiteral("13"));
    d.trFields->setCurrentItem(d.row(F::CoffeeVolume));
    EXPECT_EQ(d.fieldText(F::MilkTime), QStringLiteral("10"));
    EXPECT_EQ(d.fieldText(F::MilkNoFoamTime), QStringLiteral("15"));
    EXPECT_EQ(d.edHint->toPlainText(), QStringLiteral("Диапазон: от 0 до 511"));
    d.trFields->setCurrentItem(d.row(F::MilkTime));
    EXPECT_EQ(d.edHint->toPlainText(), QStringLiteral("Диапазон: от 0 до 990; шаг: 5"));
}

TEST_F(TalentoReceipt, GrinderAndAirBytesAreMirroredAndADisabledDrinkKeepsItsValues)
{
    TfmTalentoReceipt d;
    d.setRecord(talentoReceiptRecord(1));
    d.setFieldText(F::RightGrinderTime, QStringLiteral("41"));
    d.setFieldText(F::LeftGrinderTime, QStringLiteral("42"));
    d.cbType->setCurrentIndex(d.cbType->findData(0));
    EXPECT_FALSE(d.fieldShown(F::RightGrinderTime));
    const QByteArray r = d.rebuild();
    EXPECT_EQ(r[30], 0);
    EXPECT_EQ(r[14], 41);
    EXPECT_EQ(r[32], 41);
    EXPECT_EQ(r[35], 42);
    EXPECT_EQ(r[37], 42);
    EXPECT_EQ(r[41], r[39]);
    for (int n : {0, 1, 2, 3, 4, 5, 11, 13, 18, 23, 24, 27, 31, 34, 36, 38, 40})
        EXPECT_EQ(r[n], char(n)) << n;
    // Too much for its byte: the editor's range holds it.
    d.cbType->setCurrentIndex(d.cbType->findData(1));
    d.setFieldText(F::ExtraWater, QStringLiteral("400"));
    EXPECT_EQ(quint8(d.rebuild()[22]), 255);
    d.setFieldText(F::CoffeeVolume, QStringLiteral("abc"));
    EXPECT_THROW(d.rebuild(), ConvertError);
}

TEST_F(TalentoReceipt, CancelAsksOnlyAfterAChange)
{
    const QByteArray record = talentoReceiptRecord(5);
    {
        TfmTalentoReceipt d;
        d.setRecord(record);
        d.reject();
        EXPECT_TRUE(prompt.questions().isEmpty());
        EXPECT_FALSE(d.accepted);
    }
    TfmTalentoReceipt d;
    d.setRecord(record);
    d.show();
    d.setFieldText(F::Pause, QStringLiteral("7"));
    prompt.answer(idCancel);
    d.reject();
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Сохранить изменения?"));
    EXPECT_TRUE(d.isVisible());
    prompt.answer(idNo);
    d.reject();
    EXPECT_FALSE(d.accepted);
    EXPECT_EQ(d.record, record);
    EXPECT_FALSE(d.isVisible());

    TfmTalentoReceipt yes;
    yes.setRecord(record);
    yes.setFieldText(F::Pause, QStringLiteral("7"));
    prompt.answer(idYes);
    yes.reject();
    EXPECT_TRUE(yes.accepted);
    EXPECT_EQ(yes.record[33], 7);
}

TEST_F(TalentoReceipt, ATypeTheListDoesNotKnowIsKept)
{
    TfmTalentoReceipt d;
    d.setRecord(talentoReceiptRecord(12));
    EXPECT_EQ(d.cbType->currentIndex(), -1);
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields())
        EXPECT_FALSE(d.fieldShown(info.field));
    d.okClick();
    EXPECT_EQ(quint8(d.record[6]), 12);
}
