#include "service/ServiceLineRules.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "service/ServiceHeaderRules.h"
#include "service/ServiceConsumableQuantities.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceSaleQuantities.h"
#include "service/ServiceSnackQuantities.h"

namespace zx {

const std::vector<TServiceLineRule>& serviceSaleRules()
{
    // A rule joins with one line here, in its number's place.
    static const std::vector<TServiceLineRule> rules{
        {1, serviceFamilyCounterFields(), &serviceRuleFamilyQuantities},
        {2, {QStringLiteral("snack_in_quantity")}, &serviceSaleCellLoadingCheck},
        {3, serviceTotalQuantityFields(), &serviceRuleTotalQuantity},
        {4, serviceTestTotalQuantityFields(), &serviceRuleTestTotalQuantity},
        {5, serviceSaleTotalAmountFields(), &serviceRuleSaleTotalAmount},
        {6, serviceTestTotalAmountFields(), &serviceRuleTestTotalAmount},
        {7, {QStringLiteral("snack_old_reg_quantity"), QStringLiteral("total_quantity")}, &serviceSaleOpeningRest},
        {8, {QStringLiteral("snack_old_begin_quantity"), QStringLiteral("snack_old_posting_quantity"), QStringLiteral("snack_out_quantity"), QStringLiteral("snack_complaint_quantity")}, &serviceSaleClosingRest},
        {9, {QStringLiteral("snack_old_fact_quantity"), QStringLiteral("snack_old_begin_quantity")}, &serviceSaleSurplusByCount},
        {10, {QStringLiteral("snack_old_posting_quantity"), QStringLiteral("snack_old_posting_price")}, &serviceSaleOldPostingAmount},
        {11, {QStringLiteral("snack_old_end_quantity")}, &serviceSaleNewBegin},
        {12, {QStringLiteral("snack_new_begin_quantity"), QStringLiteral("snack_new_posting_quantity"), QStringLiteral("snack_in_quantity")}, &serviceSaleNewEnd},
        {13, {QStringLiteral("snack_volume"), QStringLiteral("snack_new_end_quantity")}, &serviceSaleEmptyPlaces},
        {14, {QStringLiteral("snack_empty_cells")}, &serviceSaleTypedEmptyPlaces},
        {15, {QStringLiteral("snack_old_posting_quantity"), QStringLiteral("nomenclature_id")}, &serviceSaleOldPostingPrice},
        {16, {QStringLiteral("snack_new_posting_quantity"), QStringLiteral("new_nomenclature_id")}, &serviceSaleNewPostingPrice},
        {17, {QStringLiteral("snack_new_posting_quantity"), QStringLiteral("snack_new_posting_price")}, &serviceSaleNewPostingAmount},
        {18, {QStringLiteral("snack_in_quantity")}, &serviceSaleNothingLoaded},
        {100, {QStringLiteral("new_normal_price")}, &serviceSalePricesFollow},
    };
    return rules;
}

const std::vector<TServiceLineRule>& serviceConsumableRules()
{
    // A rule joins with one line here, in its number's place.
    static const std::vector<TServiceLineRule> rules{
        {1, {QStringLiteral("nomenclature_id"), QStringLiteral("new_nomenclature_id"), QStringLiteral("old_posting_okei_id"), QStringLiteral("in_okei_id"), QStringLiteral("new_posting_okei_id")}, &serviceFillerUnits},
        {2, serviceContainerFields({QStringLiteral("old_fact_quantity"), QStringLiteral("old_reg_quantity")}), &serviceFillerSurplusByCount},
        {3, {QStringLiteral("old_begin_quantity"), QStringLiteral("old_posting_quantity"), QStringLiteral("out_quantity")}, &serviceFillerClosingRest},
        {4, {QStringLiteral("old_posting_quantity"), QStringLiteral("nomenclature_id")}, &serviceFillerOldPostingPrice},
        {5, {QStringLiteral("new_posting_quantity"), QStringLiteral("new_nomenclature_id")}, &serviceFillerNewPostingPrice},
        {6, {QStringLiteral("old_posting_quantity"), QStringLiteral("old_posting_price"), QStringLiteral("old_posting_coeff"), QStringLiteral("gram_receipt"), QStringLiteral("base_weight")}, &serviceFillerOldPostingAmount},
        {7, serviceContainerFields({QStringLiteral("new_nomenclature_id"), QStringLiteral("old_reg_quantity"), QStringLiteral("old_posting_quantity"), QStringLiteral("old_begin_quantity"), QStringLiteral("out_quantity")}), &serviceFillerNewBegin},
        {8, {QStringLiteral("new_begin_quantity"), QStringLiteral("new_posting_quantity"), QStringLiteral("in_quantity"), QStringLiteral("new_base_weight"), QStringLiteral("new_gram_receipt"), QStringLiteral("in_coeff")}, &serviceFillerNewEnd},
        {9, {QStringLiteral("new_posting_quantity"), QStringLiteral("new_posting_price"), QStringLiteral("new_gram_receipt"), QStringLiteral("new_posting_coeff"), QStringLiteral("new_base_weight")}, &serviceFillerNewPostingAmount},
    };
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
