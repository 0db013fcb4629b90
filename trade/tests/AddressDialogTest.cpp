// The address dialog over a record in memory: what it shows, what it writes
// back, the region lists that follow each other, and the close question.
// What the address service answers is tried end to end.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/fmAddressDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>

ZX_SUITE_LABELS(AddressDialog, "unit");

using namespace zx;

namespace {

QString dialogQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const kAddressDialogParts[] = {"postalCode", "region", "regionCode", "area",      "areaType",  "city",
                              "cityType",   "settlement", "settlementType", "street", "streetType", "house",
                              "houseType",  "block",  "blockType",  "flat",      "flatType"};

// A point's address fields as the point card loads them (their widths as
// the point table has them), optionally without coordinates.
class AddressRecord {
public:
    explicit AddressRecord(bool coordinates = true, const std::map<QString, QString>& values = {})
    {
        m_table.addField(QStringLiteral("address"), TFieldType::String, 1000);
        const std::map<QString, int> widths{{"postalCode", 10}, {"regionCode", 10}, {"region", 100},
                                            {"house", 20},      {"block", 20},      {"flat", 20}};
        for (const char* part : kAddressDialogParts) {
            const auto w = widths.find(QLatin1String(part));
            const bool type = QLatin1String(part).endsWith(QLatin1String("Type"));
            m_table.addField(QStringLiteral("address_") + QLatin1String(part), TFieldType::String,
                             w != widths.end() ? w->second : type ? 20 : 100);
        }
        if (coordinates) {
            m_table.addField(QStringLiteral("latitude"), TFieldType::Float);
            m_table.addField(QStringLiteral("longitude"), TFieldType::Float);
        }
        m_table.open();
        m_table.append();
        for (const auto& [name, text] : values)
            m_table.fieldByName(name)->setAsString(text);
        m_table.post();
    }
    TDataSet& table() { return m_table; }
    QString text(const char* name) const
    {
        TField* f = m_table.fieldByName(QLatin1String(name));
        return f->isNull() ? QStringLiteral("null") : f->asString();
    }

private:
    mutable TDataSet m_table;
};

std::map<QString, QString> point72()
{
    return {{"address", dialogQ("125009, Москва г, Тверская ул, дом 7")},
            {"address_postalCode", dialogQ("125009")},
            {"address_regionCode", dialogQ("77")},
            {"address_region", dialogQ("Москва")},
            {"address_city", dialogQ("Москва")},
            {"address_cityType", dialogQ("г")},
            {"address_street", dialogQ("Тверская")},
            {"address_streetType", dialogQ("ул")},
            {"address_house", dialogQ("7")},
            {"address_houseType", dialogQ("дом")},
            {"latitude", dialogQ("55.757718")},
            {"longitude", dialogQ("37.611347")}};
}

class AddressDialog : public ::testing::Test {
protected:
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
};

TEST_F(AddressDialog, ShowsTheRecordAsItIsAndIsNotModifiedByIt)
{
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    EXPECT_EQ(d.edAddress->toPlainText(), dialogQ("125009, Москва г, Тверская ул, дом 7"));
    EXPECT_EQ(d.edPostalCode->text(), dialogQ("125009"));
    // "Москва" is no entry of the list; the code 77 does not replace it.
    EXPECT_EQ(d.cbRegion->currentText(), dialogQ("Москва"));
    EXPECT_EQ(d.cbRegionCode->currentText(), dialogQ("77"));
    EXPECT_EQ(d.edCity->text(), dialogQ("Москва"));
    EXPECT_EQ(d.edHouseType->text(), dialogQ("дом"));
    EXPECT_EQ(d.edFlat->text(), QString());
    EXPECT_EQ(d.edLatitude->text(), dialogQ("55.757718"));
    EXPECT_EQ(d.edLongitude->text(), dialogQ("37.611347"));
    EXPECT_TRUE(d.edLatitude->isReadOnly());
    EXPECT_FALSE(d.isModified());
    EXPECT_FALSE(d.edLatitude->isHidden());
    EXPECT_FALSE(d.lbMap->isHidden());
    d.edFlat->setText(dialogQ("15"));
    EXPECT_TRUE(d.isModified());
    // Showing the record again starts afresh.
    d.setRecord(&record.table(), QStringLiteral("address"));
    EXPECT_FALSE(d.isModified());
}

TEST_F(AddressDialog, EditorsTakeNoMoreThanThePartOrTheRecordsFieldHolds)
{
    AddressRecord record;
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    EXPECT_EQ(d.edPostalCode->maxLength(), 6);
    EXPECT_EQ(d.cbRegion->lineEdit()->maxLength(), 100); // the point keeps 100 of 131
    EXPECT_EQ(d.cbRegionCode->lineEdit()->maxLength(), 2);
    EXPECT_EQ(d.edArea->maxLength(), 100);
    EXPECT_EQ(d.edStreetType->maxLength(), 10);
    EXPECT_EQ(d.edHouse->maxLength(), 20); // 20 of 50
    EXPECT_EQ(d.edLatitude->maxLength(), 50);
}

TEST_F(AddressDialog, AValueLongerThanItsEditorTakesIsShownAndWrittenBackWhole)
{
    // The point keeps 20 characters of a type, the dialog types 10.
    AddressRecord record(true, {{"address_houseType", dialogQ("домовладение")}, {"address_house", dialogQ("7")}});
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    EXPECT_EQ(d.edHouseType->text(), dialogQ("домовладение"));
    d.edFlat->setText(dialogQ("15"));
    d.show();
    d.btOk->click();
    EXPECT_EQ(record.text("address_houseType"), dialogQ("домовладение"));
    EXPECT_EQ(record.text("address_flat"), dialogQ("15"));
}

TEST_F(AddressDialog, ChoosingARegionNameOrCodeFromTheListPicksTheOther)
{
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    d.cbRegion->setEditText(dialogQ("Московская область"));
    EXPECT_EQ(d.cbRegionCode->currentText(), dialogQ("50"));
    d.cbRegionCode->setEditText(dialogQ("78"));
    EXPECT_EQ(d.cbRegion->currentText(), dialogQ("г. Санкт-Петербург"));
    d.cbRegionCode->setCurrentIndex(d.cbRegionCode->findText(dialogQ("99")));
    EXPECT_EQ(d.cbRegion->currentText(), dialogQ("Иные территории, включая город и космодром Байконур"));
    // Free text picks nothing.
    d.cbRegion->setEditText(dialogQ("Москва"));
    EXPECT_EQ(d.cbRegionCode->currentText(), dialogQ("99"));
    d.cbRegionCode->setEditText(dialogQ("7"));
    EXPECT_EQ(d.cbRegion->currentText(), dialogQ("Москва"));
    EXPECT_TRUE(d.isModified());
}

TEST_F(AddressDialog, TheRightButtonWritesThePartsIntoTheLine)
{
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    d.edHouseType->setText(dialogQ("д"));
    d.edFlat->setText(dialogQ("15"));
    d.edFlatType->setText(dialogQ("кв"));
    d.btFillLine->click();
    EXPECT_EQ(d.edAddress->toPlainText(), dialogQ("125009, Москва, г. Москва, ул. Тверская, д. 7, кв. 15"));
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(AddressDialog, AnEmptyLineIsRefusedBeforeAnythingIsAsked)
{
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    d.edAddress->setPlainText(dialogQ("  \n "));
    d.btFillParts->click();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
    EXPECT_EQ(prompt.lastQuestion().text, dialogQ("Укажите значение в поле \"Адрес одной строкой\"."));
    EXPECT_EQ(d.edStreet->text(), dialogQ("Тверская"));
}

TEST_F(AddressDialog, OkWritesTrimmedTextsAndCoordinatesOnlyWhenThereAreAny)
{
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    d.edAddress->setPlainText(dialogQ("  125009, г. Москва, ул. Тверская, д. 7, кв. 15 \n"));
    d.cbRegion->setEditText(dialogQ(" г. Москва "));
    d.edCity->setText(dialogQ("   "));
    d.edCityType->clear();
    d.edHouseType->setText(dialogQ("д "));
    d.edFlat->setText(dialogQ(" 15"));
    d.edFlatType->setText(dialogQ("кв"));
    d.edLatitude->setText(dialogQ("55.76"));
    d.edLongitude->clear();
    d.show();
    d.btOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isModified());
    TDataSet& t = record.table();
    // Left in editing: the card saves it.
    EXPECT_TRUE(t.isEditing());
    EXPECT_EQ(record.text("address"), dialogQ("125009, г. Москва, ул. Тверская, д. 7, кв. 15"));
    EXPECT_EQ(record.text("address_region"), dialogQ("г. Москва"));
    EXPECT_EQ(record.text("address_regionCode"), dialogQ("77"));
    EXPECT_EQ(record.text("address_city"), QString());
    EXPECT_EQ(record.text("address_cityType"), QString());
    EXPECT_EQ(record.text("address_houseType"), dialogQ("д"));
    EXPECT_EQ(record.text("address_flat"), dialogQ("15"));
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("latitude"))->asFloat(), 55.76);
    EXPECT_DOUBLE_EQ(t.fieldByName(QStringLiteral("longitude"))->asFloat(), 37.611347);
    EXPECT_TRUE(prompt.questions().isEmpty());
}

TEST_F(AddressDialog, ARecordWithoutCoordinatesHasNeitherTheirFieldsNorTheMapLink)
{
    AddressRecord record(false, {{"address", dialogQ("Мытищи")}});
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    EXPECT_TRUE(d.edLatitude->isHidden());
    EXPECT_TRUE(d.edLongitude->isHidden());
    EXPECT_TRUE(d.lbMap->isHidden());
    d.edCity->setText(dialogQ("Мытищи"));
    d.edCityType->setText(dialogQ("г"));
    d.show();
    d.btOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(record.text("address_city"), dialogQ("Мытищи"));
    EXPECT_EQ(record.table().findField(QStringLiteral("latitude")), nullptr);
}

TEST_F(AddressDialog, ClosingAModifiedDialogAsksWhetherToSave)
{
    struct TCase {
        const char* what;
        int answer;
        bool staysOpen;
        const char* flat;
    };
    const TCase cases[] = {
        {"Cancel keeps it open", idCancel, true, ""},
        {"No closes unsaved", idNo, false, ""},
        {"Yes saves and closes", idYes, false, "15"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.clear();
        AddressRecord record(true, point72());
        TfmAddressDialog d(nullptr);
        d.setRecord(&record.table(), QStringLiteral("address"));
        d.show();
        d.edFlat->setText(dialogQ("15"));
        prompt.answer(c.answer);
        d.btCancel->click();
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNoCancel);
        EXPECT_EQ(prompt.lastQuestion().text, dialogQ("Сохранить изменения?"));
        EXPECT_EQ(d.isVisible(), c.staysOpen);
        EXPECT_EQ(record.text("address_flat"), c.flat[0] ? dialogQ(c.flat) : dialogQ("null"));
        d.hide();
    }

    // Unmodified, it closes without a word; the close box asks as Cancel does.
    prompt.clear();
    AddressRecord record(true, point72());
    TfmAddressDialog d(nullptr);
    d.setRecord(&record.table(), QStringLiteral("address"));
    d.show();
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(prompt.questions().isEmpty());
    d.show();
    d.edHouse->setText(dialogQ("9"));
    prompt.answer(idCancel);
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(record.text("address_house"), dialogQ("7"));
}

} // namespace
