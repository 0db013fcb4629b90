/*
 * Asks for the interval of dates that the calendar of working days is to be filled for. Both edits
 * start from defaultWorkdayInterval, and the OK button and the Enter key lead to the same
 * validateAndAccept. That method reads the dates, has workdayIntervalProblem judge them and closes
 * the dialog if there is no complaint. So after an accepted exec, dateFrom and dateTo give valid
 * dates in the right order.
 */
#include "reference/fmWorkdayInfill.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/grid/NullableDateEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

// 15 March gives 15 March to 15 April; 31 January gives an end of 28 February, or 29 in a leap
// year.
TWorkdayInterval defaultWorkdayInterval(const QDate& today)
{
    // addMonths keeps the day where the next month has it and otherwise
    // stops at that month's last day.
    return {today, today.addMonths(1)};
}

// Returns the first problem found, untranslated, or an empty string for a good interval. Validity
// is checked before order, so the comparison sees two real dates. Equal dates pass: an interval
// may be a single day.
QString workdayIntervalProblem(const QDate& from, const QDate& to)
{
    if (!from.isValid())
        return QStringLiteral("Введите дату начала интервала.");
    if (!to.isValid())
        return QStringLiteral("Введите дату окончания интервала.");
    if (to < from)
        return QStringLiteral("Задан неверный интервал дат.");
    return QString();
}

TfmWorkdayInfill::TfmWorkdayInfill(QWidget* parent, const QDate& today)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Заполнение справочника рабочих дней"));
    setObjectName(QStringLiteral("fmWorkdayInfill"));

    m_ed1 = new TNullableDateEdit(this);
    m_ed1->setObjectName(QStringLiteral("ed1"));
    m_ed2 = new TNullableDateEdit(this);
    m_ed2->setObjectName(QStringLiteral("ed2"));
    const TWorkdayInterval interval = defaultWorkdayInterval(today);
    m_ed1->setValue(interval.from);
    m_ed2->setValue(interval.to);
    m_ed1->installEventFilter(this);
    m_ed2->installEventFilter(this);

    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Интервал дат:"), this));
    dates->addWidget(m_ed1);
    dates->addWidget(new QLabel(QStringLiteral("-"), this));
    dates->addWidget(m_ed2);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    QFont bold = m_ok->font();
    bold.setBold(true);
    m_ok->setFont(bold);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, [this] { Guarded([this] { validateAndAccept(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateComponent(this);
}

// Blank text counts as no date, whatever value() holds, so a cleared edit is reported as missing.
QDate TfmWorkdayInfill::dateFrom() const
{
    return m_ed1->text().trimmed().isEmpty() ? QDate() : m_ed1->value();
}

QDate TfmWorkdayInfill::dateTo() const
{
    return m_ed2->text().trimmed().isEmpty() ? QDate() : m_ed2->value();
}

// Throws on a bad interval and leaves the dialog open, so callers run it under Guarded.
void TfmWorkdayInfill::validateAndAccept()
{
    const QString problem = workdayIntervalProblem(dateFrom(), dateTo());
    if (!problem.isEmpty())
        throw Error(Translate(problem));
    accept();
}

bool TfmWorkdayInfill::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_ed1 || watched == m_ed2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key, Enter the one on the keypad. Reporting the event as handled
        // keeps the key from the edit and from the default button, which would otherwise validate
        // a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { validateAndAccept(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zx
