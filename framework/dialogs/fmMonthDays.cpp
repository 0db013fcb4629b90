#include "framework/dialogs/fmMonthDays.h"

#include "core/gui/FormTranslator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

TfmMonthDays::TfmMonthDays(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMonthDays"));
    setWindowTitle(QStringLiteral("Дни месяца"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // A calendar's week rows: seven days a row.
    for (int day = 1; day <= 31; ++day) {
        auto* b = new QCheckBox(QString::number(day), this);
        b->setObjectName(QStringLiteral("c%1").arg(day));
        m_boxes[day - 1] = b;
        grid->addWidget(b, (day - 1) / 7, (day - 1) % 7);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btClear = new QPushButton(QStringLiteral("Снять выделение"), this);
    btClear->setObjectName(QStringLiteral("btClear"));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btClear);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btClear, &QPushButton::clicked, this, [this] {
        for (QCheckBox* b : m_boxes)
            b->setChecked(false);
    });
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

QList<int> TfmMonthDays::daysOf(const QString& text)
{
    QList<int> days;
    for (const QString& part : text.split(QStringLiteral(", "))) {
        bool ok = false;
        const int day = part.toInt(&ok);
        if (ok && day >= 1 && day <= 31 && !days.contains(day))
            days << day;
    }
    std::sort(days.begin(), days.end());
    return days;
}

QString TfmMonthDays::textOf(const QList<int>& days)
{
    QList<int> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int d : sorted)
        parts << QString::number(d);
    return parts.join(QStringLiteral(", "));
}

void TfmMonthDays::setDays(const QString& text)
{
    const QList<int> days = daysOf(text);
    for (int day = 1; day <= 31; ++day)
        m_boxes[day - 1]->setChecked(days.contains(day));
}

QList<int> TfmMonthDays::checkedDays() const
{
    QList<int> days;
    for (int day = 1; day <= 31; ++day)
        if (m_boxes[day - 1]->isChecked())
            days << day;
    return days;
}

QCheckBox* TfmMonthDays::box(int day) const
{
    return day >= 1 && day <= 31 ? m_boxes[day - 1] : nullptr;
}

std::function<int(TfmMonthDays&)>& TfmMonthDays::execDialog()
{
    static std::function<int(TfmMonthDays&)> exec = [](TfmMonthDays& d) { return d.exec(); };
    return exec;
}

bool TfmMonthDays::editDays(QWidget* parent, QString& text)
{
    TfmMonthDays dialog(parent);
    dialog.setDays(text);
    if (execDialog()(dialog) != QDialog::Accepted)
        return false;
    const QString chosen = dialog.daysText();
    if (chosen == text)
        return false;
    text = chosen;
    return true;
}

} // namespace zx
