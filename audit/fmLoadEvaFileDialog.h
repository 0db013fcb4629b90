#pragma once

#include "core/data/JTable.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace zx {

// An EVA-DTS report read from a machine by hand becomes a VM audit record:
// the user names the machine, the audit program, time and reason; OK cleans
// the text and stores it, asking the server for the service document when
// "Создать документ обслуживания" is on.
class TfmLoadEvaFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmLoadEvaFileDialog(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmLoadEvaFileDialog() override;

    // The new audit record after OK, with the id the server gave it.
    TJTable table;
    int newAuditId() const;

    // The chosen machine; 0: none.
    int vmId = 0;
    void setVm(int id, const QString& name);
    // Reads a report file into the memo (Windows-1251, UTF-8 with its mark);
    // raises when the file cannot be read, the memo keeping its text.
    void loadFile(const QString& fileName);
    // The checks and the save of OK; raises, the dialog staying open.
    // False when the user declined to store the report (nothing stored).
    bool save();

    QRadioButton* rbList1 = nullptr;
    QRadioButton* rbList2 = nullptr;
    QLineEdit* edVm = nullptr;
    QToolButton* btVm = nullptr;
    QDateTimeEdit* edTime = nullptr;
    QComboBox* cbReason = nullptr;
    QPushButton* btOpen = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QCheckBox* chbShowAuditCard = nullptr;
    QCheckBox* chbCreateServiceDoc = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void done(int result) override;

private:
    // The audit of the machine and moment stored with this very file; 0 when none.
    int storedAuditId(const QString& wire) const;
    void chooseVm();
    void openFile();
    void unregister();

    TJTransport* m_connection = nullptr;
    bool m_registered = false;
};

} // namespace zx
