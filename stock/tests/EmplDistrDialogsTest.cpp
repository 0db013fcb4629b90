// The two option dialogs of the issues to operators without a server: what
// they show the first time, what OK keeps and Cancel does not, and the
// warehouse the creation of a waybill's issues cannot do without.

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "stock/operators/fmDocEmplDistrDialog.h"
#include "stock/operators/fmOperatorGoodsDialog.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>

ZX_SUITE_LABELS(EmplDistrDialogs, "unit");

using namespace zx;

namespace {

// What a dialog stored, by key.
struct StoredSettings {
    std::map<QString, QVariant> values;
    TDialogSettings settings()
    {
        TDialogSettings s;
        s.read = [this](const QString& key, const QVariant& def) {
            const auto it = values.find(key);
            return it == values.end() ? def : it->second;
        };
        s.write = [this](const QString& key, const QVariant& value) { values[key] = value; };
        return s;
    }
};

} // namespace

// The first opening: 30 days, 0 %, no extra goods, no keeping times and
// their shift greyed; OK keeps the five inputs, Cancel none of them.
TEST(EmplDistrDialogs, TheGoodsOptionsStartFromTheirDefaultsAndOkKeepsThem)
{
    StoredSettings stored;
    {
        TfmOperatorGoodsDialog d(nullptr, stored.settings());
        EXPECT_EQ(d.windowTitle(), "Заполнение списка товаров");
        EXPECT_EQ(d.edInterval->value(), 30);
        EXPECT_EQ(d.edPercent->value(), 0);
        EXPECT_FALSE(d.chbAllNomenclatures->isChecked());
        EXPECT_FALSE(d.chbDefineKeepingTime->isChecked());
        EXPECT_EQ(d.edKeepingTimeShift->value(), 0);
        EXPECT_FALSE(d.edKeepingTimeShift->isEnabled());
        EXPECT_EQ(d.edInterval->maximum(), 100);
        EXPECT_EQ(d.edKeepingTimeShift->minimum(), -100);
        d.edInterval->setValue(14);
        d.chbDefineKeepingTime->setChecked(true);
        EXPECT_TRUE(d.edKeepingTimeShift->isEnabled());
        d.edKeepingTimeShift->setValue(-3);
        d.chbDefineKeepingTime->setChecked(false);
        EXPECT_FALSE(d.edKeepingTimeShift->isEnabled());
        EXPECT_EQ(d.edKeepingTimeShift->value(), -3) << "greyed, the shift keeps its value";
        d.btCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(stored.values.empty()) << "Cancel stores nothing";
    {
        TfmOperatorGoodsDialog d(nullptr, stored.settings());
        EXPECT_EQ(d.edInterval->value(), 30);
        d.edInterval->setValue(14);
        d.edPercent->setValue(20);
        d.chbAllNomenclatures->setChecked(true);
        d.edKeepingTimeShift->setValue(5);
        d.btOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(stored.values.size(), 5u);
    EXPECT_EQ(stored.values["edInterval_Value"].toInt(), 14);
    EXPECT_EQ(stored.values["edPercent_Value"].toInt(), 20);
    EXPECT_TRUE(stored.values["chbAllNomenclatures_checked"].toBool());
    EXPECT_FALSE(stored.values["chbDefineKeepingTime_checked"].toBool());
    EXPECT_EQ(stored.values["edKeepingTimeShift_Value"].toInt(), 5) << "stored again though greyed";
    TfmOperatorGoodsDialog again(nullptr, stored.settings());
    EXPECT_EQ(again.edInterval->value(), 14);
    EXPECT_EQ(again.edPercent->value(), 20);
    EXPECT_TRUE(again.chbAllNomenclatures->isChecked());
    EXPECT_EQ(again.edKeepingTimeShift->value(), 5);
    EXPECT_FALSE(again.edKeepingTimeShift->isEnabled());
}

// The waybill's issues: separate documents and posting on by default, no
// warehouse; OK without one says what is missing and stays open, storing
// nothing; with one it keeps the nine inputs, the warehouse by its id.
TEST(EmplDistrDialogs, TheWaybillsIssuesNeedAWarehouse)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    StoredSettings stored;
    TfmDocEmplDistrDialog d(nullptr, nullptr, stored.settings());
    EXPECT_EQ(d.windowTitle(), "Создание выдач оператору");
    EXPECT_EQ(d.edInterval->value(), 30);
    EXPECT_EQ(d.edPercent->value(), 0);
    EXPECT_FALSE(d.chbAllNomenclatures->isChecked());
    EXPECT_TRUE(d.chbSeparateByPoints->isChecked());
    EXPECT_FALSE(d.chbSkipOnError->isChecked());
    EXPECT_TRUE(d.chbIsActual->isChecked());
    EXPECT_FALSE(d.chbDefineKeepingTime->isChecked());
    EXPECT_FALSE(d.edKeepingTimeShift->isEnabled());
    EXPECT_EQ(d.warehouseId(), 0);
    EXPECT_TRUE(d.edWarehouse->text().isEmpty());
    EXPECT_TRUE(d.edWarehouse->isReadOnly());

    QString refusal;
    try {
        d.btOkClick();
    } catch (const Error& e) {
        refusal = e.message();
    }
    EXPECT_EQ(refusal, "Укажите склад, с которого осуществляется выдача товаров оператору.");
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(stored.values.empty());

    d.chooser = [](qint64& id, QString& name) {
        id = 2;
        name = QStringLiteral("Склад Мытищи");
        return true;
    };
    d.btWarehouseClick();
    EXPECT_EQ(d.edWarehouse->text(), "Склад Мытищи");
    d.chbSeparateByPoints->setChecked(false);
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored.values.size(), 9u);
    EXPECT_EQ(stored.values["warehouse_id"].toLongLong(), 2);
    EXPECT_FALSE(stored.values["chbSeparateByPoints_checked"].toBool());
    EXPECT_TRUE(stored.values["chbIsActual_checked"].toBool());
    EXPECT_EQ(stored.values["edInterval_Value"].toInt(), 30);
}
