/*
 * Lets the user enter a daily time window in two HH:mm editors and exchanges it with the caller as
 * fractions of a day. setTimes rounds the fractions to whole minutes for the editors, and start
 * and end turn the editors' times back. OK goes through accept, which keeps the dialog open when
 * both ends are equal.
 */
#include "analysis/downtime/fmVmErrorInterval.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace zx {

namespace {

QTime timeOfFraction(double fraction)
{
    // Rounding rather than truncating hides floating-point noise, and the remainder wraps a full
    // day: 0.9375 gives 1350, so 22:30, while 1.0 gives 1440, so 00:00.
    const int minutes = int(std::lround(fraction * 24 * 60)) % (24 * 60);
    return QTime(minutes / 60, minutes % 60);
}

double fractionOfTime(const QTime& time)
{
    return (time.hour() * 60 + time.minute()) / (24.0 * 60);
}

} // namespace

TfmVmErrorInterval::TfmVmErrorInterval(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmVmErrorInterval"));
    setWindowTitle(QStringLiteral("Интервал"));
    ed1 = new QTimeEdit(this);
    ed1->setObjectName(QStringLiteral("ed1"));
    ed1->setDisplayFormat(QStringLiteral("HH:mm"));
    ed2 = new QTimeEdit(this);
    ed2->setObjectName(QStringLiteral("ed2"));
    ed2->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Интервал:"), this));
    row->addWidget(ed1);
    row->addWidget(new QLabel(QStringLiteral("-"), this));
    row->addWidget(ed2);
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
    connect(btOk, &QPushButton::clicked, this, &TfmVmErrorInterval::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

void TfmVmErrorInterval::setTimes(double start, double end)
{
    ed1->setTime(timeOfFraction(start));
    ed2->setTime(timeOfFraction(end));
}

double TfmVmErrorInterval::start() const
{
    return fractionOfTime(ed1->time());
}

double TfmVmErrorInterval::end() const
{
    return fractionOfTime(ed2->time());
}

void TfmVmErrorInterval::accept()
{
    // Taking the focus from the editors makes them interpret text still being typed before the
    // times are compared.
    btOk->setFocus();
    const bool ok = Guarded([this] {
        // Equality alone is refused. A start later than the end, such as 22:00 - 06:00, is
        // accepted, so callers must expect start() > end().
        if (ed1->time().hour() == ed2->time().hour() && ed1->time().minute() == ed2->time().minute())
            throw Error(Translate(QStringLiteral("Конец интервала не должен совпадать с началом интервала.")));
    });
    if (ok)
        QDialog::accept();
}

} // namespace zx
