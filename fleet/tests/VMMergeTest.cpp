// The machine merge without a server: which attributes two records differ
// in, which value is offered, what is sent for the user's ticks, and the
// dialog's own refusals and exclusive ticks.

#include "fleet/machine/fmVMMerge.h"

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridView.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <functional>

// Checks the merge of two machine records step by step: the rows vmMergeDifferences finds, the
// parameters vmMergeParams builds from the attribute names taken from the second record, and the
// dialog whose tbGrid holds such rows and whose ticks supply those names. The first two groups
// work on plain TVmMergeMachine values, mostly one complete record with fields changed or cleared.
// The dialog group fills the grid by hand or leaves it empty, and a scripted prompt answers in the
// user's place, so each case ends before a server is needed.
ZX_SUITE_LABELS(VMMerge, "unit");
ZX_SUITE_LABELS(VMMergeDialog, "unit");

using namespace zx;

namespace {

// Decodes the UTF-8 bytes of a source literal, so Cyrillic names and captions can be compared as
// QString.
QString mergeU(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A hand-registered coffee machine, complete.
TVmMergeMachine mergeHandMade()
{
    // The baseline that the cases alter. Each text is filled and there is no recycler, so an
    // untouched pair gives no rows and clearing one field makes a difference filled on one side
    // only.
    TVmMergeMachine m;
    m.id = 40;
    m.vmModelId = 5;
    m.vmModel = mergeU("Kikko Max");
    m.serialNumber = mergeU("SN-0440");
    m.protocolSerialNumber = mergeU("KM-2110-0440");
    m.vmProtocolId = 1;
    m.vmProtocol = mergeU("MDB с платой расширения");
    // The service time is text in the record and becomes an optional number only in vmMergeParams;
    // that keeps an empty time apart from "0".
    m.maintenanceTime = mergeU("20");
    m.hasRecycler = false;
    return m;
}

// The rows as "param:value1|value2:ticked", ticked 1 or 2.
QStringList mergeRowsText(const std::vector<TVmMergeRow>& rows)
{
    QStringList out;
    for (const TVmMergeRow& r : rows) {
        // The text built below prints checked1 alone, so a row with both ticks or with none would
        // look like a normal one. This check catches it.
        EXPECT_NE(r.checked1, r.checked2) << r.param.toStdString();
        // An empty value leaves nothing between the separators: a serial number only in the second
        // record reads "Серийный номер:|SN-0440:2".
        out << r.param + QLatin1Char(':') + r.value1 + QLatin1Char('|') + r.value2 + QLatin1Char(':') +
                   (r.checked1 ? QLatin1Char('1') : QLatin1Char('2'));
    }
    return out;
}

} // namespace

// ---- The rows

TEST(VMMerge, OnlyDifferingTextsGiveRowsAndTheFilledValueIsOffered)
{
    // change gets both records, so a case can empty either side. rows is the complete expected
    // list, and comparing it whole also catches an extra or misplaced row. The rule behind the
    // last digit: the first machine's value is offered when it is filled, even if the second's is
    // too; the second's is offered only where the first has none.
    const struct {
        const char* what;
        std::function<void(TVmMergeMachine& first, TVmMergeMachine& second)> change;
        QStringList rows;
    } cases[] = {
        {"the same machine", [](TVmMergeMachine&, TVmMergeMachine&) {}, {}},
        {"only the serial number differs",
         [](TVmMergeMachine&, TVmMergeMachine& b) { b.serialNumber = mergeU("SN-0441"); },
         {mergeU("Серийный номер:SN-0440|SN-0441:1")}},
        {"the first has no serial number",
         [](TVmMergeMachine& a, TVmMergeMachine&) { a.serialNumber.clear(); },
         {mergeU("Серийный номер:|SN-0440:2")}},
        {"the second has no serial number",
         [](TVmMergeMachine&, TVmMergeMachine& b) { b.serialNumber.clear(); },
         {mergeU("Серийный номер:SN-0440|:1")}},
        {"only the first has a recycler", [](TVmMergeMachine& a, TVmMergeMachine&) { a.hasRecycler = true; },
         {mergeU("Ресайклер:v|:1")}},
        {"only the second has a recycler", [](TVmMergeMachine&, TVmMergeMachine& b) { b.hasRecycler = true; },
         {mergeU("Ресайклер:|v:2")}},
        // Names are compared: two model records of one name are no difference.
        {"another model id of the same name", [](TVmMergeMachine&, TVmMergeMachine& b) { b.vmModelId = 9; }, {}},
        {"another protocol id of the same name", [](TVmMergeMachine&, TVmMergeMachine& b) { b.vmProtocolId = 3; },
         {}},
        {"a terminal's record of a hand-made one",
         [](TVmMergeMachine& a, TVmMergeMachine& b) {
             // The serial number and the recycler stay equal and give no row. Of the four rows
             // left, only the internal serial number is empty in the first record, so it alone is
             // ticked 2; the protocol is filled in both, so the first's is offered.
             a.protocolSerialNumber.clear();
             a.vmProtocolId = 3;
             a.vmProtocol = mergeU("EVA-DTS (DEX/UCS)");
             b.vmModelId = 0;
             b.vmModel.clear();
             b.maintenanceTime.clear();
         },
         {mergeU("Модель:Kikko Max|:1"), mergeU("Внутренний серийный номер:|KM-2110-0440:2"),
          mergeU("Протокол обмена данными:EVA-DTS (DEX/UCS)|MDB с платой расширения:1"),
          mergeU("Время обслуживания, мин.:20|:1")}},
        {"everything differs, in the grid's order",
         [](TVmMergeMachine&, TVmMergeMachine& b) {
             // The ids of model and protocol stay 5 and 1 while their names change, and both still
             // give rows: the reverse of the two same-name cases above. A missing recycler counts
             // as an empty value, which is why only that row is ticked 2.
             b.vmModel = mergeU("FBOX");
             b.serialNumber = mergeU("SN-2");
             b.protocolSerialNumber = mergeU("P-2");
             b.vmProtocol = mergeU("Talento");
             b.maintenanceTime = mergeU("35");
             b.hasRecycler = true;
         },
         {mergeU("Модель:Kikko Max|FBOX:1"), mergeU("Серийный номер:SN-0440|SN-2:1"),
          mergeU("Внутренний серийный номер:KM-2110-0440|P-2:1"),
          mergeU("Протокол обмена данными:MDB с платой расширения|Talento:1"),
          mergeU("Время обслуживания, мин.:20|35:1"), mergeU("Ресайклер:|v:2")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both records are built anew for each case, since change alters them in place.
        TVmMergeMachine first = mergeHandMade();
        TVmMergeMachine second = mergeHandMade();
        // The ids differ in each case, including "the same machine" with its empty list, so the id
        // itself must not count as a difference.
        second.id = 41;
        c.change(first, second);
        EXPECT_EQ(mergeRowsText(vmMergeDifferences(first, second)), c.rows);
    }
}

TEST(VMMerge, EachRowCarriesItsAttributeName)
{
    TVmMergeMachine first = mergeHandMade();
    // A default record has empty texts; with the recycler set as well, it differs from the
    // complete one in all six attributes.
    TVmMergeMachine second;
    second.hasRecycler = true;
    QStringList names;
    for (const TVmMergeRow& r : vmMergeDifferences(first, second))
        names << r.fld;
    // These spellings are a contract: the same names come back in fromSecond below. Two of them,
    // maintenance_time and recycler, are not spelled like the struct's fields maintenanceTime and
    // hasRecycler.
    EXPECT_EQ(names, (QStringList{"vmModel", "serialNumber", "protocolSerialNumber", "vmProtocol", "maintenance_time",
                                  "recycler"}));
}

// ---- What is sent

TEST(VMMerge, TheTickedMachineGivesEachValueAndTheFirstTheRest)
{
    // The two records differ in each attribute that is sent, so a value taken from the wrong
    // machine shows up. The second has a protocol id but no protocol name, which is enough here
    // because model and protocol are sent as ids.
    TVmMergeMachine first = mergeHandMade();
    TVmMergeMachine second;
    second.id = 41;
    second.vmModelId = 6;
    second.vmModel = mergeU("FBOX");
    second.serialNumber = mergeU("SN-2");
    second.protocolSerialNumber = mergeU("P-2");
    second.vmProtocolId = 5;
    second.maintenanceTime = mergeU("35");
    second.hasRecycler = true;
    // Flattens the parameters into one string in a fixed order, so a single comparison covers all
    // eight. The service time is optional and must be tested before it is dereferenced; an absent
    // one prints as "null".
    const auto sent = [](const TVmMergeParams& p) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(p.firstVmId)
            .arg(p.secondVmId)
            .arg(p.modelId)
            .arg(p.serialNumber, p.protocolSerialNumber)
            .arg(p.protocolId)
            .arg(p.maintenanceTime ? QString::number(*p.maintenanceTime) : QStringLiteral("null"))
            .arg(p.hasRecycler ? 1 : 0);
    };
    // fromSecond holds the attributes ticked for the second machine, and what it leaves out comes
    // from the first. With serialNumber and recycler listed, SN-2 and 1 are taken from the second,
    // while model 5, KM-2110-0440, protocol 1 and time 20 remain. The ids 40 and 41 are sent in
    // that order whatever is ticked.
    const struct {
        QStringList fromSecond;
        const char* sent;
    } cases[] = {
        {{}, "40 41 5 SN-0440 KM-2110-0440 1 20 0"},
        {{"vmModel"}, "40 41 6 SN-0440 KM-2110-0440 1 20 0"},
        {{"serialNumber", "recycler"}, "40 41 5 SN-2 KM-2110-0440 1 20 1"},
        {{"protocolSerialNumber", "vmProtocol", "maintenance_time"}, "40 41 5 SN-0440 P-2 5 35 0"},
        {{"vmModel", "serialNumber", "protocolSerialNumber", "vmProtocol", "maintenance_time", "recycler"},
         "40 41 6 SN-2 P-2 5 35 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromSecond.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(sent(vmMergeParams(first, second, c.fromSecond)), QLatin1String(c.sent));
    }
    // An empty service time goes as null, not as a time of 0 minutes.
    first.maintenanceTime.clear();
    EXPECT_EQ(vmMergeParams(first, second, {}).maintenanceTime, std::nullopt);
    // "0" is a filled text and must arrive as 0, so emptiness has to be judged on the text and not
    // on the number it converts to.
    first.maintenanceTime = mergeU("0");
    EXPECT_EQ(vmMergeParams(first, second, {}).maintenanceTime, 0);
}

// ---- The dialog without a server

class VMMergeDialog : public ::testing::Test {
protected:
    // Puts in a row as the difference list would, with checked2 derived from checked1 so that the
    // ticks start out exclusive: 1 gives 1 and 0. The caption and the two values stay unset, since
    // the tick test reads only fld and the ticks.
    void addRow(const char* fld, int checked1)
    {
        dialog.tbGrid.append();
        dialog.tbGrid.fieldByName(QStringLiteral("fld"))->setAsString(QLatin1String(fld));
        dialog.tbGrid.fieldByName(QStringLiteral("checked1"))->setAsInteger(checked1);
        dialog.tbGrid.fieldByName(QStringLiteral("checked2"))->setAsInteger(1 - checked1);
        dialog.tbGrid.post();
    }
    // Gives the message of the Error that btOkClick throws, or an empty string if it returns
    // normally. Empty therefore means only that nothing was refused; answering No to the warning
    // gives it too.
    QString errorOfOk()
    {
        try {
            dialog.btOkClick();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }
    // Reads the table's current row, so the caller must have placed the cursor first.
    int tick(const char* field) { return dialog.tbGrid.fieldByName(QLatin1String(field))->asInteger(); }

    // Members are built in this order and destroyed in reverse, so the prompt outlives both the
    // scope that points to it and the dialog that may ask through it.
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    TfmVMMerge dialog{nullptr};
};

TEST_F(VMMergeDialog, StartsEmptyWithItsBandsAndCaption)
{
    EXPECT_EQ(dialog.windowTitle(), mergeU("Объединение ТА"));
    EXPECT_EQ(dialog.firstVmId, 0);
    EXPECT_EQ(dialog.secondVmId, 0);
    EXPECT_EQ(dialog.tbGrid.recordCount(), 0);
    // Without a second machine the grid is only emptied: no server is asked.
    dialog.loadDifferences();
    EXPECT_EQ(dialog.tbGrid.recordCount(), 0);
    // Only the ticks can be edited; the header names the columns, not the fields.
    const std::pair<const char*, const char*> columns[] = {
        {"param", "Наименование"}, {"value1", "Значение"}, {"checked1", " "}, {"value2", "Значение"}, {"checked2", " "}};
    for (const auto& [field, caption] : columns) {
        SCOPED_TRACE(field);
        const int column = dialog.grid->columnOf(QLatin1String(field));
        // The column number is used as an index below, so a field without a column has to end the
        // test here.
        ASSERT_GE(column, 0);
        EXPECT_EQ(dialog.grid->model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(caption));
        auto* editor = qobject_cast<TEditorDelegate*>(dialog.grid->columnDelegate(column));
        ASSERT_TRUE(editor);
        // Taken together, these two checks say that the checked1 and checked2 columns are editable
        // check boxes and that the other three are read-only and of another kind.
        EXPECT_EQ(editor->isReadOnly(), editor->kind() != TEditorKind::Check);
        EXPECT_EQ(editor->kind() == TEditorKind::Check, QByteArray(field).startsWith("checked"));
    }
    // fld stays in the table without a column: the user does not see it, but chosenFromSecond
    // reports its values.
    EXPECT_EQ(dialog.grid->columnOf(QStringLiteral("fld")), -1);
}

TEST_F(VMMergeDialog, TicksOfARowExcludeEachOther)
{
    addRow("vmModel", 1);
    addRow("serialNumber", 1);
    // Places the cursor on vmModel, the row that the steps edit and tick() reads.
    dialog.tbGrid.first();
    // The steps build on one another, starting from 1 and 0. Setting checked2 gives 0 and 1,
    // clearing it gives 1 and 0 again, so a row is never left without a choice. The last step
    // writes the value already there and must not flip anything.
    const struct {
        const char* field;
        int value;
        int checked1, checked2;
    } steps[] = {
        {"checked2", 1, 0, 1}, {"checked2", 0, 1, 0}, {"checked1", 0, 0, 1}, {"checked1", 1, 1, 0},
        {"checked1", 1, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.field) + "=" + std::to_string(s.value));
        dialog.tbGrid.edit();
        dialog.tbGrid.fieldByName(QLatin1String(s.field))->setAsInteger(s.value);
        dialog.tbGrid.post();
        // The ticks are read only after post(), so the test leaves open whether the other tick
        // turns when the field is set or when the row is posted.
        EXPECT_EQ(tick("checked1"), s.checked1);
        EXPECT_EQ(tick("checked2"), s.checked2);
    }
    // The other row keeps its own ticks; the second machine is chosen for
    // the first row only.
    dialog.tbGrid.first();
    dialog.tbGrid.edit();
    dialog.tbGrid.fieldByName(QStringLiteral("checked2"))->setAsInteger(1);
    dialog.tbGrid.post();
    // serialNumber still has checked1 set and is therefore not listed. The list holds fld values,
    // the form in which vmMergeParams takes them.
    EXPECT_EQ(dialog.chosenFromSecond(), QStringList{QStringLiteral("vmModel")});
}

TEST_F(VMMergeDialog, OkRefusesAMissingOrRepeatedMachineBeforeAskingAnything)
{
    // An id of 0 stands for no machine. The pair 0 and 0 is also a repeated one, yet it must get
    // the message about a missing machine, so that check has to come before the comparison of the
    // two ids.
    const struct {
        int first, second;
        const char* refusal;
    } cases[] = {
        {0, 0, "Выберите торговый автомат."},
        {40, 0, "Выберите торговый автомат."},
        {0, 41, "Выберите торговый автомат."},
        {40, 40, "Второй торговый автомат не должен совпадать с первым автоматом. Выберите другой ТА."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        dialog.firstVmId = c.first;
        dialog.secondVmId = c.second;
        EXPECT_EQ(errorOfOk(), mergeU(c.refusal));
    }
    // Checked once after the loop, as the four refusals share one dialog and one prompt: none of
    // them may have asked a question or set a result.
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.resultVmId, 0);
}

TEST_F(VMMergeDialog, NoToTheWarningLeavesTheDialogAsItWas)
{
    dialog.firstVmId = 40;
    dialog.secondVmId = 41;
    // The answer has to be in place before OK is pressed, because the question is asked and
    // answered inside btOkClick.
    prompt.answer(idNo);
    // Two different ids pass both refusals, so the warning is reached; declining it is not an
    // error.
    EXPECT_EQ(errorOfOk(), QString());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::YesNo);
    EXPECT_EQ(prompt.lastQuestion().text, mergeU("Внимание! Выполняемая операция не может быть отменена. Продолжить?"));
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.resultVmId, 0);
}
