#include "stock/operators/WaybillGoods.h"

#include "core/connection/JClient.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/services/KernelAPI.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/CardPage.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorView.h"
#include "stock/operators/OperatorServices.h"

namespace zx {

QString TWaybillGoods::actionCreateEmplDistrs()
{
    return QStringLiteral("Создать выдачи оператору");
}

QString TWaybillGoods::pageRoute()
{
    return QStringLiteral("Маршрут");
}

QString TWaybillGoods::pageEmplDistrs()
{
    return QStringLiteral("Выдачи оператору");
}

std::function<TCreateEmplDistrsResult(const TCreateEmplDistrsParams&)>& TWaybillGoods::createRequest()
{
    static std::function<TCreateEmplDistrsResult(const TCreateEmplDistrsParams&)> request;
    return request;
}

void TWaybillGoods::actionClick(TFmActionArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (card && Translate(actionCreateEmplDistrs()).compare(a.action, Qt::CaseInsensitive) == 0)
        createEmplDistrs(*card);
}

void TWaybillGoods::createEmplDistrs(TfmCard& card)
{
    card.cardEdit->postEditor();
    if (card.hasChanges()) {
        if (!AskOkCancel(QStringLiteral("Перед созданием выдач оператору текущий документ будет сохранён.")))
            return;
        if (!card.apply(true))
            return;
    }
    TEmplDistrsOptions options;
    if (!executeDocEmplDistrDialog(&card, options))
        return;
    const TField* id = card.table.findField(QStringLiteral("id"));
    TCreateEmplDistrsParams p;
    p.waybillId = id && !id->isNull() ? id->asInteger() : 0;
    p.warehouseId = int(options.warehouseId);
    p.interval = options.interval;
    p.percent = options.percent;
    p.allNomenclatures = options.allNomenclatures;
    p.separateByPoints = options.separateByPoints;
    p.actual = options.isActual;
    p.skipOnError = options.skipOnError;
    p.defineKeepingTime = options.defineKeepingTime;
    p.keepingTimeShift = options.keepingTimeShift;
    TCreateEmplDistrsResult result;
    if (createRequest()) {
        result = createRequest()(p);
    } else {
        auto* client = dynamic_cast<TJClient*>(TfmCard::connection());
        if (!client)
            throw Error(QStringLiteral("JClient is not defined (fiDocWaybillCardActionClick)."));
        result = TKernelAPI(client).createEmplDistrs(p);
    }
    if (auto* page = dynamic_cast<TCardPage*>(card.findFrameByPage(pageEmplDistrs())); page && page->pageSelection())
        page->pageSelection()->selectFromDB();
    QString text = TranslateFmt(QStringLiteral("Создано документов: %."), {result.docCount});
    if (!result.message.isEmpty())
        text += QStringLiteral("\r") + result.message;
    ShowInfo(text);
}

void TWaybillGoods::gridDrawFooter(TFmGridDrawArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    auto* grid = qobject_cast<GridView*>(a.grid);
    if (!card || !grid || a.text.isEmpty() || !card->findFrameByPage(pageRoute())
        || a.table != card->getTableByPage(pageRoute()))
        return;
    const QString field = grid->columnName(a.column);
    if (field.compare(QLatin1String("planned_delay"), Qt::CaseInsensitive) != 0
        && field.compare(QLatin1String("real_delay"), Qt::CaseInsensitive) != 0)
        return;
    const TField* values = a.table->findField(field);
    if (!values)
        return;
    double total = 0;
    for (int row = 0; row < a.table->recordCount(); ++row) {
        const TBookmark rec = a.table->recordAt(row);
        if (!values->isNullAt(rec))
            total += values->floatAt(rec);
    }
    a.text = minutesText(qRound64(total));
}

QString TWaybillGoods::minutesText(qint64 minutes)
{
    const qint64 whole = minutes < 0 ? -minutes : minutes;
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString TWaybillGoods::delayText(const QString& footer)
{
    // The footer groups the digits as the locale does: blanks, no-break
    // spaces (the narrow one too) or the locale's own separator.
    QString digits = footer;
    digits.remove(u' ');
    digits.remove(QChar(0xA0));
    digits.remove(QChar(0x202F));
    if (const QChar group = LocaleFormatSettings().thousandSeparator; !group.isNull())
        digits.remove(group);
    bool ok = false;
    const qlonglong minutes = digits.toLongLong(&ok);
    if (!ok)
        return footer;
    return minutesText(minutes);
}

} // namespace zx
