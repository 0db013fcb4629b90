#include "tasks/account/PersonalAccountReports.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/AmountInWords.h"
#include "tasks/account/PersonalAccountRules.h"

#include <QFile>

#include <optional>

namespace zx {

namespace {

QString resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(TranslateFmt(QStringLiteral("Не найден шаблон печатной формы «%»."), {path}));
    return QString::fromUtf8(file.readAll());
}

void defineVmTable(TJTable& t)
{
    t.setTrackChanges(false);
    t.close();
    t.clearFields();
    t.addField(QStringLiteral("id"), TFieldType::Integer, 0);
    t.addField(QStringLiteral("vm_model"), TFieldType::String, 50);
    t.addField(QStringLiteral("vm_serialNumber"), TFieldType::String, 50);
    t.addField(QStringLiteral("audit_cnt"), TFieldType::Integer, 0);
    t.addField(QStringLiteral("docVmService_cnt"), TFieldType::Integer, 0);
    t.addField(QStringLiteral("check_cnt"), TFieldType::Integer, 0);
    t.open();
}

// An integer or float field from the answer's text; an empty or bad text
// leaves it empty.
void setNumber(TJTable& t, const char* field, const QString& text)
{
    const std::optional<double> v = AccountNumber(text);
    if (!v)
        return;
    TField* f = t.fieldByName(QLatin1String(field));
    if (f->dataType() == TFieldType::Float)
        f->setAsFloat(*v);
    else
        f->setAsInteger(qint64(*v));
}

void setText(TJTable& t, const char* field, const QString& text, int size)
{
    if (!text.isEmpty())
        t.fieldByName(QLatin1String(field))->setAsString(text.left(size));
}

TReportDataSource currentRowOf(const QString& name, TDataSet* table)
{
    TReportDataSource s;
    s.userName = name;
    s.dataSet = table;
    s.rangeBegin = 1;
    s.rangeEnd = 1;
    return s;
}

TReportDataSource everyRowOf(const QString& name, TDataSet* table)
{
    TReportDataSource s;
    s.userName = name;
    s.dataSet = table;
    return s;
}

} // namespace

void RegisterAccountReportFunctions()
{
    const QString category = QStringLiteral("Plinn");
    TReportFunctions::registerFunction(
        {QStringLiteral("ShortPersonName"), true, 1, 1, category,
         QStringLiteral("function ShortPersonName(const FIO : string) : string;"),
         QStringLiteral("Function returns the surname with the initials of the given names."),
         [](const QVariantList& a) { return QVariant(ShortPersonName(ReportValueText(a.value(0)))); }});
    if (!TReportFunctions::find(QStringLiteral("moneyInWordsRu"))) {
        TReportFunctions::registerFunction(
            {QStringLiteral("moneyInWordsRu"), true, 1, 1, category,
             QStringLiteral("function moneyInWordsRu(const value : extended) : string;"),
             QStringLiteral("Function returns sum of money in words in Russian."), [](const QVariantList& a) {
                 const QVariant& v = a.value(0);
                 bool ok = v.isNull();
                 const double amount = v.isNull() ? 0.0 : v.toDouble(&ok);
                 if (!ok)
                     throw Error(TranslateFmt(QStringLiteral("«%» не число"), {ReportValueText(v)}));
                 return QVariant(MoneyInWordsRu(TCurrency::fromDouble(amount)));
             }});
    }
}

QString TAccountReports::invoiceTemplate()
{
    return resourceText(QStringLiteral(":/tasks/AccountInvoice.xml"));
}

QString TAccountReports::actTemplate()
{
    return resourceText(QStringLiteral(":/tasks/AccountAct.xml"));
}

TAccountReports::TAccountReports(TDataSet& tbInvoice, TDataSet& tbAct)
    : m_invoice(currentRowOf(QStringLiteral("tbInvoice"), &tbInvoice))
    , m_act(currentRowOf(QStringLiteral("tbAct"), &tbAct))
    , m_vms(everyRowOf(QStringLiteral("tbActVm"), &tbActVm))
    , m_micromarkets(everyRowOf(QStringLiteral("tbActMicromarket"), &tbActMicromarket))
    , m_sms(everyRowOf(QStringLiteral("tbActSms"), &tbActSms))
{
    RegisterAccountReportFunctions();
    invoice.name = Translate(QStringLiteral("Счёт на оплату"));
    invoice.loadFromText(invoiceTemplate());
    invoice.addDataSource(&m_invoice);
    act.name = Translate(QStringLiteral("Акт"));
    act.loadFromText(actTemplate());
    for (TReportDataSource* s : {&m_act, &m_vms, &m_micromarkets, &m_sms})
        act.addDataSource(s);

    defineVmTable(tbActVm);
    defineVmTable(tbActMicromarket);
    tbActSms.setTrackChanges(false);
    tbActSms.addField(QStringLiteral("phone"), TFieldType::String, 30);
    tbActSms.addField(QStringLiteral("sms_cnt"), TFieldType::Integer, 0);
    tbActSms.addField(QStringLiteral("parts_count"), TFieldType::Integer, 0);
    tbActSms.addField(QStringLiteral("amount"), TFieldType::Float, 0);
    tbActSms.open();
}

TAccountReports::~TAccountReports()
{
    invoice.removeDataSource(&m_invoice);
    for (TReportDataSource* s : {&m_act, &m_vms, &m_micromarkets, &m_sms})
        act.removeDataSource(s);
}

void TAccountReports::loadActDetails(const QString& xml)
{
    for (TJTable* t : {&tbActVm, &tbActMicromarket, &tbActSms})
        t->emptyTable();
    const TAccountDocument d = TAccountDocument::parse(xml);
    for (const TAccountFields& r : d.rows(QStringLiteral("vms"))) {
        const bool micromarket = FieldText(r, QStringLiteral("isMicromarket")).trimmed() == QLatin1String("1");
        TJTable& t = micromarket ? tbActMicromarket : tbActVm;
        t.append();
        setNumber(t, "id", FieldText(r, QStringLiteral("id")));
        setText(t, "vm_model", FieldText(r, QStringLiteral("vm_model")), 50);
        setText(t, "vm_serialNumber", FieldText(r, QStringLiteral("vm_serialNumber")), 50);
        setNumber(t, "audit_cnt", FieldText(r, QStringLiteral("audit_cnt")));
        setNumber(t, "docVmService_cnt", FieldText(r, QStringLiteral("docVmService_cnt")));
        const QString checks = FieldText(r, QStringLiteral("check_cnt"));
        if (AccountNumber(checks).value_or(0) > 0)
            setNumber(t, "check_cnt", checks);
        t.post();
    }
    for (const TAccountFields& r : d.rows(QStringLiteral("sms"))) {
        tbActSms.append();
        setText(tbActSms, "phone", FieldText(r, QStringLiteral("phone")), 30);
        setNumber(tbActSms, "sms_cnt", FieldText(r, QStringLiteral("sms_cnt")));
        setNumber(tbActSms, "parts_count", FieldText(r, QStringLiteral("parts_count")));
        setNumber(tbActSms, "amount", FieldText(r, QStringLiteral("amount")));
        tbActSms.post();
    }
    for (TJTable* t : {&tbActVm, &tbActMicromarket, &tbActSms})
        t->first();
}

} // namespace zx
