/*
 * Builds a modal picker of month days and converts between its tick boxes and an integer mask.
 * EditMonthDays drives the sequence: setMask ticks the boxes, exec runs the dialog, and mask()
 * gathers the ticks again after OK. The bit arithmetic is left to MonthDaysOf and MonthDaysMask,
 * so the code here handles only lists of day numbers and the shift between day d and array slot d
 * - 1.
 */
#include "logistics/field/fmMonthDays.h"

#include "core/text/Translate.h"
#include "logistics/LogisticsServices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace zx {

TfmMonthDays::TfmMonthDays(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmMonthDays"));
    setWindowTitle(Translate(QStringLiteral("Дни месяца")));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int d = 1; d <= 31; ++d) {
        auto* box = new QCheckBox(QString::number(d), this);
        box->setObjectName(QStringLiteral("c") + QString::number(d));
        c[size_t(d - 1)] = box;
        // Day 10 lands at row 0, column 9, day 11 at row 1, column 0, and day 31 alone in row 3.
        grid->addWidget(box, (d - 1) / 10, (d - 1) % 10);
    }
    layout->addLayout(grid);

    lbClear = new QLabel(QStringLiteral("<a href=\"clear\">") + Translate(QStringLiteral("Снять выделение")) +
                             QStringLiteral("</a>"),
                         this);
    lbClear->setObjectName(QStringLiteral("lbClear"));
    lbClear->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(lbClear, &QLabel::linkActivated, this, [this] { lbClearClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbClear);
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Without auto-default, Enter goes to OK even while Cancel has the focus.
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TfmMonthDays::setMask(int mask)
{
    // Each box is set either way, so ticks from an earlier mask do not survive. Days 1 and 15
    // correspond to 1 + 16384 = 16385.
    const QList<int> days = MonthDaysOf(mask);
    for (int d = 1; d <= 31; ++d)
        c[size_t(d - 1)]->setChecked(days.contains(d));
}

int TfmMonthDays::mask() const
{
    QList<int> days;
    for (int d = 1; d <= 31; ++d)
        if (c[size_t(d - 1)]->isChecked())
            days << d;
    return MonthDaysMask(days);
}

void TfmMonthDays::lbClearClick()
{
    for (QCheckBox* box : c)
        box->setChecked(false);
}

bool EditMonthDays(QWidget* parent, int& mask)
{
    TfmMonthDays dialog(parent);
    dialog.setMask(mask);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    mask = dialog.mask();
    return true;
}

} // namespace zx
