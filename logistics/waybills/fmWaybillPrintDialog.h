#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zx {

// "Печать путевого листа": which documents go into the waybill's packet
// with its form. Each box remembers its last state per user, for every
// waybill alike; OK keeps the five states, Cancel and Esc nothing.
class TfmWaybillPrintDialog : public QDialog {
    Q_OBJECT
public:
    // Where the states are kept: the user's global values by default, a
    // stand-in in the tests.
    struct TSettings {
        std::function<QVariant(const QString& key, const QVariant& def)> read;
        std::function<void(const QString& key, const QVariant& value)> write;
    };

    explicit TfmWaybillPrintDialog(QWidget* parent = nullptr, TSettings settings = {});
    ~TfmWaybillPrintDialog() override;

    static QString formClass() { return QStringLiteral("TfmWaybillPrintDialog"); }

    QLabel* lbText = nullptr;
    QCheckBox* chbEmplDistr = nullptr;
    QCheckBox* chbVmService = nullptr;
    QCheckBox* chbServiceReq = nullptr;
    QCheckBox* chbDeliveryOrder = nullptr;
    QCheckBox* chbTTN = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Stores the five states and closes with OK.
    void btOkClick();

protected:
    void done(int result) override;

private:
    void unregister();

    TSettings m_settings;
    bool m_registered = false;
};

} // namespace zx
