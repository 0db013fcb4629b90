// The payment-module parameters without a server: the dialogs' value codecs,
// the descriptions both cards show, the shared row table, and copying
// between a template and a terminal over small records.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "fleet/payment/PMParamRow.h"
#include "fleet/payment/fmCoinAndBillValues.h"
#include "fleet/payment/fmCreditHoldPeriod.h"
#include "fleet/payment/fmPMActivePaymentSystems.h"
#include "fleet/payment/fmPMPaymentSystems.h"
#include "fleet/payment/fmPmCgBaInitString.h"
#include "fleet/payment/fmPmRecyclerInitString.h"
#include "framework/grid/EditorDelegates.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QComboBox>
#include <QTableWidget>

#include <gtest/gtest.h>

// Checks the editing of payment-module parameters in memory: dialogs turn a stored value into
// widget states and back, while free functions describe values, list the rows and copy records. No
// dialog is executed; a test loads a value, has the dialog show it, works the widgets, then calls
// the OK handler or reads the chosen value, in that order. The copy tests run on TDataSet records
// built by pmdRecord and filled through pmdSet. Columns are found by name there, so the spelling
// of field names is part of the test data.
ZX_SUITE_LABELS(PMParamDialogs, "gui");

using namespace zx;

namespace {

QString pmdQ(const char* s)
{
    return QString::fromUtf8(s);
}

// A record with the fields named ("name:i" an integer, "name:s" a text),
// opened and holding one row in browse state.
void pmdRecord(TDataSet& t, std::initializer_list<const char*> fields)
{
    // The part after the colon decides the type: s gives a text field of size 100, and anything
    // else an integer field.
    for (const char* spec : fields) {
        const QString s = QString::fromUtf8(spec);
        const QString name = s.section(QLatin1Char(':'), 0, 0);
        const bool text = s.section(QLatin1Char(':'), 1) == QLatin1String("s");
        t.addField(name, text ? TFieldType::String : TFieldType::Integer, text ? 100 : 0);
    }
    // The posted row leaves its fields null, which the copy tests rely on where they expect a
    // value to be filled in or to stay null.
    t.open();
    t.append();
    t.post();
}

// Enters edit state when needed and stays in it, so several calls build one change and the caller
// posts. A null value clears the field instead of storing 0; the copy tests depend on that
// difference.
void pmdSet(TDataSet& t, const char* name, const QVariant& v)
{
    if (!t.isEditing())
        t.edit();
    TField* f = t.fieldByName(QLatin1String(name));
    if (v.isNull())
        f->clear();
    else if (f->dataType() == TFieldType::String)
        f->setAsString(v.toString());
    else
        f->setAsInteger(v.toLongLong());
}

// Spells a null field as the word null, so a comparison can tell it from an empty text.
QString pmdText(const TDataSet& t, const char* name)
{
    TField* f = t.fieldByName(QLatin1String(name));
    return f->isNull() ? QStringLiteral("null") : f->asString();
}

} // namespace

// ---- Coins and bills

TEST(PMParamDialogs, DenominationsAreReadAtSemicolonsAndBlanksSortedAndWrittenWithPoints)
{
    // Texts are split at semicolons and blanks, and empty pieces are dropped. So 1 000,50 is two
    // numbers, 1 and 000,50, which sort to 0.5 and 1. In 1.000,5 there is no blank: the point
    // groups thousands and the comma is the decimal mark, giving 1000.5.
    struct Case {
        const char* given;
        QList<double> numbers;
        const char* written;
    } cases[] = {
        {"0,5; 1; 2", {0.5, 1, 2}, "0.5; 1; 2"},
        {"", {}, ""},
        {"2; 1", {1, 2}, "1; 2"},
        {"10 5;;1", {1, 5, 10}, "1; 5; 10"},
        {"1 000,50", {0.5, 1}, "0.5; 1"},
        {"1.000,5", {1000.5}, "1000.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const QList<double> numbers = TfmCoinAndBillValues::parseValues(pmdQ(c.given));
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(TfmCoinAndBillValues::formatValues(numbers), pmdQ(c.written));
    }
    EXPECT_THROW(TfmCoinAndBillValues::parseValues(QStringLiteral("abc")), Error);

    // A user whose decimal mark is a comma reads and writes the same texts.
    InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
    // The settings outlive the test body, so the guard puts the defaults back even if a parse
    // below throws; otherwise later tests would run with the Russian formats.
    const auto restore = qScopeGuard([] { InitFormatSettings(); });
    EXPECT_EQ(TfmCoinAndBillValues::parseValues(QStringLiteral("0.5; 1,5; 2")), (QList<double>{0.5, 1.5, 2}));
    EXPECT_EQ(TfmCoinAndBillValues::formatValues({0.5, 1.5}), QStringLiteral("0.5; 1.5"));
}

TEST(PMParamDialogs, SixteenDenominationsAreConfirmedAndSeventeenRefusedWithTheDialogOpen)
{
    QList<double> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen << i;
    EXPECT_NO_THROW(TfmCoinAndBillValues::formatValues(sixteen));
    QList<double> seventeen = sixteen;
    seventeen << 17;
    try {
        TfmCoinAndBillValues::formatValues(seventeen);
        FAIL() << "seventeen taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), pmdQ("Количество номиналов не должно превышать 16."));
    }

    TfmCoinAndBillValues d;
    QStringList texts;
    for (double n : seventeen)
        texts << QString::number(n);
    d.values = texts.join(QStringLiteral("; "));
    // Fills the grid from the text in values, so values has to be set first. All seventeen rows
    // are shown: the limit applies on confirming, not on loading.
    d.showValues();
    EXPECT_EQ(d.grid->rowCount(), 17);
    // The refusal must come before any change: result is still 0 and values holds the old text, so
    // the list can be corrected and confirmed again.
    EXPECT_THROW(d.btOkClick(), Error);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.values, texts.join(QStringLiteral("; ")));
    // Two removed, one added: sixteen values go back, sorted.
    d.grid->setCurrentCell(0, 0);
    // Deleting acts on the current row, so row 0 is selected before each call: 1 goes, then 2. The
    // fifteen left, 3 to 17, fill rows 0 to 14, which makes the added row number 15.
    d.btDeleteClick();
    d.grid->setCurrentCell(0, 0);
    d.btDeleteClick();
    d.btAddClick();
    d.grid->item(15, 0)->setText(QStringLiteral("0,5"));
    d.btOkClick();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_TRUE(d.values.startsWith(QStringLiteral("0.5; 3; 4"))) << d.values.toStdString();
}

// ---- Payment systems, credit, init strings, recycler

TEST(PMParamDialogs, PaymentSystemMasksComeBackAsTheBoxesShowThemAndNoneIsRefusedOnlyOnTheBus)
{
    // The bus dialog keeps bits 0 to 3 and loses higher ones: 17 is 16 + 1 and comes back as 1,
    // 255 as 15. The active-systems dialog drops bit 4 the same way, but treats 255 as automatic
    // and returns it whole.
    struct Case {
        int given;
        int bus;    // -1: refused
        int active; // what the active-systems dialog gives back unchanged
    } cases[] = {{0, -1, 0}, {1, 1, 1}, {15, 15, 15}, {255, 15, 255}, {5, 5, 5}, {17, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TfmPMPaymentSystems bus;
        bus.mask = c.given;
        bus.showMask();
        if (c.bus < 0) {
            try {
                bus.btOkClick();
                FAIL() << "empty mask taken";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), pmdQ("Необходимо выбрать хотя бы одну платёжную систему."));
            }
            EXPECT_EQ(bus.result(), 0);
        } else {
            bus.btOkClick();
            EXPECT_EQ(bus.mask, c.bus);
        }
        TfmPMActivePaymentSystems active;
        active.value = c.given;
        active.showValue();
        EXPECT_EQ(active.rbAuto->isChecked(), c.given == 255);
        EXPECT_EQ(active.chb1->isEnabled(), c.given != 255);
        EXPECT_EQ(active.chosenValue(), c.active);
    }
    // "Выбор из списка" with nothing checked is 0, which the module takes.
    TfmPMActivePaymentSystems active;
    active.value = 255;
    active.showValue();
    // click() works the button as a user does, which enables the boxes. Loading 255 left none of
    // them checked, so the result is 0, without the refusal the bus dialog gives.
    active.rbList->click();
    EXPECT_TRUE(active.chb3->isEnabled());
    EXPECT_EQ(active.chosenValue(), 0);
}

TEST(PMParamDialogs, TheCreditHoldPeriodIsNeverOrSixtyToThreeHundredSeconds)
{
    // Zero and negative values select rbZero. Other values are held to 60..300: 30 is raised to 60
    // and 900 lowered to 300, so opening and confirming a record outside that range changes it.
    struct Case {
        qint64 given;
        bool zero;
        int back;
    } cases[] = {{0, true, 0}, {-5, true, 0}, {60, false, 60}, {120, false, 120}, {30, false, 60}, {900, false, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TfmCreditHoldPeriod d;
        d.setPeriod(c.given);
        EXPECT_EQ(d.rbZero->isChecked(), c.zero);
        EXPECT_EQ(d.period(), c.back);
    }
    TfmCreditHoldPeriod d;
    d.setPeriod(200);
    // The radio button outranks the number: 200 was loaded, yet period() gives 0.
    d.rbZero->setChecked(true);
    EXPECT_EQ(d.period(), 0);
}

TEST(PMParamDialogs, InitStringsAreEmptyOrSixteenItemsAndASurplusIsSaidToBeDropped)
{
    const QString sixteen = QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    // A text that is not empty is brought to exactly sixteen items: 7, 8 loses its blank and gains
    // fourteen zeros, a seventeenth item is cut and lbSurplus appears, and 300 is held to 255. An
    // empty text stands for automatic and stays empty instead of becoming sixteen zeros.
    struct Case {
        QString given;
        bool automatic;
        bool surplus;
        QString back;
    } cases[] = {
        {QString(), true, false, QString()},
        {sixteen, false, false, sixteen},
        {sixteen + QStringLiteral(",17"), false, true, sixteen},
        {QStringLiteral("7, 8"), false, false, QStringLiteral("7,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0")},
        {QStringLiteral("300"), false, false, QStringLiteral("255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TfmPmCgBaInitString d;
        d.initString = c.given;
        d.showInitString();
        EXPECT_EQ(d.chbAuto->isChecked(), c.automatic);
        EXPECT_EQ(d.eds[0]->isEnabled(), !c.automatic);
        // The dialog is not on screen, so isVisible() would be false for the label in every case;
        // isHidden() reports the label's own state.
        EXPECT_EQ(!d.lbSurplus->isHidden(), c.surplus);
        EXPECT_EQ(d.chosenInitString(), c.back);
    }
    TfmPmCgBaInitString d;
    d.initString = QStringLiteral("a");
    // An item that is no number is refused while loading, not read as 0. The same dialog then
    // takes a good text, so the failure leaves it usable.
    EXPECT_THROW(d.showInitString(), Error);
    d.initString = sixteen;
    d.showInitString();
    d.chbAuto->setChecked(true);
    EXPECT_EQ(d.chosenInitString(), QString());
}

TEST(PMParamDialogs, TheRecyclerTakesBillTypesAsBitsAndNoBoxCheckedIsAutomatic)
{
    // Box i stands for bit i. 1023 has bits 0 to 9 set, so box 9 is checked and box 10 is not;
    // 65535 checks both.
    for (qint64 value : {qint64(0), qint64(1), qint64(1023), qint64(65535)}) {
        SCOPED_TRACE(value);
        TfmPmRecyclerInitString d;
        d.value = value;
        d.showValue();
        EXPECT_EQ(d.chbAuto->isChecked(), value == 0);
        EXPECT_EQ(d.eds[9]->isChecked(), (value >> 9) & 1);
        EXPECT_EQ(d.eds[10]->isChecked(), (value >> 10) & 1);
        EXPECT_EQ(d.chosenValue(), value);
    }
    TfmPmRecyclerInitString d;
    d.value = 0;
    d.showValue();
    // Leaving automatic enables the boxes without checking one, and an empty choice gives 0, the
    // same stored value as automatic.
    d.chbValue->setChecked(true);
    EXPECT_TRUE(d.eds[0]->isEnabled());
    EXPECT_EQ(d.chosenValue(), 0);
}

// ---- Descriptions

TEST(PMParamDialogs, DescriptionsNameTheLowBitsAndShowAutomaticWhereTheValueMeansIt)
{
    // Names come from bits 0 to 3: 5 is 1 + 4 and names the first and third system, while 17 is 16
    // + 1 and names just the first, as bit 4 has no name.
    EXPECT_EQ(pmMpsDescr(255), pmdQ("Автоматически"));
    EXPECT_EQ(pmMpsDescr(5), pmdQ("Монетоприёмник, Cashless 1"));
    EXPECT_EQ(pmMpsDescr(0), QString());
    EXPECT_EQ(pmMpsDescr(QVariant()), QString());
    EXPECT_EQ(pmMpsDescr(17), pmdQ("Монетоприёмник"));
    EXPECT_EQ(pmActMaskDescr(0), QString());
    EXPECT_EQ(pmActMaskDescr(3), pmdQ("Монетоприёмник, Купюроприёмник"));
    EXPECT_EQ(pmActMaskDescr(15), pmdQ("Монетоприёмник, Купюроприёмник, Cashless 1, Cashless 2"));
    // 255 means automatic for pmMpsDescr but not here, where the four named bits are listed as for
    // 15.
    EXPECT_EQ(pmActMaskDescr(255), pmdQ("Монетоприёмник, Купюроприёмник, Cashless 1, Cashless 2"));
    EXPECT_EQ(pmCreditHoldPeriodDescr(30), pmdQ("30 сек."));
    EXPECT_EQ(pmCreditHoldPeriodDescr(0), pmdQ("Не сбрасывать кредит"));
    EXPECT_EQ(pmCreditHoldPeriodDescr(QVariant()), pmdQ("Не сбрасывать кредит"));
    // Four hexadecimal digits, padded with zeros: 1023 is 3FF, shown as 03FF. A 0 is described as
    // automatic, so 0000 does not appear.
    EXPECT_EQ(pmRecyclerDescr(1023), QStringLiteral("03FF"));
    EXPECT_EQ(pmRecyclerDescr(5), QStringLiteral("0005"));
    EXPECT_EQ(pmRecyclerDescr(65535), QStringLiteral("FFFF"));
    EXPECT_EQ(pmRecyclerDescr(0), pmdQ("Автоматически"));
    EXPECT_EQ(pmInitStringDescr(QString()), pmdQ("Автоматически"));
    EXPECT_EQ(pmInitStringDescr(QStringLiteral("1,2")), QStringLiteral("1,2"));
}

TEST(PMParamDialogs, TheRecordsDescriptionFieldsFollowItsValues)
{
    TDataSet t;
    for (const char* f : {"pm_mps", "pm_creditHoldPeriod", "pm_mdb_actMask", "pm_RECLStr"})
        t.addField(QLatin1String(f), TFieldType::Integer);
    t.addField(QStringLiteral("pm_CHGRStr"), TFieldType::String, 100);
    for (const char* f : {"pm_mps_descr", "pm_creditHoldPeriodDescr", "pm_mdb_actMask_descr", "pm_CHGRStr_",
                          "pm_RECLStr_"})
        t.addField(QLatin1String(f), TFieldType::String, 300);
    t.open();
    t.append();
    t.fieldByName(QStringLiteral("pm_mps"))->setAsInteger(6);
    t.fieldByName(QStringLiteral("pm_creditHoldPeriod"))->setAsInteger(90);
    t.fieldByName(QStringLiteral("pm_RECLStr"))->setAsInteger(255);
    // The row is still being inserted, so the description fields can be written without an edit
    // call. pm_mdb_actMask and pm_CHGRStr are null at this point, which covers the null path of
    // their descriptions.
    pmParamsCalcFields(t);
    EXPECT_EQ(pmdText(t, "pm_mps_descr"), pmdQ("Купюроприёмник, Cashless 1"));
    EXPECT_EQ(pmdText(t, "pm_creditHoldPeriodDescr"), pmdQ("90 сек."));
    // pmdText would answer null for a null field, so this expects an empty text to have been
    // written.
    EXPECT_EQ(pmdText(t, "pm_mdb_actMask_descr"), QString());
    EXPECT_EQ(pmdText(t, "pm_CHGRStr_"), pmdQ("Автоматически"));
    EXPECT_EQ(pmdText(t, "pm_RECLStr_"), QStringLiteral("00FF"));
}

// ---- The rows

TEST(PMParamDialogs, BothSidesShareTheRowsAndDifferOnlyWhereTheyMust)
{
    const QList<TPMParamRow>& terminal = pmParamRows(TPMParamSide::Terminal);
    const QList<TPMParamRow>& templ = pmParamRows(TPMParamSide::Template);
    EXPECT_EQ(terminal.size(), 88);
    EXPECT_EQ(terminal[4].field, QStringLiteral("pm_vm"));
    EXPECT_EQ(terminal.last().field, QStringLiteral("qr_connection_tm"));
    // Lookup ignores case but returns the row with its own side's spelling: pm_CHGR_Mul for the
    // terminal, pm_CHGR_mul for the template.
    EXPECT_EQ(findPmParamRow(TPMParamSide::Terminal, QStringLiteral("pm_chgr_mul"))->field, QStringLiteral("pm_CHGR_Mul"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("pm_CHGR_Mul"))->field, QStringLiteral("pm_CHGR_mul"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("pm_CSHLS2_Mul"))->field,
              QStringLiteral("pm_CSHLS2_mul"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Terminal, QStringLiteral("pm_mdb_actMask_descr"))->caption,
              pmdQ("Индикатор готовности ТА | Режим MDB"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("pm_mdb_actMask_descr"))->caption,
              pmdQ("Платёжные системы | Режим MDB"));
    // Rows of the terminal alone. findPmParamRow gives a null pointer for a name its side lacks,
    // so the result needs a test before use where the name is not certain.
    for (const char* only : {"pm_vm", "cashless1_bank", "yandex_badge", "extPaymentSystem", "qr_hardware_version"}) {
        EXPECT_TRUE(findPmParamRow(TPMParamSide::Terminal, QLatin1String(only))) << only;
        EXPECT_FALSE(findPmParamRow(TPMParamSide::Template, QLatin1String(only))) << only;
    }
    const TPMParamRow* timeout = findPmParamRow(TPMParamSide::Terminal, QStringLiteral("pm_paySysTimeout"));
    // The Latin "c" the translations key on.
    EXPECT_TRUE(timeout->caption.contains(QStringLiteral("cек.")));
    EXPECT_EQ(timeout->spinMin, 1);
    EXPECT_EQ(timeout->category(), pmdQ("Параметры"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Terminal, QStringLiteral("pm_CHLS2AIdle"))->category(),
              pmdQ("Система безналичной оплаты 2"));
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("cashRegisterType"))->category(), pmdQ("Шаблон"));
    EXPECT_TRUE(findPmParamRow(TPMParamSide::Terminal, QStringLiteral("pm_mdb_exactChangeAmount"))
                    ->caption.contains(pmdQ("\"Нет сдачи\"")));
    // The template shows every row it has in the terminal's order.
    int at = -1;
    // at holds the terminal position of the previous template row, -1 before the first. Each row
    // is searched from the top and must land further down than at, so a reordered or repeated row
    // fails even though the terminal has it.
    for (const TPMParamRow& r : templ) {
        int i = 0;
        while (i < terminal.size() && terminal[i].field.compare(r.field, Qt::CaseInsensitive) != 0)
            ++i;
        ASSERT_LT(i, terminal.size()) << r.field.toStdString();
        EXPECT_GT(i, at) << r.field.toStdString();
        at = i;
    }
}

TEST(PMParamDialogs, ListsAreOnePerColumnAndAutomaticStandsForNull)
{
    const QList<TImageChoice> cashless = pmParamListItems(TPMParamList::CashlessType);
    ASSERT_EQ(cashless.size(), 9);
    EXPECT_EQ(cashless[4].description, QStringLiteral("MDB Cashless 1"));
    EXPECT_EQ(cashless[8].description, pmdQ("Минимаркет"));
    EXPECT_EQ(pmParamListItems(TPMParamList::EXEMode).size(), 3);
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("pm_CHLS1Type"))->list, TPMParamList::CashlessType);
    EXPECT_EQ(findPmParamRow(TPMParamSide::Template, QStringLiteral("pm_EXEMode"))->list, TPMParamList::EXEMode);
    const QList<TImageChoice> price = pmParamListItems(TPMParamList::PriceTime);
    EXPECT_EQ(price.size(), 16);
    EXPECT_EQ(price.last().description, pmdQ("30 с"));

    // The image editor shows and writes null through the list's null item.
    TImageDelegate images;
    // Null is shown through the list's own null entry. Mul has one and shows it as automatic;
    // MdbMul shows nothing for null, so the text has to follow a change of list.
    images.setItems(pmParamListItems(TPMParamList::Mul));
    EXPECT_EQ(images.displayText(QVariant(), QLocale()), pmdQ("Автоматически"));
    EXPECT_EQ(images.displayText(QVariant(10), QLocale()), QStringLiteral("10"));
    images.setItems(pmParamListItems(TPMParamList::MdbMul));
    EXPECT_EQ(images.displayText(QVariant(), QLocale()), QString());

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), 100, Qt::EditRole);
    images.setItems(pmParamListItems(TPMParamList::Mul));
    QWidget host;
    QStyleOptionViewItem option;
    // host is the parent, so it deletes the editor at the end of the test.
    QWidget* editor = images.createEditor(&host, option, model.index(0, 0));
    auto* combo = qobject_cast<QComboBox*>(editor);
    ASSERT_TRUE(combo);
    images.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(combo->currentText(), QStringLiteral("100"));
    // Entry 0 is the null item. Writing it must store a null, not 0 or the caption, and reading
    // that null back must select entry 0 again.
    combo->setCurrentIndex(0);
    images.setModelData(combo, &model, model.index(0, 0));
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::EditRole).isNull());
    model.setData(model.index(0, 0), QVariant(), Qt::EditRole);
    images.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(combo->currentIndex(), 0);
}

// ---- Copying

TEST(PMParamDialogs, ATemplateKeepsTheTerminalsPortAndCashRegisterAndCarriesEveryPmColumn)
{
    TDataSet templ;
    pmdRecord(templ, {"id:i", "name:s", "bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i",
                      "combVMSType:i", "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_mps:i",
                      "pm_CHGR_mul:i", "pm_cardReaderModel_id:i", "pm_cardReaderModel:s"});
    const std::pair<const char*, QVariant> values[] = {
        {"bianchi_control_gpio_no", 4}, {"cashRegisterType", 2}, {"auditType", 1}, {"combVMSType", 9},
        {"comboAuditVMLock", 1}, {"cardProject_id", 2}, {"cardProject", pmdQ("Студенческие")}, {"pm_mps", 5},
        {"pm_CHGR_mul", 10}, {"pm_cardReaderModel_id", 1}, {"pm_cardReaderModel", pmdQ("PAX")}};
    for (const auto& [f, v] : values)
        pmdSet(templ, f, v);
    templ.post();

    // Port and cash register are filled in where the terminal's own are null: the first case gets
    // 4 and 2. In the second, 1 and 0 are kept, since 0 is a chosen value and not an empty one.
    struct Case {
        QVariant gpio, cash;
        const char* gpioAfter;
        const char* cashAfter;
    } cases[] = {{QVariant(), QVariant(), "4", "2"}, {1, 0, "1", "0"}};
    for (const Case& c : cases) {
        TDataSet terminal;
        // The terminal spells pm_CHGR_Mul, the template pm_CHGR_mul, so the copy has to pair
        // columns without regard to case. pm_vm_id has no partner in the template and must keep
        // its 31.
        pmdRecord(terminal, {"id:i", "bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i",
                             "combVMSType:i", "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_mps:i",
                             "pm_CHGR_Mul:i", "pm_cardReaderModel_id:i", "pm_cardReaderModel:s", "pm_vm_id:i"});
        pmdSet(terminal, "bianchi_control_gpio_no", c.gpio);
        pmdSet(terminal, "cashRegisterType", c.cash);
        pmdSet(terminal, "pm_vm_id", 31);
        terminal.post();
        copyPmTemplateIntoTerminal(terminal, templ);
        // The copy leaves the record in edit state, so posting or cancelling is up to the caller.
        EXPECT_TRUE(terminal.isEditing());
        EXPECT_EQ(pmdText(terminal, "bianchi_control_gpio_no"), pmdQ(c.gpioAfter));
        EXPECT_EQ(pmdText(terminal, "cashRegisterType"), pmdQ(c.cashAfter));
        EXPECT_EQ(pmdText(terminal, "pm_CHGR_Mul"), QStringLiteral("10"));
        EXPECT_EQ(pmdText(terminal, "pm_mps"), QStringLiteral("5"));
        EXPECT_EQ(pmdText(terminal, "pm_cardReaderModel"), QStringLiteral("PAX"));
        EXPECT_EQ(pmdText(terminal, "cardProject"), pmdQ("Студенческие"));
        EXPECT_EQ(pmdText(terminal, "combVMSType"), QStringLiteral("9"));
        EXPECT_EQ(pmdText(terminal, "pm_vm_id"), QStringLiteral("31"));
    }
}

TEST(PMParamDialogs, ACopyMissingAFieldNamesItAndLeavesTheRecordUntouched)
{
    TDataSet templ;
    // pm_newThing exists just in the template. pm_mps stands before it, so a copy that wrote
    // fields as it went could already have replaced 255 with 3 when it failed.
    pmdRecord(templ, {"bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i", "combVMSType:i",
                      "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_mps:i", "pm_newThing:i"});
    pmdSet(templ, "pm_mps", 3);
    pmdSet(templ, "auditType", 2);
    templ.post();
    TDataSet terminal;
    pmdRecord(terminal, {"bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i", "combVMSType:i",
                         "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_mps:i"});
    pmdSet(terminal, "pm_mps", 255);
    terminal.post();
    try {
        copyPmTemplateIntoTerminal(terminal, templ);
        FAIL() << "copied without pm_newThing";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("pm_newThing"))) << e.message().toStdString();
    }
    // Still in browse state, so nothing has to be cancelled after the error.
    EXPECT_FALSE(terminal.isEditing());
    EXPECT_EQ(pmdText(terminal, "pm_mps"), QStringLiteral("255"));
    EXPECT_EQ(pmdText(terminal, "auditType"), QStringLiteral("null"));
}

TEST(PMParamDialogs, ATemplateFromATerminalTakesItsModelAsNameButNotTheServersColumns)
{
    // pm_vm_id, pm_settings_version and PM_REC_VERSION have no column in the template record
    // below. Unlike the missing field in the previous test, they are to be passed over without an
    // error.
    const auto source = [](TDataSet& t, const QVariant& model) {
        pmdRecord(t, {"id:i", "vmModel_id:i", "vmModel:s", "manufacturer_id:i", "manufacturer:s",
                      "bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i", "combVMSType:i",
                      "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_vm_id:i",
                      "pm_settings_version:i", "PM_REC_VERSION:i", "pm_CSHLS1_Mul:i"});
        pmdSet(t, "vmModel", model);
        pmdSet(t, "vmModel_id", model.isNull() ? QVariant() : QVariant(5));
        pmdSet(t, "pm_vm_id", 31);
        pmdSet(t, "pm_CSHLS1_Mul", 100);
        t.post();
    };
    for (const QVariant& model : {QVariant(pmdQ("Kikko Max")), QVariant()}) {
        TDataSet terminal;
        source(terminal, model);
        TDataSet templ;
        pmdRecord(templ, {"id:i", "name:s", "vmModel_id:i", "vmModel:s", "manufacturer_id:i", "manufacturer:s",
                          "bianchi_control_gpio_no:i", "cashRegisterType:i", "auditType:i", "combVMSType:i",
                          "comboAuditVMLock:i", "cardProject_id:i", "cardProject:s", "pm_CSHLS1_mul:i"});
        copyTerminalIntoPmTemplate(templ, terminal);
        EXPECT_EQ(pmdText(templ, "pm_CSHLS1_mul"), QStringLiteral("100"));
        // The name is taken from the model's text; with no model it stays null instead of becoming
        // an empty name.
        EXPECT_EQ(pmdText(templ, "name"), model.isNull() ? QStringLiteral("null") : pmdQ("Kikko Max"));
        EXPECT_EQ(pmdText(templ, "vmModel_id"), model.isNull() ? QStringLiteral("null") : QStringLiteral("5"));
    }
}

TEST(PMParamDialogs, TheProposalPrefersModelThenManufacturerDefaultsAndSkipsDeletedTemplates)
{
    const QString sql = pmTemplateProposalSql(31);
    // The filter on deleted templates and the lookup of the terminal each have to occur four
    // times, so a change to the statement's branches must be followed in both counts.
    EXPECT_EQ(sql.count(QStringLiteral("isDeleted = 0")), 4);
    EXPECT_FALSE(sql.contains(QStringLiteral("first 1")));
    EXPECT_LT(sql.indexOf(QStringLiteral("vmModel_default = 1")), sql.indexOf(QStringLiteral("manufacturer_default = 1")));
    // The closing bracket is part of the search, so a longer id beginning with 31 would not be
    // counted.
    EXPECT_EQ(sql.count(QStringLiteral("where id = 31)")), 4);
}
