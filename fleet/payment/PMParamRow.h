#pragma once

#include "framework/grid/ColumnEditor.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace zx {

class TDataSet;
class TInspectorModel;
class TInspectorView;

// The payment module's parameters as a terminal's card and a template's card
// show them. Both keep the same values under the same names (a multiplier is
// spelt pm_CHGR_Mul on the terminal and pm_CHGR_mul on the template; fields
// are found without regard to case), so one table of rows serves both.

// The value lists of the Image rows. One list per column: the template shows
// a terminal's value as the terminal does.
enum class TPMParamList {
    None,
    CashRegister,
    AuditType,
    CombVMSType,
    PriceTime,
    EXEMode,
    MdbWaitMode,
    MdbDPP,
    MdbMul,
    // A null value is automatic.
    DPP,
    Mul,
    CashlessType,
};

enum class TPMParamSide { Terminal, Template };

struct TPMParamRow {
    // The field as that side spells it.
    QString field;
    // "Caption | Category" (the category after the bar), untranslated.
    QString caption;
    // The editor kind the card builders take: "", "Check", "Spin", "Image",
    // "Button", "Modal".
    QString kind;
    TPMParamList list = TPMParamList::None;
    int spinMin = 0;
    int spinMax = 0;
    // A Modal row's list interface; empty for none.
    QString chooser;
    // Shown only: the server writes it.
    bool readOnly = false;
    // A Button row changed only through its dialog: its text is not edited.
    bool buttonOnly = false;

    QString category() const;
};

// The rows of that side in their order on the card.
const QList<TPMParamRow>& pmParamRows(TPMParamSide side);
// The row of that field, compared without regard to case; null when none.
const TPMParamRow* findPmParamRow(TPMParamSide side, const QString& field);

// The values and descriptions of a list (descriptions translated, plain
// numbers and reader names as they are). A null value is the item marked null.
QList<TImageChoice> pmParamListItems(TPMParamList list);

// Gives the card row id (a row of the inspector, made for row) its list,
// range, read-only mark and, for a Button row, a text only its dialog changes.
void setupPmParamRow(TInspectorView& view, int id, const TPMParamRow& row);

// The columns both the terminal record and the template hold whose values are
// kept in the record without a row of their own (their Button rows show a
// description): pm_mps, pm_creditHoldPeriod, pm_mdb_actMask, pm_CHGRStr,
// pm_BILLStr, pm_RECLStr, pm_mdb_escrowBillValue.
const QStringList& pmParamHiddenColumns();

// ---- The descriptions of the packed values.

// Bits 1, 2, 4, 8 named in that order and joined by ", "; higher bits are
// not named; empty when none is set.
QString pmPaySystemsText(qint64 mask);
// 255 is the module's own choice; otherwise the bits named. Null reads as 0.
QString pmMpsDescr(const QVariant& mps);
QString pmActMaskDescr(const QVariant& mask);
// 0 and null never reset the credit; otherwise the seconds.
QString pmCreditHoldPeriodDescr(const QVariant& period);
// The coin changer's or bill validator's init string; empty is automatic.
QString pmInitStringDescr(const QString& initString);
// The recycler's bill types as four or more hexadecimal digits; 0 and null
// are automatic.
QString pmRecyclerDescr(const QVariant& value);

// Works the description fields of the record out from its values (the fields
// the record lacks are left alone).
void pmParamsCalcFields(TDataSet& record);

// The rows that depend on others: the wait mode only with price holding, the
// amount only in the wait mode "Сумма" (3), change right after the sale only
// with automatic change.
struct TPMDependentRows {
    bool waitModeReadOnly = false;
    bool waitValueReadOnly = false;
    bool quickChangeReadOnly = false;
};
TPMDependentRows pmDependentRows(const TDataSet& record);
// Marks the rows of the inspector that exist; quickChangeOnly: only that row.
void applyPmDependentRows(TInspectorModel& rows, const TDataSet& record, bool quickChangeOnly = false);

// ---- Copying between a terminal and a template.

// A template's parameters into a terminal's record being edited: the GPIO
// port and the cash register only where the terminal has none, every "pm_"
// column of the template (the looked-up reader model among them), the audit
// and error-detection modes and the card project. Every field is checked
// first: a field the record lacks raises naming it, and nothing is copied.
void copyPmTemplateIntoTerminal(TDataSet& terminal, const TDataSet& templ);

// A terminal's parameters (a row of pmTerminalSourceSql) into a template's
// record being edited: its machine's model and manufacturer, the GPIO port,
// cash register, modes, card project and every "pm_" column but the binding
// and the two versions the server keeps. The name becomes the model's when
// there is one. Checked first as above.
void copyTerminalIntoPmTemplate(TDataSet& templ, const TDataSet& terminal);

// The statement reading a terminal for a new template.
QString pmTerminalSourceSql(int terminalId);
// The statement reading a template to load.
QString pmTemplateSql(int templateId);
// The template proposed for a machine: the default of its model, else any
// template of the model, else the default of the model's manufacturer, else
// any of the manufacturer's; among several the lowest id, never one marked
// deleted. No row for a machine without model.
QString pmTemplateProposalSql(int vmId);

} // namespace zx
