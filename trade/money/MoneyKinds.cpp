#include "trade/money/MoneyKinds.h"

#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

namespace zx {

namespace {

const QString kKindPosted = QStringLiteral("*");

void kindSwitches(TCover& c, const QString& table)
{
    c.setTable(table);
    c.setFrom(table + QStringLiteral(" Main"));
    c.setCanInsert(false);
    c.setCanCopyRec(false);
    c.setCanDelete(false);
}

} // namespace

void MoneyKindListCreate(TFmCreateArgs& a, const QString& table)
{
    TCover c = getCover(a.sel, a.fm);
    kindSwitches(c, table);
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.name"), QString(), kKindPosted).AddColumn(QStringLiteral("Наименование"));
    c.addModalCol(QStringLiteral("Main.default_cashFlowType_id tbCashFlowType id name"), QString(), kKindPosted)
        .AddColumn(QStringLiteral("ДДС по умолчанию"));
}

void MoneyKindCardCreate(TFmCreateArgs& a, const QString& table)
{
    TCover c = getCover(a.sel, a.fm);
    kindSwitches(c, table);
    c.addCol(QStringLiteral("Main.id"));
    const TCoverBuiltRow name =
        c.addCol(QStringLiteral("Main.name"), QString(), kKindPosted).AddField(QStringLiteral("Наименование"));
    if (auto* card = qobject_cast<TfmCard*>(a.fm); card && name.index >= 0)
        card->cardEdit->inspectorModel()->setRowReadOnly(name.index, true);
    c.addModalCol(QStringLiteral("Main.default_cashFlowType_id tbCashFlowType id name"), QString(), kKindPosted)
        .AddField(QStringLiteral("ДДС по умолчанию"), QStringLiteral("Modal"),
                  TfmManager::findFmInterface(QStringLiteral("fiCashFlowType")));
}

} // namespace zx
