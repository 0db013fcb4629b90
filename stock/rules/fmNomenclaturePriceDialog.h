#pragma once

#include "core/data/JTable.h"
#include "core/services/KernelAPI.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace zx {

class DataSetModel;
class TDataSet;
class TJClient;

// "Установка цен номенклатуры": the prices of a goods document's lines go
// into the catalogue from a date, for one price type, and the document's
// supplier may become the products' main supplier. The server does both.
class TfmNomenclaturePriceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmNomenclaturePriceDialog(TJClient* client, QWidget* parent = nullptr);
    ~TfmNomenclaturePriceDialog() override;

    // The document's header and lines; fills the dialog from them. Both
    // must outlive the dialog.
    void setTables(TDataSet* header, TDataSet* lines);

    // OK: raises the validation texts and the server's error, else sends
    // and closes with OK.
    void btOkClick();
    void checkAll(bool checked);
    // The price type chooser's choice.
    void setPriceType(int id, const QString& name);
    int priceTypeId() const { return m_priceTypeId; }

    // Where OK sends the request; the kernel over the client by default.
    using TSender = std::function<void(const TNomenclaturePrices&, const std::vector<TNomenclaturePriceRow>&)>;
    TSender sender;

    TJTable tbPrices;
    DataSetModel* model = nullptr;
    QTableView* grid = nullptr;
    QWidget* pnSetupPrice = nullptr;
    QWidget* pnSetupClient = nullptr;
    QWidget* pnShift = nullptr;
    QCheckBox* chbSetupPrice = nullptr;
    QCheckBox* chbSetupClient = nullptr;
    QLineEdit* edPriceType = nullptr;
    QToolButton* btPriceType = nullptr;
    QDateEdit* edDate = nullptr;
    QPushButton* btCheckAll = nullptr;
    QPushButton* btUncheckAll = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void done(int result) override;

private:
    void updateEnabled();
    void choosePriceType();

    TJClient* m_client;
    TDataSet* m_header = nullptr;
    int m_priceTypeId = 0;
    bool m_stored = false;
};

} // namespace zx
