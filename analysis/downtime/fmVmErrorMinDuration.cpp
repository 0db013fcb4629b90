/*
 * Builds a small modal form around one spin box for a minimum duration in minutes. The caller sets
 * and reads the value through the public ed, and OK and Cancel merely close the dialog with the
 * matching result.
 */
#include "analysis/downtime/fmVmErrorMinDuration.h"

#include "core/gui/FormTranslator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zx {

TfmVmErrorMinDuration::TfmVmErrorMinDuration(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmErrorMinDuration"));
    setWindowTitle(QStringLiteral("Минимальная длительность"));
    ed = new QSpinBox(this);
    ed->setObjectName(QStringLiteral("ed"));
    // The upper bound is the number of minutes in a day, 24 * 60. QSpinBox clamps to the range, so
    // setting 0 shows 1 and the result is at least one minute.
    ed->setRange(1, 1440);
    ed->setSingleStep(5);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Минимальная длительность:"), this));
    row->addWidget(ed);
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

} // namespace zx
