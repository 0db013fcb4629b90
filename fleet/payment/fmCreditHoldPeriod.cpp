/*
 * Asks for a credit hold period with two radio buttons and a box of seconds. The caller hands over
 * a stored period with setPeriod() and reads period() once the dialog is accepted. No separate
 * result field exists: the controls themselves hold the state, and 0 stands for a credit that is
 * never reset.
 */
#include "fleet/payment/fmCreditHoldPeriod.h"

#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

TfmCreditHoldPeriod::TfmCreditHoldPeriod(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmCreditHoldPeriod"));
    setWindowTitle(Translate(QStringLiteral("Время удержания кредита")));
    auto* layout = new QVBoxLayout(this);
    rbZero = new QRadioButton(Translate(QStringLiteral("Не сбрасывать кредит")), this);
    rbZero->setObjectName(QStringLiteral("rbZero"));
    rbZero->setChecked(true);
    rbValue = new QRadioButton(Translate(QStringLiteral("Сбрасывать кредит через")), this);
    rbValue->setObjectName(QStringLiteral("rbValue"));
    edValue = new QSpinBox(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setRange(60, 300);
    edValue->setValue(60);
    edValue->setAlignment(Qt::AlignRight);
    layout->addWidget(rbZero);
    auto* row = new QHBoxLayout;
    row->addWidget(rbValue);
    row->addWidget(edValue);
    row->addWidget(new QLabel(Translate(QStringLiteral("секунд")), this));
    row->addStretch(1);
    layout->addLayout(row);
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfmCreditHoldPeriod::setPeriod(qint64 period)
{
    if (period > 0) {
        rbValue->setChecked(true);
        // Bounded while still 64-bit, so a huge period cannot wrap in the cast to int: 20 becomes
        // 60, 120 stays, 1000 becomes 300.
        edValue->setValue(int(qBound(qint64(edValue->minimum()), period, qint64(edValue->maximum()))));
    } else {
        // Negative periods land here too. edValue keeps its number, which period() ignores while
        // rbZero is checked.
        rbZero->setChecked(true);
    }
}

int TfmCreditHoldPeriod::period() const
{
    return rbZero->isChecked() ? 0 : edValue->value();
}

void TfmCreditHoldPeriod::keyPressEvent(QKeyEvent* event)
{
    // Enter in the radio buttons or the edit confirms; Escape cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepts directly instead of passing Enter on to QDialog, which would click a default
        // button if there is one.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zx
