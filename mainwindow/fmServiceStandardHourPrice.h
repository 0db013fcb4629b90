#pragma once

#include "mainwindow/ParamsDialog.h"

#include <QDoubleSpinBox>

namespace zx {

// A price editor that takes "," or "." as the decimal mark whatever the
// locale, and blanks as grouping.
class TPriceSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TPriceSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
};

// "Стоимость нормо-часа сервисных работ": the price of an hour of service
// work on working days and on days off.
class TfmServiceStandardHourPrice : public TParamsDialog {
    Q_OBJECT
public:
    explicit TfmServiceStandardHourPrice(TJTransport& connection, QWidget* parent = nullptr);

    void Timer1Timer() { TimerTimer(); }

    TPriceSpinBox* edWorkDay = nullptr;
    TPriceSpinBox* edHoliday = nullptr;

protected:
    void load() override;
    void save() override;
    bool escapeAlwaysCancels() const override { return true; }
};

} // namespace zx
