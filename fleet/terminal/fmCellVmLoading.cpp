#include "fleet/terminal/fmCellVmLoading.h"

#include "core/gui/FormTranslator.h"
#include "fleet/kit/FleetCardKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

TfmCellVmLoading::TfmCellVmLoading(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmCellVmLoading"));
    setWindowTitle(QStringLiteral("Постамат"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите количество загружаемых продуктов"), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Количество:"), this));
    edQuantity = new QSpinBox(this);
    edQuantity->setObjectName(QStringLiteral("edQuantity"));
    edQuantity->setRange(1, 1000);
    edQuantity->setValue(1);
    row->addWidget(edQuantity, 1);
    layout->addLayout(row);
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    btOk = buttons.ok;
    btCancel = buttons.cancel;
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    TranslateComponent(this);
}

} // namespace zx
