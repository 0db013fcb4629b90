#include "fleet/payment/PMParamButtons.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Translate.h"
#include "fleet/payment/fmCoinAndBillValues.h"
#include "fleet/payment/fmCreditHoldPeriod.h"
#include "fleet/payment/fmPMActivePaymentSystems.h"
#include "fleet/payment/fmPMPaymentSystems.h"
#include "fleet/payment/fmPmCgBaInitString.h"
#include "fleet/payment/fmPmRecyclerInitString.h"

namespace zx {

namespace {

qint64 pmbInt(const TDataSet& t, const char* name)
{
    const TField* f = t.fieldByName(QLatin1String(name));
    return f->isNull() ? 0 : f->asLargeInt();
}

QString pmbText(const TDataSet& t, const char* name)
{
    return t.fieldByName(QLatin1String(name))->asString();
}

TField& pmbEdited(TDataSet& t, const char* name)
{
    if (!t.isEditing())
        t.edit();
    return *t.fieldByName(QLatin1String(name));
}

} // namespace

bool pmParamButtonClick(TDataSet& t, const QString& fieldName, QWidget* parent)
{
    const auto is = [&](const char* name) { return fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("pm_creditHoldPeriodDescr")) {
        TfmCreditHoldPeriod d(parent);
        d.setPeriod(pmbInt(t, "pm_creditHoldPeriod"));
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, "pm_creditHoldPeriod").setAsInteger(d.period());
    } else if (is("pm_coinValues") || is("pm_billValues")) {
        const bool coins = is("pm_coinValues");
        const char* field = coins ? "pm_coinValues" : "pm_billValues";
        TfmCoinAndBillValues d(parent);
        d.setWindowTitle(Translate(coins ? QStringLiteral("Принимаемые монеты") : QStringLiteral("Принимаемые купюры")));
        d.values = pmbText(t, field);
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, field).setAsString(d.values);
    } else if (is("pm_mdb_actMask_descr")) {
        TfmPMPaymentSystems d(parent);
        d.mask = int(pmbInt(t, "pm_mdb_actMask"));
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, "pm_mdb_actMask").setAsInteger(d.mask);
    } else if (is("pm_mps_descr")) {
        TfmPMActivePaymentSystems d(parent);
        d.value = int(pmbInt(t, "pm_mps"));
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, "pm_mps").setAsInteger(d.value);
    } else if (is("pm_CHGRStr_") || is("pm_BILLStr_")) {
        const bool coins = is("pm_CHGRStr_");
        const char* field = coins ? "pm_CHGRStr" : "pm_BILLStr";
        TfmPmCgBaInitString d(parent);
        d.setWindowTitle(Translate(coins ? QStringLiteral("Инициализационная строка монетоприёмника")
                                         : QStringLiteral("Инициализационная строка купюроприёмника")));
        d.initString = pmbText(t, field);
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, field).setAsString(d.initString);
    } else if (is("pm_RECLStr_")) {
        TfmPmRecyclerInitString d(parent);
        d.value = pmbInt(t, "pm_RECLStr");
        if (d.exec() == QDialog::Accepted)
            pmbEdited(t, "pm_RECLStr").setAsInteger(d.value);
    } else {
        return false;
    }
    return true;
}

} // namespace zx
