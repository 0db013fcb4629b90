#include "service/ServiceAuditImport.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/wire/JValue.h"
#include "framework/forms/fmCard.h"
#include "service/CashFromSales.h"

#include <cmath>
#include <utility>

namespace zx {

namespace {

const TField* serviceAuditImportField(const TDataSet& t, const char* name)
{
    return t.findField(QLatin1String(name));
}

QString serviceAuditImportText(const TDataSet& t, const char* name)
{
    const TField* f = serviceAuditImportField(t, name);
    return f && !f->isNull() ? f->asString() : QString();
}

int serviceAuditImportInt(const TDataSet& t, const char* name)
{
    const TField* f = serviceAuditImportField(t, name);
    return f && !f->isNull() ? int(std::llround(f->value().toDouble())) : 0;
}

// Writes only a change, so that the rules a field starts run once per real
// change and not for the values the line already holds.
void serviceAuditImportWrite(TDataSet& t, const QString& name, const TJValue& value)
{
    TField* f = t.findField(name);
    if (!f)
        return; // a field the card does not have is not the audit's to add
    const TJValue current = f->value();
    if (current.isNull() && value.isNull())
        return;
    if (!current.isNull() && !value.isNull()) {
        if (current == value)
            return;
        const bool numbers = (current.isInteger() || current.isFloat()) && (value.isInteger() || value.isFloat());
        if (numbers && current.toDouble() == value.toDouble() && !(current.isInteger() && value.isInteger()))
            return;
    }
    f->setValue(value);
}

bool serviceAuditImportTextField(const TField& f)
{
    switch (f.dataType()) {
    case TFieldType::String:
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
    case TFieldType::FixedChar:
    case TFieldType::WideString:
    case TFieldType::OraClob: return true;
    default: return false;
    }
}

void serviceAuditImportRun(TDataSet& t, const TServiceImportOp& op)
{
    switch (op.kind) {
    case TServiceImportOp::Set:
        serviceAuditImportWrite(t, op.field, op.value);
        break;
    case TServiceImportOp::SetIfEmpty: {
        const TField* f = t.findField(op.field);
        if (!f || !(f->isNull() || f->asString().isEmpty()))
            break;
        // A label such as "A12" has no place in a numbered field: the field
        // stays empty rather than the import failing half-way.
        if (op.value.isText() && !serviceAuditImportTextField(*f)) {
            bool whole = false;
            const qint64 n = op.value.toString().toLongLong(&whole);
            if (whole)
                serviceAuditImportWrite(t, op.field, TJValue(n));
            break;
        }
        serviceAuditImportWrite(t, op.field, op.value);
        break;
    }
    case TServiceImportOp::Subtract: {
        const TField* f = t.findField(op.field);
        if (!f)
            break;
        qint64 v = f->isNull() ? 0 : f->value().toInt64();
        for (const QString& minus : op.minus)
            if (const TField* m = t.findField(minus); m && !m->isNull())
                v -= m->value().toInt64();
        serviceAuditImportWrite(t, op.field, TJValue(v));
        break;
    }
    }
}

bool serviceAuditImportSameLine(const TDataSet& sales, int cell, bool isSnack)
{
    const TField* c = serviceAuditImportField(sales, "cell");
    const TField* s = serviceAuditImportField(sales, "isSnack");
    if (!c || !s || c->isNull() || s->isNull())
        return false;
    return c->value().toInt64() == cell && (s->value().toInt64() != 0) == isSnack;
}

void serviceAuditImportLine(TDataSet& sales, const TServiceImportLine& line)
{
    bool found = false;
    for (sales.first(); !sales.eof(); sales.next())
        if (serviceAuditImportSameLine(sales, line.cell, line.isSnack)) {
            found = true;
            break;
        }
    if (found)
        sales.edit();
    else
        sales.append();
    try {
        serviceAuditImportWrite(sales, QStringLiteral("cell"), TJValue(line.cell));
        serviceAuditImportWrite(sales, QStringLiteral("isSnack"), TJValue(line.isSnack ? 1 : 0));
        for (const TServiceImportOp& op : line.ops)
            serviceAuditImportRun(sales, op);
        sales.post();
    } catch (...) {
        // A rule that failed on the line leaves no half-written line behind.
        if (sales.isEditing())
            sales.cancel();
        throw;
    }
}

// The sales table as the user left it, whatever way the import ends.
class TServiceAuditImportFrame {
public:
    TServiceAuditImportFrame(TDataSet* sales, bool firstWhenGone) : m_sales(sales), m_firstWhenGone(firstWhenGone)
    {
        if (!m_sales)
            return;
        m_sales->checkBrowseMode();
        m_sales->disableControls();
        if (const TField* id = serviceAuditImportField(*m_sales, "id"); id && !m_sales->isEmpty())
            m_id = id->value();
        m_sort = m_sales->sortFields();
        try {
            m_sales->setSortFields(QString());
        } catch (...) {
            m_sales->enableControls();
            throw;
        }
    }
    ~TServiceAuditImportFrame()
    {
        if (!m_sales)
            return;
        try {
            m_sales->setSortFields(m_sort);
            bool back = false;
            if (!m_id.isNull() && serviceAuditImportField(*m_sales, "id"))
                back = m_sales->locate(QStringLiteral("id"), m_id);
            if (!back && m_firstWhenGone)
                m_sales->first();
        } catch (...) {
            // The order or the place could not be restored; the lines are
            // written and the table must not stay frozen for that.
        }
        m_sales->enableControls();
    }
    TServiceAuditImportFrame(const TServiceAuditImportFrame&) = delete;
    TServiceAuditImportFrame& operator=(const TServiceAuditImportFrame&) = delete;

private:
    TDataSet* m_sales;
    bool m_firstWhenGone;
    TJValue m_id;
    QString m_sort;
};

} // namespace

TServiceImportSettings serviceImportSettings(const TDataSet& header)
{
    TServiceImportSettings s;
    if (const TField* f = serviceAuditImportField(header, "vm_decimalPointPosition"); f && !f->isNull())
        s.vmDecimalPoint = int(std::llround(f->value().toDouble()));
    if (const TField* f = serviceAuditImportField(header, "vm_banknoteDPPosition"))
        s.vmBanknoteDP = f->value();
    s.model.drink_count = serviceAuditImportInt(header, "drink_count");
    s.model.drink_prefix = serviceAuditImportText(header, "drink_prefix");
    s.model.min_drink_cell = serviceAuditImportInt(header, "min_drink_cell");
    s.model.snack_shelf = serviceAuditImportInt(header, "snack_shelf");
    s.model.snack_spiral = serviceAuditImportInt(header, "snack_spiral");
    s.model.snack_prefix = serviceAuditImportText(header, "snack_prefix");
    s.model.min_snack_cell = serviceAuditImportInt(header, "min_snack_cell");
    static const char* const lists[6] = {"eva_pricelist_normal", "eva_pricelist_price1", "eva_pricelist_price2",
                                         "eva_pricelist_card",   "eva_pricelist_free",   "eva_pricelist_test"};
    int* numbers[6] = {&s.model.eva_pricelist_normal, &s.model.eva_pricelist_price1, &s.model.eva_pricelist_price2,
                       &s.model.eva_pricelist_card,   &s.model.eva_pricelist_free,   &s.model.eva_pricelist_test};
    for (int i = 0; i < 6; ++i) {
        s.priceLists[size_t(i)] = serviceAuditImportText(header, lists[i]);
        *numbers[i] = serviceAuditImportInt(header, lists[i]);
    }
    s.ignoreLA1 = serviceAuditImportInt(header, "ignore_LA1") == 1;
    s.model.ignore_LA1 = s.ignoreLA1;
    s.pa301InPa201 = serviceAuditImportInt(header, "PA301_and_PA401_in_PA201") == 1;
    return s;
}

void applyServiceImportPlan(const TServiceImportPlan& plan, TDataSet* header, TDataSet* sales, bool firstWhenGone)
{
    TServiceAuditImportFrame frame(sales, firstWhenGone);
    if (header)
        for (const TServiceImportOp& op : plan.header)
            serviceAuditImportRun(*header, op);
    if (!sales)
        return;
    for (const TServiceImportLine& line : plan.lines)
        serviceAuditImportLine(*sales, line);
}

void loadEvaAuditToVmService(const QString& audit, TDataSet& header, TDataSet* sales)
{
    const TServiceImportPlan plan = planEvaAuditImport(audit, serviceImportSettings(header));
    // Some machines end their reports with nothing: whole or cut, only the
    // user who took the file can tell.
    if (plan.unfinished && !AskYesNo(DtsTrailerMissingQuestion()))
        return;
    applyServiceImportPlan(plan, &header, sales, true);
}

void loadVmpAuditToVmService(const QByteArray& audit, TDataSet& header, TDataSet* sales)
{
    applyServiceImportPlan(planVmpAuditImport(audit), &header, sales, false);
}

void loadCoffeeMachineAuditToVmService(const QByteArray& audit, TDataSet* sales)
{
    applyServiceImportPlan(planCoffeeMachineAuditImport(audit), nullptr, sales, false);
}

void loadPaymentModuleAuditToVmService(const QByteArray& blocks, TDataSet& header, TDataSet* sales)
{
    const TServiceImportPlan plan = planPaymentModuleAuditImport(blocks, serviceImportSettings(header));
    applyServiceImportPlan(plan, &header, sales, false);
}

TServiceAuditImporter serviceAuditImporter(int vmProtocolId, const QString& auditPrgName)
{
    switch (vmProtocolId) {
    case 1: return TServiceAuditImporter::Vmp;
    case 0:
    case 3:
    case 4: return TServiceAuditImporter::Eva;
    case 5:
        if (auditPrgName == QLatin1String("Payment Module"))
            return TServiceAuditImporter::PaymentModuleBlocks;
        if (auditPrgName.startsWith(QLatin1String("Payment Module +"), Qt::CaseInsensitive))
            return TServiceAuditImporter::PaymentModuleText;
        if (auditPrgName.startsWith(QLatin1String("List"), Qt::CaseInsensitive))
            return TServiceAuditImporter::Eva;
        return TServiceAuditImporter::Coffee;
    default: return TServiceAuditImporter::None;
    }
}

void importAuditIntoService(TServiceCardData& d)
{
    TDataSet& h = d.header;
    const TField* file = serviceAuditImportField(h, "audit_file");
    // An audit taken out of the document reads as no audit at all: it must
    // not empty the tubes and the decimal point it once filled.
    if (!file || file->isNull() || file->asBytes().isEmpty())
        return;
    switch (serviceAuditImporter(serviceAuditImportInt(h, "vmProtocol_id"), serviceAuditImportText(h, "audit_prgName"))) {
    case TServiceAuditImporter::None:
        return;
    case TServiceAuditImporter::Vmp:
        // An EVA-DTS file loaded by hand for the machine, or a list its
        // terminal fetched, is text whatever the machine's protocol: read as
        // parameter records it would be noise. The server reads it so too.
        if (file->asBytes().startsWith("DXS*") || file->asBytes().startsWith("dxs*")) {
            loadEvaAuditToVmService(file->asString(), h, d.sales);
            return;
        }
        loadVmpAuditToVmService(file->asBytes(), h, d.sales);
        fillCashFromSales(d.header, d.sales);
        return;
    case TServiceAuditImporter::Eva:
        loadEvaAuditToVmService(file->isNull() ? QString() : file->asString(), h, d.sales);
        return;
    case TServiceAuditImporter::PaymentModuleBlocks:
        loadPaymentModuleAuditToVmService(file->asBytes(), h, d.sales);
        return;
    case TServiceAuditImporter::PaymentModuleText:
        loadPaymentModuleAuditToVmService(TPaymentModuleAudit::textToBinary(file->asString()), h, d.sales);
        return;
    case TServiceAuditImporter::Coffee:
        loadCoffeeMachineAuditToVmService(file->asBytes(), d.sales);
        return;
    }
}

} // namespace zx
