#include "service/ServiceLineRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "service/ServiceHeaderRules.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceSaleQuantities.h"

namespace zx {

const std::vector<TServiceLineRule>& serviceSaleRules()
{
    // A rule joins with one line here, in its number's place.
    static const std::vector<TServiceLineRule> rules{
        {1, serviceFamilyCounterFields(), &serviceRuleFamilyQuantities},
        {3, serviceTotalQuantityFields(), &serviceRuleTotalQuantity},
        {4, serviceTestTotalQuantityFields(), &serviceRuleTestTotalQuantity},
        {5, serviceSaleTotalAmountFields(), &serviceRuleSaleTotalAmount},
        {6, serviceTestTotalAmountFields(), &serviceRuleTestTotalAmount},
    };
    return rules;
}

const std::vector<TServiceLineRule>& serviceConsumableRules()
{
    // A rule joins with one line here, in its number's place.
    static const std::vector<TServiceLineRule> rules{};
    return rules;
}

void runServiceLineRules(const std::vector<TServiceLineRule>& rules, TServiceCardData& d, TDataSet& lines,
                         TField& changed)
{
    if (changed.calculated())
        return;
    const QString name = changed.fieldName();
    for (const TServiceLineRule& rule : rules)
        if (rule.fields.contains(name, Qt::CaseInsensitive))
            rule.run(d, lines, changed);
}

bool serviceLineSet(TDataSet& lines, const char* name, const TJValue& value)
{
    TField* f = lines.findField(QLatin1String(name));
    if (!f)
        return false;
    const TJValue current = f->value();
    if (current.isNull() && value.isNull())
        return false;
    if (!current.isNull() && !value.isNull()) {
        if (current == value)
            return false;
        // The wire keeps integers and floats apart; a count of 5 and an
        // amount of 5.0 are the same value to the card.
        const bool numbers = (current.isInteger() || current.isFloat()) && (value.isInteger() || value.isFloat());
        if (numbers && current.toDouble() == value.toDouble())
            return false;
    }
    f->setValue(value);
    return true;
}

void bindServiceLineRules(TFmInterface* card)
{
    if (!card)
        return;
    auto fieldChangeBefore = card->OnFieldChange;
    card->OnFieldChange = [fieldChangeBefore](TFmFieldChangeArgs& a) {
        if (fieldChangeBefore)
            fieldChangeBefore(a);
        auto* fm = qobject_cast<TfmCard*>(a.fm);
        if (!fm || !a.field || !a.table || a.table == &fm->table)
            return;
        TConnectionServiceQuerySource source(TfmCard::connection());
        TServiceCardData d = serviceCardData(*fm, source);
        if (a.table == d.sales)
            runServiceLineRules(serviceSaleRules(), d, *a.table, *a.field);
        else if (a.table == d.fillers)
            runServiceLineRules(serviceConsumableRules(), d, *a.table, *a.field);
    };
}

} // namespace zx
