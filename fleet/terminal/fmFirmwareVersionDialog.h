#pragma once

#include <QDialog>
#include <QVariant>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zx {

class TDataSet;
class TJTransport;
struct TAppServerInfo;

// Which firmware the server is to install on one terminal and its boards:
// the preferred-version fields of the terminal card's record, which the card
// saves later.
class TfmFirmwareVersionDialog : public QDialog {
    Q_OBJECT
public:
    TfmFirmwareVersionDialog(TJTransport* client, QWidget* parent = nullptr);

    // The card's record; the dialog writes into it on OK.
    void setRecord(TDataSet* record);

    QLabel* lbTerminal = nullptr;
    QComboBox* edTerminal = nullptr;
    QLabel* lbTerminalFW = nullptr;
    QLabel* lbPaymentModule = nullptr;
    QComboBox* edPaymentModule = nullptr;
    QLabel* lbPaymentModuleFW = nullptr;
    QLabel* lbBianchiControl = nullptr;
    QComboBox* edBianchiControl = nullptr;
    QLabel* lbBianchiControlFW = nullptr;
    QLabel* lbQrControl = nullptr;
    QComboBox* edQrControl = nullptr;
    QLabel* lbQrControlFW = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* timer = nullptr;

    // The two fixed items of every list.
    static QString latestItem();
    static QString disabledItem();
    // A field's value as the item shown, and an item as the value stored
    // (a null QVariant for NULL).
    static QString choiceOf(const QVariant& fieldValue);
    static QVariant valueOf(const QString& item);

    // Shows the field's value in the edit.
    void showChoice(QComboBox* edit, const char* field);
    // Writes the edit's choice into the field when its text differs.
    void storeChoice(QComboBox* edit, const char* field);
    // The server's versions for hardware, from Firmware or its subfolder.
    void loadVersions(QComboBox* edit, const QString& subfolder, const QString& hardware);
    // Every list, after asking the server where its folders are.
    void loadAllVersions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btOkClick();

    TJTransport* m_client;
    TDataSet* m_record = nullptr;
    QString m_dataFolder;
    QString m_delimiter;
    bool m_loaded = false;
};

} // namespace zx
