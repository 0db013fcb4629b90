#pragma once

#include "analysis/sales/fmSalesAnalysis.h"

class QObject;

namespace zx {

class TFmInterface;

// "Анализ продаж торговой точки": the sales of every machine while it stood
// at the point; per-day values are per machine.
class TfmPointAnalysis : public TfmSalesAnalysis {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmPointAnalysis";
    static void registerClass();

    // Takes the point id from the pending request.
    explicit TfmPointAnalysis(QWidget* parent = nullptr);

    // The stay of one machine at the point over the period.
    QString stayPeriodsText(const QString& name, const QList<TStayMovement>& movements);

protected:
    QString mainSql() const override;
    QString historySql() const override;
    QString ratingSql() const override;
    void addHistoryParams(const QDate& date1, const QDate& date2) override;
    QString historyText() override;
    QString cardInterface() const override;
};

// The entity interface fiPointAnalysis (key: the point's id).
TFmInterface* registerPointAnalysis(QObject* owner);

} // namespace zx
