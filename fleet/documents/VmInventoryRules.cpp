#include "fleet/documents/VmInventoryRules.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QStringList>

#include <cmath>

namespace zx {

namespace {

QString vmInventoryIds(const QList<int>& ids)
{
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(u',');
}

QString vmInventoryQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString VmInventoryCondition(const QList<int>& chosen, const QList<int>& leftOut)
{
    if (chosen.isEmpty())
        throw Error(Translate(QStringLiteral("Не выбран ни один торговый автомат.")));
    if (chosen.size() < leftOut.size())
        return QStringLiteral(" in (") + vmInventoryIds(chosen) + u')';
    if (leftOut.isEmpty())
        return QStringLiteral(" > 0");
    return QStringLiteral(" not in (") + vmInventoryIds(leftOut) + u')';
}

double VmInventoryDelta(std::optional<double> real, std::optional<double> reg)
{
    const double delta = real.value_or(0) - reg.value_or(0);
    const double rounded = std::round(delta * 1e6) / 1e6;
    return rounded == 0 ? 0 : rounded;
}

std::optional<QColor> VmInventoryRowColor(const QString& deltaText)
{
    bool ok = false;
    const double delta = deltaText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(delta) || delta == 0)
        return std::nullopt;
    return delta > 0 ? QColor(187, 255, 187) : QColor(255, 221, 221);
}

std::optional<QString> VmInventoryPostingDoc(const QString& journalKey, const QString& docType, const QString& docNo,
                                             const QDate& docDate)
{
    if (journalKey.isEmpty())
        return std::nullopt;
    if (docNo.isEmpty())
        return u'<' + journalKey + u'>';
    return TranslateFmt(QStringLiteral("% № % от %"), {docType, docNo, docDate.toString(QStringLiteral("yyyy-MM-dd"))});
}

QString VmInventoryPostingDocSQL(const QString& numberWord, const QString& dateWord)
{
    return QStringLiteral("case when posting_docJourn_id is not null then case when tbDocJourn__Dict.docNo is not null "
                          "then  tbTable__Dict.caption || ")
           + vmInventoryQuoted(numberWord) + QStringLiteral(" || tbDocJourn__Dict.docNo || ")
           + vmInventoryQuoted(dateWord) + QStringLiteral(" || cast(tbDocJourn__Dict.docDt as date) ")
           + QStringLiteral("else ") + QStringLiteral(" '<' || posting_docJourn_id || '>' ") + QStringLiteral("end ")
           + QStringLiteral("end");
}

} // namespace zx
