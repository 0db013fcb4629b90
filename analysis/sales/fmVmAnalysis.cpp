#include "analysis/sales/fmVmAnalysis.h"

#include "core/data/Field.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"

#include <QStringList>

namespace zx {

TFmInterface* registerVmAnalysis(QObject* owner)
{
    TfmVmAnalysis::registerClass();
    auto* fi = new TFmInterface(owner, QStringLiteral("fiVmAnalysis"));
    fi->FormClass = QLatin1String(TfmVmAnalysis::kFormClass);
    fi->Caption = QStringLiteral("Анализ продаж ТА ^name");
    return fi;
}

void TfmVmAnalysis::registerClass()
{
    TfmManager::registerFormClass(QString::fromLatin1(kFormClass), [] { return new TfmVmAnalysis; });
}

TfmVmAnalysis::TfmVmAnalysis(QWidget* parent) : TfmSalesAnalysis(false, QStringLiteral("fmVmAnalysis"), parent)
{
    setWindowTitle(QStringLiteral("Анализ продаж ТА"));
    open();
}

QString TfmVmAnalysis::mainSql() const
{
    return VmAnalysisMainSql(key());
}

QString TfmVmAnalysis::historySql() const
{
    return VmAnalysisHistorySql(key());
}

QString TfmVmAnalysis::ratingSql() const
{
    return VmAnalysisRatingSql(key());
}

void TfmVmAnalysis::addHistoryParams(const QDate& date1, const QDate& date2)
{
    for (const QDate& d : {date1, date2, date1, date2, date1, date1})
        tbHistory.addParam(TJValue::fromDateTime(QDateTime(d, QTime(0, 0))), TFieldType::Date);
}

QString TfmVmAnalysis::historyText()
{
    const auto text = [](const TDataSet& t, const char* name) {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    QStringList parts;
    for (tbHistory.first(); !tbHistory.eof(); tbHistory.next()) {
        const bool placing = tbHistory.fieldByName(QStringLiteral("isPoint"))->asInteger() == 1;
        const QDateTime dt = tbHistory.fieldByName(QStringLiteral("docDt"))->asDateTime();
        QString part;
        if (placing) {
            part = text(tbHistory, "name");
            const QString location = text(tbHistory, "location");
            if (!location.isEmpty())
                part += QStringLiteral(", ") + location;
            m_placings << dt;
        } else {
            part = Translate(QStringLiteral("Склад ")) + text(tbHistory, "name");
            m_leavings << dt;
        }
        parts << part + QStringLiteral(" (") + SalesDateText(dt) + QLatin1Char(')');
    }
    if (!parts.isEmpty())
        return parts.join(QStringLiteral("; "));
    if (tbMain.isEmpty())
        return QString();
    QString line = text(tbMain, "point");
    const QString location = text(tbMain, "location");
    if (!location.isEmpty())
        line += QStringLiteral(", ") + location;
    return line;
}

QString TfmVmAnalysis::cardInterface() const
{
    return QStringLiteral("fiVMCard");
}

} // namespace zx
