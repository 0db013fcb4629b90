#pragma once

#include "trade/fiscal/AddressParts.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zx {

class TDataSet;
class TKernelAPI;

// A Russian address kept in a group of fields of one record: the address
// field F in one line, its parts F + "_postalCode" ... F + "_flatType" and
// the record's latitude and longitude. The parts are filled from the line by
// the server's address service (kernel request 1076), the line is built
// from the parts; OK writes them all back into the record, which its card
// saves. A record without coordinate fields edits its address alone: the
// coordinates and the map link are hidden and nothing is written there.
class TfmAddressDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddressDialog(TKernelAPI* kernel, QWidget* parent = nullptr);

    // Shows the record's current values; the dialog is unmodified then.
    void setRecord(TDataSet* table, const QString& fieldName);

    // From the line to the parts through the address service, with what
    // the service made of it told to the user. Raises on an empty line and
    // on the service's failure; the fields stay as they were then.
    void fillPartsFromLine();
    // From the parts to the line.
    void fillLineFromParts();
    // Writes the dialog into the record (put into editing when browsing).
    void save();
    // The parts as the dialog shows them.
    TAddressParts parts() const;
    bool isModified() const { return m_modified; }

    QPlainTextEdit* edAddress = nullptr;
    QLineEdit* edPostalCode = nullptr;
    QComboBox* cbRegion = nullptr;
    QComboBox* cbRegionCode = nullptr;
    QLineEdit* edArea = nullptr;
    QLineEdit* edAreaType = nullptr;
    QLineEdit* edCity = nullptr;
    QLineEdit* edCityType = nullptr;
    QLineEdit* edSettlement = nullptr;
    QLineEdit* edSettlementType = nullptr;
    QLineEdit* edStreet = nullptr;
    QLineEdit* edStreetType = nullptr;
    QLineEdit* edHouse = nullptr;
    QLineEdit* edHouseType = nullptr;
    QLineEdit* edBlock = nullptr;
    QLineEdit* edBlockType = nullptr;
    QLineEdit* edFlat = nullptr;
    QLineEdit* edFlatType = nullptr;
    QLineEdit* edLatitude = nullptr;
    QLineEdit* edLongitude = nullptr;
    // "Заполнить автоматически": from the line to the parts (glyph on the
    // left) and from the parts to the line (glyph on the right).
    QPushButton* btFillParts = nullptr;
    QPushButton* btFillLine = nullptr;
    QLabel* lbMap = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

public slots:
    // OK: saves and closes.
    void accept() override;
    // Cancel, Esc and the close box: a modified dialog asks first.
    void reject() override;

private:
    // A part field of the record and the editor that shows it.
    struct TPartField {
        const char* suffix; // after F; empty for F itself
        int limit;
        QLineEdit* edit; // null for the line and the region lists
    };
    std::vector<TPartField> partFields() const;
    QString partText(const TPartField& part) const;
    void setPartText(const TPartField& part, const QString& text);
    // Limits an editor to its own length and to what the record's field holds.
    void limitTo(const TPartField& part);
    void regionChosen(QComboBox* chosen, QComboBox* other);
    void showCoordinates(bool shown);

    TKernelAPI* m_kernel;
    TDataSet* m_table = nullptr;
    QString m_field;
    bool m_modified = false;
    // Set while the dialog fills its fields itself: a region or code put
    // there is not a user's choice and does not pull the other list along.
    bool m_filling = false;
    QList<QWidget*> m_coordinateWidgets;
};

// Shows the dialog over the address field of the current row of table and
// lets it write the row back; the main window's kernel requests serve it.
void EditAddressWithDialog(TDataSet& table, const QString& fieldName, const QString& caption);

} // namespace zx
