#pragma once

#include "stock/operators/fmOperatorGoodsDialog.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace zx {

class TJTransport;

// "Создание выдач оператору": the options with which the server creates the
// issues of a whole waybill, and the warehouse they are issued from. It only
// shows and remembers them; the waybill card reads them after OK.
class TfmDocEmplDistrDialog : public QDialog {
    Q_OBJECT
public:
    // connection reads the remembered warehouse's name (the cards' own when
    // null); settings: where the nine inputs are kept.
    explicit TfmDocEmplDistrDialog(TJTransport* connection = nullptr, QWidget* parent = nullptr,
                                   TDialogSettings settings = {});
    ~TfmDocEmplDistrDialog() override;

    static QString formClass() { return QStringLiteral("TfmDocEmplDistrDialog"); }

    QLineEdit* edWarehouse = nullptr;
    QToolButton* btWarehouse = nullptr;
    QSpinBox* edInterval = nullptr;
    QSpinBox* edPercent = nullptr;
    QCheckBox* chbAllNomenclatures = nullptr;
    QCheckBox* chbSeparateByPoints = nullptr;
    QCheckBox* chbSkipOnError = nullptr;
    QCheckBox* chbIsActual = nullptr;
    QCheckBox* chbDefineKeepingTime = nullptr;
    QSpinBox* edKeepingTimeShift = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The chosen warehouse; 0: none.
    qint64 warehouseId() const { return m_warehouseId; }
    void setWarehouse(qint64 id, const QString& name);

    // The warehouse chooser: true when the user chose another one. The
    // warehouse list by default.
    std::function<bool(qint64& id, QString& name)> chooser;

    // Opens the chooser and takes what the user chose.
    void btWarehouseClick();
    // Without a warehouse raises its text and stays open; else stores the
    // nine inputs and closes with OK.
    void btOkClick();

protected:
    void done(int result) override;

private:
    void unregister();

    TJTransport* m_connection;
    TDialogSettings m_settings;
    qint64 m_warehouseId = 0;
    bool m_registered = false;
};

} // namespace zx
