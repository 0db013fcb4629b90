/*
 * Lets the user tick days of a month, and converts the ticks to and from a bit mask, a sorted list
 * and a text such as "1, 15, 31". The check boxes are the only state: setMask() and setDays()
 * write them, mask() and checkedDays() read them back. editDays() and EditMonthDays() wrap this in
 * a modal run on the caller's value, which changes only after OK.
 */
#include "framework/dialogs/fmMonthDays.h"

#include "core/text/Translate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

TfmMonthDays::TfmMonthDays(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmMonthDays"));
    setWindowTitle(Translate(QStringLiteral("Дни месяца")));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Day d sits at index d - 1 of the array, a rule all methods here rely on. Rows hold ten days,
    // so day 31 has index 30 and lands alone in row 3, column 0.
    for (int d = 1; d <= 31; ++d) {
        auto* box = new QCheckBox(QString::number(d), this);
        box->setObjectName(QStringLiteral("c") + QString::number(d));
        c[size_t(d - 1)] = box;
        grid->addWidget(box, (d - 1) / 10, (d - 1) % 10);
    }
    layout->addLayout(grid);

    lbClear = new QLabel(QStringLiteral("<a href=\"clear\">") + Translate(QStringLiteral("Снять выделение")) +
                             QStringLiteral("</a>"),
                         this);
    lbClear->setObjectName(QStringLiteral("lbClear"));
    lbClear->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link's target is just a marker; activating it clears the boxes and opens nothing.
    connect(lbClear, &QLabel::linkActivated, this, [this] { lbClearClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbClear);
    buttons->addStretch();
    btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Otherwise the button would become the default one on getting the focus, and Enter would
    // cancel instead of confirming.
    btCancel->setAutoDefault(false);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TfmMonthDays::lbClearClick()
{
    for (QCheckBox* box : c)
        box->setChecked(false);
}

// Bit d - 1 stands for day d: mask 5 (binary 101) ticks days 1 and 3. The mask is shifted as
// unsigned, and its top bit, which has no day, is ignored.
void TfmMonthDays::setMask(int mask)
{
    for (int d = 1; d <= 31; ++d)
        c[size_t(d - 1)]->setChecked((quint32(mask) >> (d - 1)) & 1u);
}

// The reverse of setMask(). Day 31 uses bit 30, so the result is never negative.
int TfmMonthDays::mask() const
{
    quint32 mask = 0;
    for (int d = 1; d <= 31; ++d)
        if (c[size_t(d - 1)]->isChecked())
            mask |= 1u << (d - 1);
    return int(mask);
}

// Parts that are not numbers from 1 to 31 and repeated days are dropped without an error: "3, 1,
// 3, 40, x" gives 1 and 3. The separator is a comma with a space, so "1,2" is one unreadable part
// and gives nothing.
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

// Sorts a copy and joins it with the separator daysOf() splits on. Unlike daysOf() it neither
// checks the range nor removes repeats.
QString TfmMonthDays::textOf(const QList<int>& days)
{
    QList<int> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int d : sorted)
        parts << QString::number(d);
    return parts.join(QStringLiteral(", "));
}

// Replaces the whole selection: days missing from the text are unticked, and an empty text clears
// all.
void TfmMonthDays::setDays(const QString& text)
{
    const QList<int> days = daysOf(text);
    for (int day = 1; day <= 31; ++day)
        c[size_t(day - 1)]->setChecked(days.contains(day));
}

QList<int> TfmMonthDays::checkedDays() const
{
    QList<int> days;
    for (int day = 1; day <= 31; ++day)
        if (c[size_t(day - 1)]->isChecked())
            days << day;
    return days;
}

// Null for a day outside 1 to 31, so callers have to check before using it.
QCheckBox* TfmMonthDays::box(int day) const
{
    return day >= 1 && day <= 31 ? c[size_t(day - 1)] : nullptr;
}

// Returns a reference to one shared function, so assigning to it replaces how editDays() runs the
// dialog everywhere.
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
    // Texts are compared, not sets of days, and true means that the caller's text was really
    // replaced.
    if (chosen == text)
        return false;
    text = chosen;
    return true;
}

// Unlike editDays() this runs the dialog directly and returns true on every OK, even when the mask
// is the same as before.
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
