/*
 * Edits two prices of a service hour, for working days and for days off, kept on the server as two
 * constants. The price editor sends its parsing and formatting through TParamsCodec, the codec
 * load() and save() also use, so typed, shown and stored numbers follow one set of rules. The
 * editors stay disabled until load() has filled them.
 */
#include "mainwindow/fmServiceStandardHourPrice.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "mainwindow/ParamsCodec.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zx {

namespace {
// Working days first, days off second; load() and save() rely on this order.
const std::vector<int> kStandardHourConsts{1010, 1011};
} // namespace

TPriceSpinBox::TPriceSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(2);
    setRange(0, 999999999.99);
    setGroupSeparatorShown(false);
}

// Judges the text while it is typed. Empty text, or allowed characters that do not yet form a
// number, are Intermediate, so typing can go on. A letter or a minus sign is Invalid and the key
// is refused, as is a number above 999999999.99.
QValidator::State TPriceSpinBox::validate(QString& input, int&) const
{
    if (input.trimmed().isEmpty())
        return QValidator::Intermediate;
    for (QChar c : input)
        if (!(c.isDigit() || c == u',' || c == u'.' || c.isSpace() || c == QChar(0x00a0)))
            return QValidator::Invalid;
    bool ok = false;
    const double value = TParamsCodec::typedDecimal(input, &ok);
    if (!ok)
        return QValidator::Intermediate;
    return value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

// Must accept the same forms as validate(), or an accepted text would turn into another value.
double TPriceSpinBox::valueFromText(const QString& text) const
{
    return TParamsCodec::typedDecimal(text);
}

QString TPriceSpinBox::textFromValue(double value) const
{
    return TParamsCodec::decimalStored(value);
}

TfmServiceStandardHourPrice::TfmServiceStandardHourPrice(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmServiceStandardHourPrice"),
                    QStringLiteral("Стоимость нормо-часа сервисных работ"), parent)
{
    timer()->setObjectName(QStringLiteral("Timer1"));
    auto* form = new QFormLayout;
    edWorkDay = new TPriceSpinBox(this);
    edWorkDay->setObjectName(QStringLiteral("edWorkDay"));
    edHoliday = new TPriceSpinBox(this);
    edHoliday->setObjectName(QStringLiteral("edHoliday"));
    form->addRow(Translate(QStringLiteral("Стоимость нормо-часа в рабочие дни:")), edWorkDay);
    form->addRow(Translate(QStringLiteral("Стоимость нормо-часа в выходные дни:")), edHoliday);
    content()->addLayout(form);
    finishLayout();
    // Nothing to edit before the server's values are in.
    edWorkDay->setEnabled(false);
    edHoliday->setEnabled(false);
    for (TPriceSpinBox* e : {edWorkDay, edHoliday})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { setModified(); });
}

void TfmServiceStandardHourPrice::load()
{
    const QStringList v = TSystemRequests(connection()).getConsts(kStandardHourConsts, kTimeoutSec);
    // A reply of the wrong size throws before either editor is filled or enabled.
    if (v.size() != 2)
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    edWorkDay->setValue(TParamsCodec::decimal(v[0]));
    edHoliday->setValue(TParamsCodec::decimal(v[1]));
    edWorkDay->setEnabled(true);
    edHoliday->setEnabled(true);
}

// Sends nothing when nothing was changed; otherwise both prices go together.
void TfmServiceStandardHourPrice::save()
{
    if (!modified())
        return;
    // A value the user is still typing counts as typed.
    edWorkDay->interpretText();
    edHoliday->interpretText();
    TSystemRequests(connection())
        .setConsts(kStandardHourConsts,
                   {TParamsCodec::decimalStored(edWorkDay->value()), TParamsCodec::decimalStored(edHoliday->value())},
                   kTimeoutSec);
}

} // namespace zx
