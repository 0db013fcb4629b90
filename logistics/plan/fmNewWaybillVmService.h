#pragma once

#include "core/data/JTable.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace zx {

// "Планирование обслуживаний ТА": who serves a point on a day, how many of
// its machines, and the open waybill the visit goes into (or a new one).
class TfmNewWaybillVmService : public QDialog {
    Q_OBJECT
public:
    explicit TfmNewWaybillVmService(QWidget* parent = nullptr);
    ~TfmNewWaybillVmService() override;

    // ---- The statements, as the server gets them
    // The point with its operator and deputy of ISO weekday (1 = Monday), the
    // operator's leave on the one date parameter, its machines and firm.
    static QString pointSql(qint64 pointId, int weekday);
    // An open waybill already going to the point that day, then the
    // operator's open waybills covering the day; two date parameters.
    static QString findWaybillSql(qint64 pointId, qint64 operatorId);
    static QString waybillSql(qint64 waybillId);
    // "name (Оператор: X)", or the name alone without an operator.
    static QString pointCaption(const QString& name, const QString& operatorName);

    // ---- State the caller sets before showing and reads after OK
    qint64 pointId = 0;
    QString pointName;
    QVariant operatorId;
    QString operatorName;
    QVariant firmId;
    QString firmName;
    qint64 waybillId = 0;
    QString waybillNo;
    void setDate(const QDate& date);
    QDate date() const;
    int vmCount() const;
    bool createChosen() const;

    // ---- Operations
    void loadPoint();
    void findWaybill();
    void choosePoint();
    void chooseWaybill();
    // The start timer ran: the point and the waybill are loaded.
    bool started() const { return m_started; }

    // Seam for tests: the choice from a list, true when it changed.
    std::function<bool(const QString& fiName, const QString& table, const QString& nameField,
                       const QString& caption, int& id, QString& name)>
        ChooseValue;

    QLineEdit* edPoint = nullptr;
    QToolButton* btPoint = nullptr;
    QDateEdit* edDate = nullptr;
    QSpinBox* edVmCount = nullptr;
    QRadioButton* chbCreate = nullptr;
    QRadioButton* chbEdit = nullptr;
    QLineEdit* edWaybill = nullptr;
    QToolButton* btWaybill = nullptr;
    QPlainTextEdit* edRoute = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    TJTable tbPoint;
    TJTable tbWaybill;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dateChanged();
    void radioClicked();
    // The first row of tbWaybill into the waybill controls; false when empty.
    bool showWaybill();
    void clearWaybill();

    QTimer* m_startTimer = nullptr;
    bool m_dateHandled = false;
    bool m_started = false;
    bool m_registered = false;
};

} // namespace zx
