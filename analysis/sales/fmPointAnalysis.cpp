#include "analysis/sales/fmPointAnalysis.h"

#include "core/data/Field.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/DateInterval.h"

#include <QStringList>

namespace zx {

TFmInterface* registerPointAnalysis(QObject* owner)
{
    TfmPointAnalysis::registerClass();
    auto* fi = new TFmInterface(owner, QStringLiteral("fiPointAnalysis"));
    fi->FormClass = QLatin1String(TfmPointAnalysis::kFormClass);
    fi->Caption = QStringLiteral("Анализ продаж торговой точки ^name");
    return fi;
}

void TfmPointAnalysis::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmPointAnalysis; });
}

TfmPointAnalysis::TfmPointAnalysis(QWidget* parent)
    : TfmSalesAnalysis(true, QStringLiteral("fmPointAnalysis"), parent)
{
    setWindowTitle(QStringLiteral("Анализ продаж торговой точки"));
    open();
}

QString TfmPointAnalysis::mainSql() const
{
    return PointAnalysisMainSql(key());
}

QString TfmPointAnalysis::historySql() const
{
    return PointAnalysisHistorySql(key());
}

QString TfmPointAnalysis::ratingSql() const
{
    return PointAnalysisRatingSql(key());
}

void TfmPointAnalysis::addHistoryParams(const QDate&, const QDate& date2)
{
    for (int i = 0; i < 4; ++i)
        tbHistory.addParam(TJValue::fromDateTime(QDateTime(date2, QTime(0, 0))), TFieldType::Date);
}

QString TfmPointAnalysis::stayPeriodsText(const QString& name, const QList<TStayMovement>& movements)
{
    TStayDates dates{m_placings, m_leavings};
    const QString text = StayPeriodsText(name, movements, edDate->Date1(), &dates);
    m_placings = dates.placings;
    m_leavings = dates.leavings;
    return text;
}

QString TfmPointAnalysis::historyText()
{
    QStringList parts;
    const TField* vm = tbHistory.fieldByName(QStringLiteral("vm_id"));
    const TField* name = tbHistory.fieldByName(QStringLiteral("name"));
    const TField* dt = tbHistory.fieldByName(QStringLiteral("docDt"));
    const TField* placing = tbHistory.fieldByName(QStringLiteral("isPlacing"));
    int i = 0;
    const int n = tbHistory.recordCount();
    while (i < n) {
        const int64_t first = tbHistory.recordAt(i);
        const qint64 id = vm->intAt(first);
        const QString vmName = name->isNullAt(first) ? QString() : name->valueAt(first).toString();
        QList<TStayMovement> movements;
        for (; i < n && vm->intAt(tbHistory.recordAt(i)) == id; ++i) {
            const int64_t rec = tbHistory.recordAt(i);
            movements.append({dt->valueAt(rec).toDateTime(), placing->intAt(rec) == 1});
        }
        const QString text = stayPeriodsText(vmName, movements);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

QString TfmPointAnalysis::cardInterface() const
{
    return QStringLiteral("fiPointCard");
}

} // namespace zx
