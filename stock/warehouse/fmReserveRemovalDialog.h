#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zx {

class TDateInterval;

// What a reserve removal's fill restricts the customer requests by: each
// restriction only when its box is ticked, and an id only when one is
// chosen (0: none).
struct TReserveRemovalFilter {
    bool byDate = false;
    QDateTime dateFrom;
    QDateTime dateTo;
    bool byFirm = false;
    qint64 firmId = 0;
    bool byWarehouse = false;
    qint64 warehouseId = 0;
    bool byClient = false;
    qint64 clientId = 0;
};

// "Фильтрация заявок покупателей": the four restrictions of a reserve
// removal's fill, each box enabling its editor. It lives for one fill.
class TfmReserveRemovalDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmReserveRemovalDialog(QWidget* parent = nullptr);

    static QString formClass() { return QStringLiteral("TfmReserveRemovalDialog"); }

    QCheckBox* lbDate = nullptr;
    QCheckBox* lbFirm = nullptr;
    QCheckBox* lbWarehouse = nullptr;
    QCheckBox* lbClient = nullptr;
    TDateInterval* edDate = nullptr;
    QLineEdit* edFirm = nullptr;
    QLineEdit* edWarehouse = nullptr;
    QLineEdit* edClient = nullptr;
    // The chooser (first) and the card (second) button of each editor.
    QToolButton* btFirm = nullptr;
    QToolButton* btFirmCard = nullptr;
    QToolButton* btWarehouse = nullptr;
    QToolButton* btWarehouseCard = nullptr;
    QToolButton* btClient = nullptr;
    QToolButton* btClientCard = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The ticked restrictions; the period from the start of its first day to
    // the end of its last.
    TReserveRemovalFilter filter() const;

    qint64 firmId() const { return m_firmId; }
    qint64 warehouseId() const { return m_warehouseId; }
    qint64 clientId() const { return m_clientId; }
    void setFirm(qint64 id, const QString& name);
    void setWarehouse(qint64 id, const QString& name);
    void setClient(qint64 id, const QString& name);

    // The chooser of a record of table (tbFirm, tbWarehouse or tbClient):
    // true when the user chose another one. The entity's list by default;
    // tests stand in for it.
    std::function<bool(const QString& table, qint64& id, QString& name)> chooser;
    // Opens the card of the chosen record; the entity's card, modally, by
    // default.
    std::function<void(const QString& cardInterface, qint64 id)> cardOpener;

    // Each editor enabled exactly when its box is ticked.
    void enableEditors();

private:
    void choose(const QString& table, qint64& id, QLineEdit* edit);
    void openCard(const QString& cardInterface, qint64 id);

    qint64 m_firmId = 0;
    qint64 m_warehouseId = 0;
    qint64 m_clientId = 0;
};

} // namespace zx
