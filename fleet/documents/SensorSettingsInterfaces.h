#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace zx {

class TDataSet;

// A numeric column the list shows as words for some of its values: the
// words are the translated ones, written as SQL literals.
QString sensorSettingCaseSql(const QString& column, const std::vector<std::pair<int, const char*>>& words);

// Numbers that stand for choices are shown bare, so that the stored 65535
// meets its choice "65535" and not a text with a thousands separator.
void dropSensorSettingFormats(TDataSet& table, std::initializer_list<const char*> fields);

// The named settings of the shock and temperature sensors the terminal card
// assigns; no menu opens them, the card's choosers do.
class TSensorSettingsInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TSensorSettingsInterfaces(QObject* owner);
    ~TSensorSettingsInterfaces() override;

    TFmInterface* fiAccelerometerStg = nullptr;
    TFmInterface* fiAccelerometerStgCard = nullptr;
    TFmInterface* fiThermodeSettings = nullptr;
    TFmInterface* fiThermodeSettingsCard = nullptr;

    void fiAccelerometerStgFormCreate(TFmCreateArgs& a);
    void fiAccelerometerStgCardFormCreate(TFmCreateArgs& a);
    void fiAccelerometerStgCardAfterRefresh(TFmTableArgs& a);
    void fiThermodeSettingsFormCreate(TFmCreateArgs& a);
    void fiThermodeSettingsCardFormCreate(TFmCreateArgs& a);
    void fiThermodeSettingsCardAfterRefresh(TFmTableArgs& a);
};

} // namespace zx
