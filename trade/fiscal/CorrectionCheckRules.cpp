#include "trade/fiscal/CorrectionCheckRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/JValue.h"

#include <QDateTime>

#include <cstdint>

namespace zx {

namespace {

const TField* field(const TDataSet& t, const char* name)
{
    return t.findField(QLatin1String(name));
}

double amount(const TDataSet& t, const char* name)
{
    const TField* f = field(t, name);
    return f && !f->isNull() ? f->asFloat() : 0;
}

QString text(const TDataSet& t, const char* name)
{
    const TField* f = field(t, name);
    return f && !f->isNull() ? f->asString() : QString();
}

uint8_t byteOf(const TDataSet& t, const char* name)
{
    const TField* f = field(t, name);
    return f && !f->isNull() ? uint8_t(f->asInteger()) : uint8_t(0);
}

} // namespace

TCorrectionData CorrectionCheckData(const TDataSet& r, int taxationCode)
{
    TCorrectionData d;
    d.authorisedPerson = text(r, "employee_fio");
    d.authorisedPersonInn = text(r, "employee_inn");
    d.correctionType = byteOf(r, "correctionType");
    d.taxationSystem = uint8_t(taxationCode);
    d.cashAmount = amount(r, "cash_amount");
    d.cashlessAmount = amount(r, "cashless_amount");
    d.prepaymentAmount = amount(r, "prepayment");
    d.postpaymentAmount = amount(r, "postpayment");
    d.counterProvisionAmount = amount(r, "oppositePayment");
    d.vatFullAmount = amount(r, "nds_18_amount");
    d.vatReducedAmount = amount(r, "nds_10_amount");
    d.vatZeroAmount = amount(r, "nds_0_amount");
    d.noVatAmount = amount(r, "nds_no_amount");
    d.vatFullCalcAmount = amount(r, "nds_18_118_amount");
    d.vatReducedCalcAmount = amount(r, "nds_10_110_amount");
    d.baseDocName = text(r, "baseDocName");
    const TField* date = field(r, "baseDocDate");
    d.baseDocDate = date && !date->isNull() ? DateTimeToDays(date->asDateTime()) : 0;
    d.baseDocNo = text(r, "baseDocNo");
    d.paymentType = byteOf(r, "paymentType_id");
    d.automaticDeviceNo = text(r, "serialNumber");
    d.settlementAddress = text(r, "address");
    d.settlementPlace = text(r, "place");
    return d;
}

bool CorrectionCheckPrinted(const TDataSet& record)
{
    const TField* fd = field(record, "fd");
    return fd && !fd->isNull() && fd->asLargeInt() >= 1;
}

QString CorrectionCheckDropQuestion()
{
    return QStringLiteral("Чек коррекции уже напечатан (ФД %). Закрыть без сохранения?");
}

QString CorrectionCheckTimeoutQuestion()
{
    return QStringLiteral("Сервер не ответил вовремя: чек коррекции мог быть уже напечатан. Отправить запрос ещё раз? "
                          "Сервер узнает повторный запрос и вернёт уже напечатанный чек, второй не напечатает.");
}

QString CorrectionCheckStoredText()
{
    return QStringLiteral("Нельзя изменять созданный чек коррекции.");
}

QString CorrectionCheckNoTaxationCodeText()
{
    return QStringLiteral("Не определён код системы налогообложения.");
}

} // namespace zx
