#pragma once

#include "core/text/XmlElement.h"
#include "mainwindow/MainServices.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace zx {

// "Настройки терминалов": where the terminals reach the server, the codes of
// their audit protocols, their GPRS periods (setting 1001) and whether the
// server fixes their coordinates (1029). The loaded document is edited in
// place, so what the terminals' other tools stored in it survives.
class TfmTerminalSettings : public TParamsDialog {
    Q_OBJECT
public:
    explicit TfmTerminalSettings(TJTransport& connection, QWidget* parent = nullptr);

    QLineEdit* edHost = nullptr;
    QSpinBox* edPort = nullptr;
    QLineEdit* edOfficeModemPhone = nullptr;
    QSpinBox* edSaecoCountryCode = nullptr;
    QSpinBox* edSaecoPassword = nullptr;
    QSpinBox* edDdcmpSecurityCode = nullptr;
    QSpinBox* edDdcmpPassCode = nullptr;
    QSpinBox* edReconnectPeriod = nullptr;
    QSpinBox* edTestPeriod = nullptr;
    QCheckBox* edFixCoordinates = nullptr;

protected:
    void load() override;
    void save() override;

private:
    TXmlElement m_doc;
};

} // namespace zx
