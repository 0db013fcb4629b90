/*
 * Edits a 16-bit choice of numbered boxes, or automatic, as one integer. The caller sets value
 * before showing; the show event spreads its bits over the boxes, and OK sums the checked ones
 * back into value. Since 0 means automatic, choosing a value with nothing checked comes back as
 * automatic the next time.
 */
#include "fleet/payment/fmPmRecyclerInitString.h"

#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zx {

TfmPmRecyclerInitString::TfmPmRecyclerInitString(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPmRecyclerInitString"));
    setWindowTitle(Translate(QStringLiteral("Инициализационная строка ресайклера")));
    auto* layout = new QVBoxLayout(this);
    chbAuto = new QRadioButton(Translate(QStringLiteral("Автоматически")), this);
    chbAuto->setObjectName(QStringLiteral("chbAuto"));
    chbAuto->setChecked(true);
    chbValue = new QRadioButton(Translate(QStringLiteral("Значение")), this);
    chbValue->setObjectName(QStringLiteral("chbValue"));
    layout->addWidget(chbAuto);
    layout->addWidget(chbValue);
    auto* boxes = new QGridLayout;
    for (int n = 0; n < 16; ++n) {
        auto* b = new QCheckBox(QString::number(n), this);
        b->setObjectName(QStringLiteral("ed%1").arg(n));
        boxes->addWidget(b, n / 8, n % 8);
        // The position in eds is the bit number: showValue() and chosenValue() both rely on box n
        // being eds[n].
        eds << b;
    }
    layout->addLayout(boxes);
    connect(chbAuto, &QRadioButton::toggled, this, [this] { enableBoxes(); });
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        value = chosenValue();
        accept();
    });
    layout->setSizeConstraint(QLayout::SetFixedSize);
    enableBoxes();
}

void TfmPmRecyclerInitString::showValue()
{
    if (value != 0) {
        chbValue->setChecked(true);
        // A value of 5 has bits 0 and 2 set, so the boxes labelled 0 and 2 are checked and the
        // rest cleared.
        for (int n = 0; n < 16; ++n)
            eds[n]->setChecked((value >> n) & 1);
    } else {
        // The boxes keep their marks here, but chosenValue() skips them while automatic is chosen.
        chbAuto->setChecked(true);
    }
    enableBoxes();
}

qint64 TfmPmRecyclerInitString::chosenValue() const
{
    // Stays 0 for automatic; otherwise boxes 1 and 3 give 2 + 8 = 10.
    qint64 v = 0;
    if (chbValue->isChecked())
        for (int n = 0; n < 16; ++n)
            if (eds[n]->isChecked())
                v |= qint64(1) << n;
    return v;
}

void TfmPmRecyclerInitString::enableBoxes()
{
    for (QCheckBox* b : eds)
        b->setEnabled(chbValue->isChecked());
}

void TfmPmRecyclerInitString::showEvent(QShowEvent* event)
{
    showValue();
    QDialog::showEvent(event);
}

} // namespace zx
