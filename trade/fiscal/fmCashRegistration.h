#pragma once

#include "core/data/DataSet.h"
#include "core/data/JTable.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QShowEvent;

namespace zx {

class TInspectorView;
class TKernelAPI;

// "Регистрация ККТ": the registration of a cash register with the tax
// service, or its re-registration, as one inspector of rows: the type and
// reason, the registration number (a test operator's can be made up), the
// owner and operator details, and the taxation systems, work modes and
// payment agent signs ticked. It starts from the register's record (the
// firm's and operator's details where the record has none) and, on OK, has
// the server register the device (kernel request 1067) and writes what it
// sent and the server's answer into the record, which the card saves.
class TfmCashRegistration : public QDialog {
    Q_OBJECT
public:
    explicit TfmCashRegistration(TKernelAPI* kernel, QWidget* parent = nullptr);
    ~TfmCashRegistration() override;

    // The card's record; its connection answers the dialog's queries.
    void setRecord(TJTable* record);
    // Fills the rows from the record; shown, the dialog does it by itself
    // once it is on the screen. A failing query stops the filling with its
    // error.
    void fill();
    bool filled() const { return m_filled; }

    QString rowText(const QString& rowName) const;
    void setRowText(const QString& rowName, const QString& text);
    // The inspector's row of the name; -1 when there is none.
    int rowId(const QString& rowName) const;
    // The reason can be given only for a re-registration.
    void updateReasonRow();

    // The button of the number's row: a number of the test operators'.
    void makeUpNumber();
    // OK's work: the rows checked, the request sent and the record written.
    // Raises what is wrong; false when the user stopped it.
    bool registerCashRegister();

    TInspectorView* inspector = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    // One record, a text field per row ("True"/"False" for the check rows).
    TDataSet rows;

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKernelAPI* m_kernel;
    TJTable* m_record = nullptr;
    bool m_filled = false;
    bool m_fillQueued = false;
};

} // namespace zx
