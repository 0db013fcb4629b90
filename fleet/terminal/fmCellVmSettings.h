#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;

namespace zx {

class TDataSet;
class TJTransport;
class TKernelAPI;

// A parcel locker has up to ten controllers of 22 cells each.
constexpr int kCellVmControllers = 10;
constexpr int kCellVmCells = 22;
// Which cells are active: [controller][cell], both from 0.
using TCellVmCells = std::array<std::array<bool, kCellVmCells>, kCellVmControllers>;

// The cells a stored mask marks active. An odd number of digits reads as if
// a "0" led; only the digits of ten controllers are read (a longer text would
// run past them); a pair that is no hexadecimal number raises the error.
TCellVmCells cellVmMaskCells(const QString& mask);
// The mask of the first count controllers: per controller its 22 cells and
// three spare bits, packed from bit 0 of each byte, two upper-case digits a
// byte; a count of 0 gives the empty text.
QString buildChannelMask(const TCellVmCells& cells, int count);
// The locker's firmware versions among the names of the server's files,
// in version order; names that hold no version are left out.
QStringList cellVmFirmwareVersions(const QStringList& fileNames);
// A firmware file's version: its bytes 3 to 6, least significant first.
// The file must be at least six bytes long and at most the cap.
constexpr qint64 kCellVmAudioFileCap = 16 * 1024 * 1024;
qint64 cellVmAudioVersion(const QByteArray& file);

// Lights up the terminal card's command until owner goes.
void registerCellVmSettings(QObject* owner);

// The locker's controllers, active cells and preferred firmware, edited in
// the terminal card's record (which the card saves), and its commands.
class TfmCellVmSettings : public QDialog {
    Q_OBJECT
public:
    TfmCellVmSettings(TJTransport* client, TKernelAPI* kernel, QWidget* parent = nullptr);
    ~TfmCellVmSettings() override;

    // Set by the opener before the dialog is shown.
    TDataSet* terminal = nullptr;
    bool changed = false;

    // The firmware item for a stored choice, and the value to store for an item.
    static QString showSwChoice(const QVariant& stored);
    static QVariant storeSwChoice(const QString& item);

    // Fills the controls from the record.
    void showTerminal();
    // The grid from a mask; raises the conversion error.
    void loadChannelMask(const QString& mask);
    TCellVmCells gridCells() const;
    // The server's firmware versions; the two fixed items stay on an error.
    void loadSwVersions();
    void setAllCells(bool on);
    // Writes what changed into the record; nothing when nothing did.
    void applySettings();
    void loadGoods();
    void rebootCellVm();
    // Sends the file's bytes and version to the terminal's record on the server.
    void uploadAudioFile(const QString& path);

    QComboBox* edCellVmSW = nullptr;
    QLabel* lb_cellvm_firmware_version = nullptr;
    QLabel* lb_cellvm_hardware_version = nullptr;
    QLabel* lb_cellvm_connection_tm = nullptr;
    QSpinBox* ed_cellvm_channel_cnt = nullptr;
    QLineEdit* ed_cellvm_channel_mask = nullptr;
    QToolButton* btCheckAll = nullptr;
    QToolButton* btUncheckAll = nullptr;
    QTableWidget* grid = nullptr;
    QLabel* lbLoadGoods = nullptr;
    QLabel* lbReboot = nullptr;
    QLabel* lbUploadAudio = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* Timer1 = nullptr;

    // Picks the audio file; tests answer in place of the file dialog.
    std::function<QString()> chooseAudioFile;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    void showBands();
    void unregister();

    TJTransport* m_client = nullptr;
    TKernelAPI* m_kernel = nullptr;
    bool m_filling = false;
    bool m_shown = false;
    bool m_registered = false;
};

} // namespace zx
