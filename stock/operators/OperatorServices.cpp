#include "stock/operators/OperatorServices.h"

#include "core/connection/JClient.h"
#include "stock/operators/EmplDistrReport.h"
#include "stock/operators/TtnReport.h"
#include "stock/operators/WaybillGoods.h"
#include "stock/operators/fmDocEmplDistrDialog.h"
#include "stock/operators/fmOperatorGoodsDialog.h"
#include "stock/rules/StockClient.h"

#include <QCheckBox>
#include <QSpinBox>

namespace zx {

bool executeOperatorGoodsDialog(QWidget* parent, TOperatorGoodsOptions& options)
{
    TfmOperatorGoodsDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.interval = dialog.edInterval->value();
    options.percent = dialog.edPercent->value();
    options.allNomenclatures = dialog.chbAllNomenclatures->isChecked();
    options.defineKeepingTime = dialog.chbDefineKeepingTime->isChecked();
    options.keepingTimeShift = dialog.edKeepingTimeShift->value();
    return true;
}

bool executeDocEmplDistrDialog(QWidget* parent, TEmplDistrsOptions& options)
{
    TfmDocEmplDistrDialog dialog(stockClient(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.warehouseId = dialog.warehouseId();
    options.interval = dialog.edInterval->value();
    options.percent = dialog.edPercent->value();
    options.allNomenclatures = dialog.chbAllNomenclatures->isChecked();
    options.separateByPoints = dialog.chbSeparateByPoints->isChecked();
    options.skipOnError = dialog.chbSkipOnError->isChecked();
    options.isActual = dialog.chbIsActual->isChecked();
    options.defineKeepingTime = dialog.chbDefineKeepingTime->isChecked();
    options.keepingTimeShift = dialog.edKeepingTimeShift->value();
    return true;
}

std::shared_ptr<TReport> emplDistrCardReport()
{
    return TEmplDistrReport::cardReport();
}

std::shared_ptr<TReport> emplDistrCardVMReport()
{
    return TEmplDistrReport::vmReport();
}

std::shared_ptr<TReport> ttnReport()
{
    return TTtnReport::report();
}

void fiDocWaybillCardActionClick(TFmActionArgs& a)
{
    TWaybillGoods::actionClick(a);
}

void fiDocWaybillCardGridDrawFooter(TFmGridDrawArgs& a)
{
    TWaybillGoods::gridDrawFooter(a);
}

} // namespace zx
