#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTableWidget;
class QTimer;
class QToolBar;

namespace zx {

class TJTransport;

// "Получатели уведомлений": every employee with a tick; the ticked ones are
// told of receipts not created or not sent. OK takes the ticked ids; closing
// otherwise asks when they changed.
class TfmFiscalParamsEmployeeDialog : public QDialog {
    Q_OBJECT
public:
    TfmFiscalParamsEmployeeDialog(TJTransport* connection, const QString& ids, QWidget* parent = nullptr);

    // The employees, ticked by the ids the dialog was opened with; the timer
    // calls it and closes the dialog when it raises.
    void loadEmployees();
    // The ids of the ticked rows in grid order, joined by ",".
    QString idList() const;
    // What the caller takes: the list OK or Yes accepted, else the one the
    // dialog was opened with.
    QString result() const { return m_result; }
    void setTicked(int row, bool on);
    // Opens the employee's card of the current row.
    void openEmployee();

    QToolBar* toolBar = nullptr;
    QTableWidget* grEmployees = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* Timer1 = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool askClose();

    TJTransport* m_connection;
    QString m_opened;
    QString m_result;
    bool m_closing = false;
    bool m_loaded = false;
};

} // namespace zx
