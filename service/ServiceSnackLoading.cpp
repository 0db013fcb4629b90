#include "service/ServiceSnackLoading.h"

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Format.h"
#include "core/text/Translate.h"
#include "reference/ReferenceServices.h"
#include "service/ServiceQuerySource.h"

#include <QDateTime>

#include <cmath>

namespace zx {

namespace {

int snackLoadingMax0(int x)
{
    return x > 0 ? x : 0;
}

QDate snackLoadingReadDate(const QString& text)
{
    // Eight digits, day, month and year; anything else is not a date.
    const int day = StrToInt(text.mid(0, 2));
    const int month = StrToInt(text.mid(2, 2));
    const int year = StrToInt(text.mid(4));
    const QDate date(year, month, day);
    if (text.size() != 8 || !date.isValid())
        throw ConvertError(TranslateFmt(QStringLiteral("\"%\" не является датой."), {text}));
    return date;
}

} // namespace

std::vector<TSnackBatch> readSnackBatchText(const QString& text)
{
    std::vector<TSnackBatch> batches;
    for (QString line : text.split(QLatin1Char('\r'), Qt::SkipEmptyParts)) {
        // A text that went through a Windows memo may carry line feeds too.
        line.remove(QLatin1Char('\n'));
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            throw ConvertError(TranslateFmt(QStringLiteral("\"%\" не является целым числом."), {line}));
        TSnackBatch batch;
        batch.quantity = StrToInt(line.left(tab));
        const QString date = line.mid(tab + 1);
        if (!date.isEmpty())
            batch.keepingTime = snackLoadingReadDate(date);
        batches.push_back(batch);
    }
    return batches;
}

TSnackLoading writeSnackBatchText(const std::vector<TSnackBatch>& rows)
{
    TSnackLoading out;
    if (rows.size() == 1 && !rows.front().keepingTime.isValid()) {
        out.quantity = rows.front().quantity;
        return out;
    }
    QString text;
    for (const TSnackBatch& row : rows) {
        if (row.quantity <= 0)
            continue;
        out.quantity += row.quantity;
        text += QString::number(row.quantity) + QLatin1Char('\t');
        if (row.keepingTime.isValid())
            text += row.keepingTime.toString(QStringLiteral("ddMMyyyy"));
        text += QLatin1Char('\r');
    }
    if (!text.isEmpty())
        out.text = TJValue(text);
    return out;
}

std::vector<TSnackBatch> snackDialogRows(const QString& text, int loadedQuantity)
{
    std::vector<TSnackBatch> rows = readSnackBatchText(text);
    if (rows.empty())
        rows.push_back(TSnackBatch{loadedQuantity, QDate()});
    return rows;
}

int snackLoadToCapacity(int volume, int newBegin, int posting)
{
    return snackLoadingMax0(volume - snackLoadingMax0(newBegin) - posting);
}

int snackPostToCapacity(int volume, int newBegin, int loaded)
{
    return snackLoadingMax0(volume - snackLoadingMax0(newBegin) - loaded);
}

QDate snackKeepingDate(const QDateTime& docDt, int keepingDays, int shift)
{
    return docDt.date().addDays(qint64(keepingDays) + shift);
}

TJValue getKeepingTime(TServiceQuerySource& source, qint64 nomenclatureId, int shift, const TJValue& docDt)
{
    if (nomenclatureId <= 0 || docDt.isNull())
        return TJValue();
    const TJValue days =
        source.selectValue(QStringLiteral("select keeping_time from tbNomenclature where id = ") + QString::number(nomenclatureId));
    if (days.isNull())
        return TJValue();
    const QDate date = snackKeepingDate(docDt.toDateTime(), int(std::llround(days.toDouble())), shift);
    return TJValue::fromDateTime(QDateTime(date, QTime(0, 0)));
}

TJValue getNomenclaturePrice(TServiceQuerySource& source, const TJValue& nomenclatureId, const TJValue& priceTypeId,
                             const TJValue& dt, const TJValue& currencyId)
{
    if (nomenclatureId.isNull() || priceTypeId.isNull() || dt.isNull())
        return TJValue();
    const auto number = [](const TJValue& v) { return QString::number(std::llround(v.toDouble())); };
    // Without a currency the price stays in its own: the rates cancel out.
    const QString currency = currencyId.isNull() ? QStringLiteral("N_P.currency_id") : number(currencyId);
    TJTable price;
    source.selectTable(price,
                       getNomenclaturePriceSQL(number(nomenclatureId), number(priceTypeId), currency, QStringLiteral("?")),
                       {dt, dt, dt});
    if (price.isEmpty() || price.fieldCount() == 0)
        return TJValue();
    price.first();
    return price.field(0)->value();
}

TSnackKeepingSettings snackKeepingSettings(const QString& setting1021, const QString& setting1022)
{
    TSnackKeepingSettings s;
    s.automatic = setting1021 == QStringLiteral("1");
    const QString shift = setting1022.trimmed();
    s.shift = shift.isEmpty() ? 0 : StrToInt(shift);
    return s;
}

} // namespace zx
