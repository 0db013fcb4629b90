#include "fleet/machine/fmBcCredit.h"

#include "core/text/Translate.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

namespace zx {

TfmBcCredit::TfmBcCredit(QWidget* parent)
    : TfmCommandDialog(QStringLiteral("Внесение кредита"), QStringLiteral("Укажите кредит, вносимый в торговый автомат"),
                       parent)
{
    setObjectName(QStringLiteral("TfmBcCredit"));
    lbAmount = new QLabel(Translate(QStringLiteral("Кредит:")), this);
    lbAmount->setObjectName(QStringLiteral("lbAmount"));
    edAmount = new QDoubleSpinBox(this);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setDecimals(2);
    edAmount->setRange(0.01, 1000000);
    edAmount->setValue(11);
    fields()->addRow(lbAmount, edAmount);
}

void TfmBcCredit::captionForCashOut()
{
    setWindowTitle(Translate(QStringLiteral("Выдача суммы наличными")));
    lbTop->setText(Translate(QStringLiteral("Укажите сумму к выдаче")));
    lbAmount->setText(Translate(QStringLiteral("Сумма:")));
}

} // namespace zx
