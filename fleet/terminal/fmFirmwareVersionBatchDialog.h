#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;
class QTableWidget;
class QTimer;

namespace zx {

class TDataSet;
class TJTransport;

// One kind of device among the terminals of a list, as the batch dialog
// offers it: 1 terminal, 2 payment module, 3 Bianchi Control board, 4 QR
// display, each by its hardware version.
struct TFirmwareDevice {
    int id = 0;
    QString name;
    QString version;
    int deviceType = 0;
    QString hardwareVersion;
    bool operator==(const TFirmwareDevice&) const = default;
};

// The devices of the source's rows as they are loaded and filtered, each name
// once, ordered by device type and hardware version; ids gets the keys of the
// rows, in their order.
QList<TFirmwareDevice> firmwareDevicesOf(const TDataSet& source, const QString& keyField, QStringList& ids);

// The statements that store the devices' chosen versions on the listed
// terminals: one per device with a choice (and per thousand ids, which is
// as many values as the database takes in one list).
QStringList firmwareBatchStatements(const QList<TFirmwareDevice>& devices, const QStringList& ids);

// Which firmware the server is to install on all terminals of a list.
class TfmFirmwareVersionBatchDialog : public QDialog {
    Q_OBJECT
public:
    TfmFirmwareVersionBatchDialog(TJTransport* client, QWidget* parent = nullptr);

    // The terminal list's table and its key field.
    void setSource(TDataSet* source, const QString& keyField);

    QTableWidget* dxDBGrid1 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* timer = nullptr;

    const QList<TFirmwareDevice>& devices() const { return m_devices; }
    const QStringList& ids() const { return m_ids; }
    const QStringList& files() const { return m_files; }
    // The version items of a device row.
    QStringList versionItems(int row) const;
    // Chooses an item of a row.
    void chooseVersion(int row, const QString& item);

    // The server's firmware files of both folders, ordered by version.
    void listFirmwareFiles();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillVersionItems();
    void btOkClick();

    TJTransport* m_client;
    TDataSet* m_source = nullptr;
    QString m_keyField;
    QList<TFirmwareDevice> m_devices;
    QStringList m_ids;
    QStringList m_files;
    bool m_loaded = false;
};

} // namespace zx
