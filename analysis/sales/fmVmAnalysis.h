#pragma once

#include "analysis/sales/fmSalesAnalysis.h"

class QObject;

namespace zx {

class TFmInterface;

// "Анализ продаж ТА": the sales of one machine, wherever it stood.
class TfmVmAnalysis : public TfmSalesAnalysis {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmVmAnalysis";
    static void registerClass();

    // Takes the machine id from the pending request.
    explicit TfmVmAnalysis(QWidget* parent = nullptr);

protected:
    QString mainSql() const override;
    QString historySql() const override;
    QString ratingSql() const override;
    void addHistoryParams(const QDate& date1, const QDate& date2) override;
    QString historyText() override;
    QString cardInterface() const override;
};

// The entity interface fiVmAnalysis (key: the machine's id).
TFmInterface* registerVmAnalysis(QObject* owner);

} // namespace zx
