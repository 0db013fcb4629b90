#include "fleet/machine/fmRunMotor.h"

#include "core/text/Translate.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

namespace zx {

namespace {

QSpinBox* motorSpin(QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QStringLiteral("edMotor"));
    spin->setRange(11, 99);
    spin->setValue(11);
    return spin;
}

} // namespace

TfmRunMotor::TfmRunMotor(QWidget* parent)
    : TfmCommandDialog(QStringLiteral("Запуск мотора"), QStringLiteral("Укажите номер мотора"), parent)
{
    setObjectName(QStringLiteral("TfmRunMotor"));
    edMotor = motorSpin(this);
    fields()->addRow(Translate(QStringLiteral("Номер мотора:")), edMotor);
}

TfmBcRunMotor::TfmBcRunMotor(QWidget* parent)
    : TfmCommandDialog(QStringLiteral("Запуск мотора"), QStringLiteral("Укажите номер мотора"), parent)
{
    setObjectName(QStringLiteral("TfmBcRunMotor"));
    edSnackNo = new QComboBox(this);
    edSnackNo->setObjectName(QStringLiteral("edSnackNo"));
    edSnackNo->addItems({QStringLiteral("A"), QStringLiteral("B")});
    edMotor = motorSpin(this);
    fields()->addRow(Translate(QStringLiteral("Номер мотора:")), edMotor);
    fields()->addRow(QString(), edSnackNo);
}

QString TfmBcRunMotor::cellCode() const
{
    return edSnackNo->currentText() + edMotor->text();
}

} // namespace zx
