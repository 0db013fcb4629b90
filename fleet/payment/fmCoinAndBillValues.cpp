#include "fleet/payment/fmCoinAndBillValues.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"
#include "fleet/kit/FleetCardKit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zx {

namespace {

constexpr int kCbvMaxValues = 16;

double cbvNumber(const QString& item)
{
    // The cleaned text carries the user's decimal mark; stored texts use ".".
    QString text = CleanFloatText(item.trimmed());
    text.replace(LocaleFormatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (!ok)
        throw Error(TranslateFmt(QStringLiteral("\"%\" не является числом."), {item.trimmed()}));
    return n;
}

QString cbvText(double n)
{
    return QString::number(n, 'g', 15);
}

} // namespace

TfmCoinAndBillValues::TfmCoinAndBillValues(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmCoinAndBillValues"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    grid = new QTableWidget(0, 1, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(grid, 1);
    auto* side = new QVBoxLayout;
    auto* add = new QPushButton(Translate(QStringLiteral("Добавить")), this);
    add->setObjectName(QStringLiteral("btAdd"));
    auto* remove = new QPushButton(Translate(QStringLiteral("Удалить")), this);
    remove->setObjectName(QStringLiteral("btDelete"));
    side->addWidget(add);
    side->addWidget(remove);
    side->addStretch(1);
    body->addLayout(side);
    layout->addLayout(body);
    const TFleetDialogButtons buttons = addFleetDialogButtons(*this, *layout);
    buttons.ok->setDefault(false);
    buttons.ok->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { btAddClick(); });
    connect(remove, &QPushButton::clicked, this, [this] { btDeleteClick(); });
    connect(buttons.ok, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    resize(320, 360);
}

QList<double> TfmCoinAndBillValues::parseValues(const QString& text)
{
    QList<double> numbers;
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    for (const QString& item : text.split(separators, Qt::SkipEmptyParts))
        numbers << cbvNumber(item);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString TfmCoinAndBillValues::formatValues(QList<double> numbers)
{
    if (numbers.size() > kCbvMaxValues)
        throw Error(Translate(QStringLiteral("Количество номиналов не должно превышать 16.")));
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (double n : numbers)
        texts << cbvText(n);
    return texts.join(QStringLiteral("; "));
}

void TfmCoinAndBillValues::showValues()
{
    grid->setRowCount(0);
    for (double n : parseValues(values)) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, 0, new QTableWidgetItem(cbvText(n)));
    }
}

void TfmCoinAndBillValues::btAddClick()
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem);
    grid->setCurrentCell(row, 0);
    grid->editItem(grid->item(row, 0));
}

void TfmCoinAndBillValues::btDeleteClick()
{
    const int row = grid->currentRow();
    if (row >= 0 && row < grid->rowCount())
        grid->removeRow(row);
}

void TfmCoinAndBillValues::btOkClick()
{
    // A value still being typed counts.
    if (QWidget* editor = grid->focusWidget(); editor && editor != grid)
        grid->setFocus();
    QList<double> numbers;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* item = grid->item(row, 0);
        const QString text = item ? item->text().trimmed() : QString();
        if (!text.isEmpty())
            numbers << cbvNumber(text);
    }
    if (grid->rowCount() > kCbvMaxValues)
        throw Error(Translate(QStringLiteral("Количество номиналов не должно превышать 16.")));
    values = formatValues(numbers);
    accept();
}

void TfmCoinAndBillValues::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        // A text that cannot be read is not shown as an empty list: OK would
        // write the empty list over it.
        if (!Guarded([this] { showValues(); }))
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    QDialog::showEvent(event);
}

} // namespace zx
